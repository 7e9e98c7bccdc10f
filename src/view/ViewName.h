// The names of what a view shows: the full file name of its still, its
// folder, and the title name that names the view's window and the files and
// documents made from it.
#pragma once

struct PanView;
struct String;

// A copy of the full file name of the view's still, read under the still
// mutex; null without a still or a name.
String *getPanViewName(PanView *view);

// The folder of that name (or, for a picture made from a file, of the made
// name), without the separator: empty text for a name without a folder;
// null without a still or a name.
String *getPanViewFolder(PanView *view);

// The file name (or the made name) without its folder, as the user knows
// the picture; null without a still or a name.
String *getPanViewFileName(PanView *view);

// The file name (or the made name) without its folder and its last
// extension, each '_' replaced by c (a '_' that became '.' counts as a dot);
// "Skylumen 3.11" without a still or name; null for a null view.
String *getPanViewTitleName(PanView *view, char c);

// The made name of a picture made from what the view shows: its file name
// (or made name) with the suffix ("_filled") put before the extension, once
// ("/p/pano.jpg" gives "/p/pano_filled.jpg", and so does
// "/p/pano_filled.jpg"). A new String; null when the view has no name.
String *makePanViewMadeName(PanView *view, const char *suffix);
