// A view window's title: the picture's title name, its projection, the zoom
// and, where it means something, the view's 35 mm-equivalent focal length:
// "Skylumen - IMG 1234; Photo, 50%, 27.3mm".
#pragma once

struct PanView;

// The title's text after "Skylumen - " into out (size bytes); false, with
// out empty, when the view has no still or its inset has no width.
bool formatPanViewTitle(PanView *view, char *out, int size);

// Sets the window's title from formatPanViewTitle; the title is kept when
// there is no text. Any thread.
void setPanViewTitle(PanView *view);
