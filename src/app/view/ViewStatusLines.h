// The lines of the status blocks, made from one measured frame of the view:
// the texts are decided here, their placing on the canvas in ViewStatus.
#pragma once

#include <string>
#include <vector>

struct AppBase;
struct Canvas;
struct PanView;

// What the lines are made from, measured once per drawing.
// The blocks.
enum { STATUS_VIEW = 1, STATUS_IMAGE = 2, STATUS_TEST = 3, STATUS_ALERT = 4 };

struct StatusFrame {
  PanView *view;
  const AppBase *app;
  Canvas *canvas;
  int cw, ch;                   // canvas size
  int left, bottom, right, top; // margins outside the picture (0 for a sphere)
  int asc, desc, pitch;         // font ascent, descent and line pitch
  double f35;                   // the still's 35 mm-equivalent focal length, or NaN
  double sd, sx, sy;            // the still's diagonal, width and height in pels
  double ravdiag, ravx, ravy;   // the still's angles of view
  double paov, paovx, paovy;    // the view's planar angles of view (0 when unknown)
  double maov, maovx, maovy;    // the view's measured angles of view (0 when unknown)
};

// The lines of a block (STATUS_...), negative numbers with an en dash.
std::vector<std::string> makeStatusLines(const StatusFrame &f, int block);

// The test-colouring switch of block 3, process-wide.
bool isStatusTestColouring();
void setStatusTestColouring(bool on);

// printf into a std::string (at most 1199 characters).
std::string textf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// formatTrimmed as a std::string.
std::string trimmed(double value, int decimals);
