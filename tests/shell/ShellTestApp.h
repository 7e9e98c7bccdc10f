// The one application object of the shell tests.
#pragma once

// Makes the QApplication on first call (offscreen under ctest), kept to the
// end of the process, and reuses any application object that already exists.
// The program makes it before its first test runs.
void ensureShellTestApp();
