// SizeBox: the modeless "Resize and Save image" dialog of a view. The user
// types a new width or height, the other follows the picture's aspect ratio,
// each entry is checked as it is typed (and shown dark red while it is not
// acceptable), and Save makes the resized copy as a job behind a progress
// bar and hands it to the view window as ID_PANSAVEFX, which asks for the
// file name and writes it. A partial 360 panorama (wider than 2:1) may be
// expanded to a full sphere before it is handed over.
//
// The dialog holds the view's still and follows it: told that the view's
// still was replaced or edited (app/dialogs/AppDialog.h), it takes the new still and
// its size, giving up a resize of the old one; it closes with its view.
//
// At most one exists; it is listed as DIALOG_RESIZE. Its controls are named
// by their numbers ("11", "22", "32", "41", "42", "91", "92"), and it takes
// its commands (SIZEBOX_...) posted with postWidgetCommand.
#pragma once

class QWidget;
struct AppBase;
struct PanView;
struct Still;

// The dialog's own commands.
enum {
  SIZEBOX_CHECKED = 41, // the fill check box was clicked
  SIZEBOX_RESIZED = 51, // the resize has ended
  SIZEBOX_RESET = 91,   // the source's size back in the fields
  SIZEBOX_SAVE = 92,    // resize and hand over
  SIZEBOX_TEXTS = 95,   // the instruction texts
};

struct Job;
struct ProgressBar;

struct SizeBox {
  AppBase *app;        // the application base
  PanView *view;       // the view the dialog was opened for
  Still *source;       // the view's still, held; follows the view's
  Still *work;         // the copy to save, held until handed over, or null
  bool expandable;     // a partial 360 panorama: the fill check box is offered
  bool fill;           // the fill check box is checked
  Job *job;            // the running resize, or null
  ProgressBar *bar;    // its progress bar
  int resizeResult;    // the resize's result, stored by the progress bar
  QWidget *dialog;     // the dialog
  QWidget *viewWindow; // the view's window, which receives ID_PANSAVEFX
  double sourceX;      // the source's width in pels
  double newX;         // the width in the X field
  bool goodX;          // the X field holds an acceptable width
  double sourceY;      // the source's height in pels
  double newY;         // the height in the Y field
  bool goodY;          // the Y field holds an acceptable height
};

// Opens the dialog over the view's window, showing the still's size. Null
// when one is already open, there is no view, the view has no still
// ("makeSizeBox needs non-NULL still") or the dialog cannot be made.
SizeBox *makeSizeBox(AppBase *app, PanView *view);

// The message of an entry: checks value as the new width (isX) or height of
// a source x by y pels (a full sphere when fullSphere). Returns the message
// ("X dimension is good." and the like) and sets *other to the other side
// that keeps the aspect ratio; *good tells whether the value is acceptable.
const char *checkSizeBoxEntry(double value, bool isX, double x, double y, bool fullSphere,
                              double *other, bool *good);
