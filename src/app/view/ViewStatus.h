// View status display: short lines of text over the picture in four blocks,
// each a pale box blended over the picture with black text on it: what the
// view shows and where it looks (top right), what the picture is and what
// its metadata say (bottom right), a page of measurements in test mode
// (bottom left) and the new-version alert (top left). The application's
// display switches decide which lines appear.
#pragma once

#include "app/view/ViewStatusLines.h"

#include <string>
#include <vector>

struct AppBase;
struct PanView;
struct String;

// The location in the user's coordinate format (DegreesDec 0, 1, 2, 5, 6 or
// 7), or null for another format or an invalid location.
String *formatAppLocation(const AppBase *app, double lat, double lon);

// The lines of one block as they will be drawn (UTF-8, negative numbers with
// an en dash). Returns 0; -3 when the status font cannot be made; -2 without
// a window, canvas or application; or the negative result of getStillDims or
// getStillRAVs.
int getPanViewStatusLines(PanView *view, int block, std::vector<std::string> *lines);

// A block's box on the canvas: bottom-left corner (rows from the bottom) and size.
struct StatusBox {
  int x, y, width, height;
};

// The boxes of the blocks that will be drawn, so that nothing else is drawn
// under them. Returns as getPanViewStatusLines.
int getPanViewStatusBoxes(PanView *view, std::vector<StatusBox> *boxes);

// Draws the blocks that have lines and fit. Returns 0, or the failure of
// getPanViewStatusLines (nothing drawn then).
int addPanViewStatus(PanView *view);
