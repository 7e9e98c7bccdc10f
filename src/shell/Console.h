// Console: the diagnostic window. While it is open, everything the process
// writes to standard output and standard error appears in it as it is written,
// and still reaches wherever those streams led before. It keeps its placement
// in the settings section "Console" and has no close button.
#pragma once

struct Persistent;
struct ConsoleSystem;

struct Console {
  void *owner;           // the system organisation, or null in the launcher
  Persistent *store;     // where the placement is kept, or null
  ConsoleSystem *system; // the window and the output capture, owned
};

// Opens the console window with the title, connects standard output and
// standard error to it (unbuffered) and places it from the store ("ConLeft",
// "ConTop", "ConWidth", "ConDepth"), or at the default place when there is no
// store or nothing saved. Call on the user-interface thread with the
// application object made. Null after printing "Could not malloc for Console",
// or when the window or the capture cannot be made.
Console *makeConsole(void *owner, Persistent *store, const char *title);

// Saves the placement when there is a store, gives standard output and error
// back to where they led before, closes the window and frees the record. Null
// is ignored.
void freeConsole(Console *console);

// With quiet set, standard output goes to the null device while no console
// is open, as a windowed program's does: what the program prints reaches no
// terminal or journal. A console opened meanwhile shows it and passes it on
// to where standard output led before it was quieted. With quiet clear,
// standard output leads there again. Call while no console is open.
void quietConsoleOutput(bool quiet);
