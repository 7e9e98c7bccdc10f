// Commands: the one numbering of menu items, keys, posted commands and
// dialogs, and the one table that says for each command its menu text, what
// its parameter carries, the handler that runs it and the tests that grey or
// check its menu item. Menus, keys and the window procedure all read this
// table, so a command cannot be on a menu yet missing from the dispatch.
//
// A command arrives as WM_COMMAND with its number and an optional parameter;
// a String or a still passed in the parameter belongs to whoever handles the
// command, and the dispatch frees it for a command without a handler.
#pragma once

#include "shell/Window.h"

#include <cstdint>

class QWidget;
struct PanView;

enum {
  // Image commands.
  ID_SETHORIZON = 101,
  ID_SETNORTH = 102,
  ID_PANOPEN = 105,
  ID_PANOPENNEW = 106,
  ID_PANLOAD = 108,
  ID_PANLOADDONE = 109,
  ID_PANSAVE = 110,
  ID_PANSAVEAS = 111,
  ID_PANRESIZE = 112,
  ID_PANSAVEFX = 113,
  ID_VIEWWITH = 125,
  ID_PANFILLSPHERE = 131,
  ID_PANFILLZENITH = 132,
  ID_PANFILLNADIR = 133,
  ID_PANFILLAUTOPOP = 134,
  ID_STILLCWISE = 135,
  ID_STILLCCWISE = 136,
  ID_STILLMIRRORX = 137,
  ID_STILLMIRRORY = 138,
  ID_STILLUNYAW = 139,
  ID_LOCSAVE = 161,
  ID_LOCSHOWSAT = 162,
  ID_LOCSHOWMAP = 163,
  ID_LOCSHOWGPX = 164,
  ID_DIRSHOWGPX = 165,
  ID_LOCSHOWKML = 166,
  ID_DIRSHOWKML = 167,
  ID_FOLDERFIRST = 176,
  ID_FOLDERLAST = 177,
  ID_FOLDERNEXT = 178,
  ID_FOLDERPREV = 179,
  ID_EXIT = 199,

  // View and window commands.
  ID_NEWVIEW = 120,
  ID_VIEWSAVE = 121,
  ID_VIEWSAVE100 = 122,
  ID_VIEWSNAP = 123,
  ID_VIEWSNAP100 = 124,
  ID_VIEWHORIZON = 126,
  ID_VIEWNADIR = 127,
  ID_VIEWZENITH = 128,
  ID_VIEWCENTRE = 129,
  ID_ZOOMIN = 141,
  ID_ZOOMOUT = 142,
  ID_ZOOMINAT = 143,
  ID_ZOOMOUTAT = 144,
  ID_ZOOMINFINE = 145,
  ID_ZOOMOUTFINE = 146,
  ID_ZOOMINPOP = 147,
  ID_ZOOMOUTPOP = 148,
  ID_ZOOM100 = 149,
  ID_ZOOM100POP = 150,
  ID_ZOOMMAX = 151,
  ID_ZOOMMIN = 152,
  ID_FITASPECT = 181,
  ID_FITFULL = 182,
  ID_FITHEIGHT = 183,
  ID_FITWIDTH = 184,
  ID_ENHANCE = 191,
  ID_GEOGRAPHY = 192,
  ID_ASPECT = 193,
  ID_INVERTHIDE = 301,
  ID_KEEPCENTRED = 302,
  ID_PROJRECTILINEAR = 371,
  ID_PROJSTEREOGRAPHIC = 372,
  ID_PROJPANINI = 373,
  ID_PROJFISHEYE = 374,
  ID_PROJNEXT = 375,
  ID_SMOOTHMINIFY = 376,
  ID_FULLSCREEN = 901,
  ID_MAXIMIZE = 902,
  ID_MINIMIZE = 903,
  ID_RESTORE = 904,
  ID_NEWSTATE = WINDOW_NEWSTATE_COMMAND,
  ID_SETASPECT = 906,
  ID_TITLEBAR = 931,
  ID_MENUBAR = 932,
  ID_REDRAW = 961,
  ID_REDRAWALL = 962,
  ID_REDRAWNOW = 963,
  ID_FIRSTSHOW = 964,
  ID_COMMANDLINE = 965,
  ID_STARTUP = 966,
  ID_POPUPMENU = 967,
  ID_ABOUT = 991,
  ID_WEBSITE = 993,
  ID_DOWNLOAD = 994,
  ID_HELP = 995,

