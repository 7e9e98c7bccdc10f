// The one application object of the shell tests.
#pragma once

// Makes the QApplication on first call (offscreen under ctest) and reuses any
// application object that already exists.
void ensureShellTestApp();
