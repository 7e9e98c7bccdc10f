// The launcher Skylumen: starts the viewer built for the running kernel,
// Skylumen64 or Skylumen32, from its own folder with the same arguments, and
// ends. Shortcuts and file associations point at it.
#pragma once

// Sets the diagnostic flags from the options among the arguments args[0] to
// args[count - 1] (-diag; -diagmsg, which also sets Diag; -test, which also
// sets Diag) and tells whether -diagstub asks for the stub console. Option
// names ignore case; words that do not begin with '-' are skipped.
bool readLauncherOptions(int count, char *const *args);

// The width in bits, 64 or 32, of the kernel machine named as uname gives it
// ("x86_64", "i686", ...). A 32-bit process on a 64-bit kernel sees the
// kernel's machine unless it asked for a 32-bit personality.
int getMachineBits(const char *machine);

// The width in bits of the running kernel, whatever this process's own.
int getKernelBits();

// Writes the viewer for a kernel of that width into out (size bytes):
// "<folder>/Skylumen64" or "<folder>/Skylumen32". Returns 0, or -1 when it
// does not fit.
int getLauncherTarget(const char *folder, int kernelBits, char *out, int size);

// Starts the program target with the arguments args[0] to args[count - 1]
// after its own name, in this process's working folder and environment,
// with no shell in between. outputs, when not null, are the descriptors that
// become its standard output and error. Does not wait for it. Returns 0, or
// -1 when it cannot be started.
int startLauncherTarget(const char *target, int count, char *const *args, const int *outputs);

// The whole run of a launcher living in folder, with argv as main has it:
// prints "WinStub ... ", finds the viewer for the kernel and starts it with
// argv[1] on. With stub, first opens the console "Skylumen stub console
// window" (the application object must exist) and tells the widths, and at
// the end shows the pause box "Exit-stub pause ..." before closing the
// console. Returns 0 when the viewer was started; -1 after printing "winstub
// cound not find exe: '<target>'" when it is not there, or after printing
// why it could not be started.
int runLauncher(const char *folder, int argc, char *const *argv, bool stub);
