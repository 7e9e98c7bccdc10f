// The view window's procedure: every message the window layer has handled
// generically reaches it here and becomes an operation on the window's view,
// mostly through the command table. Messages it leaves alone go to the
// default processing.
#pragma once

#include <cstdint>

class QWidget;
struct PanView;

// The application's window procedure for view windows.
intptr_t winclient(QWidget *handle, unsigned message, uintptr_t w, intptr_t l);

// Makes view windows take this procedure and the application's menus; done
// once, before the application base makes its first view.
void installAppWindows();

// Tells the view its window's canvas size and state, under the still mutex.
void syncPanViewCanvas(PanView *view);
