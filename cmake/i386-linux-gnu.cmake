# Builds the programs for 32-bit x86 with Debian's i686 compilers
# (crossbuild-essential-i386) and the multiarch i386 libraries
# (dpkg --add-architecture i386, then the ":i386" -dev packages). Qt's tools
# (moc, rcc) are the machine's own, as the i386 Qt packages expect.
#
# A 64-bit x86 kernel built with IA-32 emulation runs the results natively;
# one without it refuses them, so tests and test discovery run them under
# qemu's user-mode emulator (qemu-user), which runs the machine's own
# programs natively when they start one.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
find_program(SKYLUMEN_QEMU_I386 qemu-i386)
if(SKYLUMEN_QEMU_I386)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SKYLUMEN_QEMU_I386} -L /)
endif()
