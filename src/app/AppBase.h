// AppBase: the one application object. It carries the user's display and
// behaviour settings of the "AppBase" section of the settings file, the
// facts some commands depend on, the update-check state, the units and the
// list of views with its redraw state.
//
// Settings are read in three groups while the application starts (the
// console switches; the display switches with "UseICCsRGB", "DegreesDec" and
// "InitZoom"; then "LastFolder", "PoleFill", "SaveUnYaw" and "EscExit") and
// written back once, at the end of the run. The saved file names
// "ImageLoad", "ImageSave" and "GPSSave" are not held here: they are read
// from the store when needed and written at each successful load or save.
#pragma once

#include <cstdint>

struct Mutex;
struct PanView;
struct Persistent;
struct PersistentBatch;
struct String;
struct SysOrg;
struct Units;
struct Web;

// The author credit written to a new settings file (beside the product
// website); the build may give another.
#ifndef SKYLUMEN_AUTHOR
#define SKYLUMEN_AUTHOR "The Skylumen developers"
#endif

// The display switches, each under the key of its name with "Show"
// capitalised ("ShowGrid").
struct AppShow {
  bool showNone;
  bool showEnhancements;
  bool showPerformance;
  bool showViewAngles;
  bool showViewYawPitch;
  bool showCursorYawPitch;
  bool showImageCamera;
  bool showImageCopyright;
  bool showImageDescription;
  bool showImageExposure;
  bool showImageGPS;
  bool showImageStat;
  bool showImageLens;
  bool showImageTime;
  bool showCompassPoints;
  bool showGrid;
  bool showHorizonLine;
  bool showNorthLine;
  bool showTilt;
};

// The update check and the new-version alert (app/Update.h).
struct AppUpdate {
  bool updateRunning;        // the update check is running
  String *updateLastCheck;   // "UpdateLastCheck", or null
  bool alertActive;          // the new-version alert is shown
  uint32_t alertStart;       // tick count in milliseconds when the alert began
  String *updateVersion;     // "UpdateVersion", or null
  String *updateVersionDate; // "UpdateVersionDate", or null
};

// The redraw scheduling of the view list (app/AppViews.h), under the views
// mutex.
struct AppRedraw {
  PanView *pendingRedraw; // the view to draw next, or null
  bool drawing;           // a redraw is under way
  bool redrawPosted;      // an ID_REDRAWNOW is on its way to a window
  PanView *redrawView;    // the view of that window
  bool firstDrawDone;     // a redraw has succeeded in this run
};

// What some commands depend on (app/Resources.h).
struct AppFacts {
  bool gpxViewer;    // a program opens "gpx" files
  bool networkAlive; // the network answered as up
  bool kmlViewer;    // a program opens "kml" files
};

struct AppBase {
  SysOrg *sysOrg;       // store, transient folder, data folder, dialog list
  char productName[21]; // "Skylumen"
  char version[9];      // "3.11"
  Web *web;             // the web agent
  Units *units;         // measurement units
  PanView *views;       // open views, newest first
  Mutex *viewsMutex;    // "AppViews ...": guards views, redraw and the alert
  AppRedraw redraw;     // which view is drawn next
  AppFacts facts;       // viewers and network
  AppUpdate update;     // the update check and the alert
  AppShow show;         // the display switches

  // Settings of the "AppBase" section besides the display switches.
  int degreesDec;          // "DegreesDec": coordinate format 0, 1, 2, 5, 6 or 7
  bool lastFolder;         // "LastFolder": ImageLoad and ImageSave kept equal
  bool poleFill;           // "PoleFill": fill missing sphere poles on load
  int initZoom;            // "InitZoom": 0 default, 1 minimum, 2 maximum, 3 100%
  bool useICCsRGB;         // "UseICCsRGB": always apply the sRGB profile on load
  bool saveUnYaw;          // "SaveUnYaw": save 360-degree images rotated to the view
  bool console;            // "Console": show the console window
  bool consoleDiagnostics; // "ConsoleDiagnostics": start with Diag on
  bool consoleMessages;    // "ConsoleMessages": start with DiagMsg on
  bool escExit;            // "EscExit": Esc ends the program
  int projection;          // "Projection": the views of 360-degree stills (view/Projection.h)
  bool smoothMinify;       // "SmoothMinify": minified views sample pre-averaged copies
  char lastChar;           // the last character typed in any view window
};

// The one application base of the process, or null before it is made.
AppBase *getAppBase();

// Makes app the process's application base (null: none).
void setAppBase(AppBase *app);

// The settings store of the application, or null.
Persistent *getAppStore(const AppBase *app);

// When the settings file does not exist yet, writes the section "Skylumen"
// with "WebHelp" (the product website) and "Author". Returns 1 when written,
// 0 when the file already exists, -1 when there is no store or a write
// failed.
int setupAppProductSection(AppBase *app);

// The console switches: with Diag already on the console is on; otherwise
// "Console" decides it and "ConsoleDiagnostics" sets Diag. "ConsoleMessages"
// sets DiagMsg unless it is already on. Opens or closes the console to match
// and records the three switches. Returns 0, -1 for a null record.
int readAppConsoleSettings(AppBase *app);

// The display switches, "UseICCsRGB", "DegreesDec", "InitZoom", and the
// view settings "Projection" (0 rectilinear, the default) and "SmoothMinify"
// (default on). Missing keys take their defaults; a bad number takes 0.
// Returns 0, -1 for a null record.
int readAppDisplaySettings(AppBase *app);

// "LastFolder", "PoleFill", "SaveUnYaw" and "EscExit". Returns 0, -1 for a
// null record.
int readAppBehaviourSettings(AppBase *app);

// Writes every setting of the record back, the units' keys included.
// Returns 0; -1 when a write failed; -2 when there is no store (nothing is
// written).
int saveAppSettings(AppBase *app);

// The saved names "ImageLoad", "ImageSave" and "GPSSave": each a new String,
// or null when the value is empty or there is no store.
String *getAppImageLoad(const AppBase *app);
String *getAppImageSave(const AppBase *app);
String *getAppGPSSave(const AppBase *app);

// Records a successfully loaded image: "ImageLoad", and "ImageSave" too when
// LastFolder is on. Returns 0, -1 when a write failed or an argument is null.
int saveAppImageLoad(AppBase *app, const char *name);

// The same into a batch of settings writes, written with it.
void setAppImageLoad(const AppBase *app, PersistentBatch *batch, const char *name);

// Records a successfully saved image: "ImageSave", and "ImageLoad" too when
// LastFolder is on. Returns 0, -1 when a write failed or an argument is null.
int saveAppImageSave(AppBase *app, const char *name);

// Records a successfully saved location file under "GPSSave". Returns 0, -1
// when the write failed or an argument is null.
int saveAppGPSSave(AppBase *app, const char *name);