  // Settings and diagnostics commands.
  ID_SHOWNONE = 310,
  ID_SHOWCPS = 311,
  ID_SHOWGRID = 312,
  ID_SHOWHLI = 313,
  ID_SHOWNLI = 314,
  ID_SHOWTIL = 315,
  ID_SHOWCYP = 321,
  ID_SHOWENH = 322,
  ID_SHOWPRF = 323,
  ID_SHOWVEX = 324,
  ID_SHOWVYP = 325,
  ID_SHOWCAM = 331,
  ID_SHOWCPY = 332,
  ID_SHOWDES = 333,
  ID_SHOWEXP = 334,
  ID_SHOWGPS = 335,
  ID_SHOWIMS = 337,
  ID_SHOWLEN = 338,
  ID_SHOWTIM = 339,
  ID_LASTFOLDER = 341,
  ID_POLEFILL = 342,
  ID_SAVEUNYAW = 343,
  ID_USEICCSRGB = 345,
  ID_INITZOOMMIN = 352,
  ID_INITZOOMDEFAULT = 353,
  ID_INITZOOMMAX = 354,
  ID_INITZOOM100 = 355,
  ID_VISTA = 908,
  ID_CONSOLE = 911,
  ID_DIAG = 912,
  ID_DIAGMSG = 913,
  ID_TESTVIEW = 914,
  ID_LOGEXTRA = 915,
  ID_LOGMSG = 916,
  ID_OPENLOGDIR = 917,
  ID_PING = 918,
  ID_TEST = 921,
  ID_TESTACTION = 922,
  ID_TESTACTIONPOP = 923,
  ID_UNITSMETRIC = 941,
  ID_UNITSSTATUTE = 942,
  ID_UNITSNAUTICAL = 943,
  ID_DEGDMS = 951,
  ID_DEGDM = 952,
  ID_DEGUTM = 953,
  ID_DEGDEC5 = 955,
  ID_DEGDEC6 = 956,
  ID_DEGDEC7 = 957,
};

// The lowest and highest command numbers a view window takes.
enum { COMMAND_FIRST = 101, COMMAND_LAST = 995 };

// What a command's parameter carries.
enum CommandParameter {
  PARAMETER_NONE = 0,   // nothing, or a number
  PARAMETER_STRING = 1, // a String or null, freed by the handler
  PARAMETER_STILL = 2,  // a held still or null, freed by the handler
};

// What a handler asks of the dispatch afterwards.
enum { COMMAND_DONE = 0, COMMAND_DEFAULT = 1 };

struct Command {
  int id;                     // ID_...
  const char *name;           // "ID_PANOPEN"
  const char *text;           // menu text with the key after a tab, or null
  CommandParameter parameter; // what the parameter carries
  int (*run)(PanView *view,
             intptr_t parameter); // COMMAND_DONE or COMMAND_DEFAULT; null until built
  bool (*enabled)(PanView *view); // null: enabled whenever it has a handler
  bool (*checked)(PanView *view); // null: never checked
};

// The entry of a command number, or null for a number the table lacks.
const Command *findCommand(int id);

// The whole table, count entries.
const Command *getCommands(int *count);

// Runs the command for the view whose window is handle: the handler with the
// parameter, or, for a command without a handler or outside the table, the
// default processing (after freeing a String or still parameter). Returns
// the message's result.
intptr_t runAppCommand(QWidget *handle, PanView *view, int id, intptr_t parameter);

// True when the command has a handler and its enabled test (if any) passes.
bool isCommandEnabled(const Command *command, PanView *view);

// Frees a String or still parameter of the command; nothing for others.
void dropCommandParameter(int id, intptr_t parameter);
