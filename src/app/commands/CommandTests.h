// The tests of the command table that grey or check a command's menu items:
// each takes the view whose menu is being fitted. A command without an
// enabled test is enabled whenever it has a handler; without a checked test
// it is never checked.
#pragma once

struct PanView;

// --- Enabled ---
bool hasStill(PanView *view);            // a still is shown
bool hasFlatStill(PanView *view);        // a still that is not a 360 still
bool has360Still(PanView *view);         // a 360 still
bool canExpandStill(PanView *view);      // a 360 still that is not a full sphere
bool hasStillFile(PanView *view);        // a still loaded from a file
bool canSaveStill(PanView *view);        // a changed still from a JPEG file
bool canZoomTo100(PanView *view);        // the pel ratio is not 1 and 100% shows more
bool canFitAspect(PanView *view);        // a flat still not yet fitting a restored window
bool canFitHeight(PanView *view);        // the still's height can be fitted
bool canFitWidth(PanView *view);         // the still's width can be fitted
bool canCentre(PanView *view);           // a still viewed off its centre
bool hasBearingStill(PanView *view);     // a still with a bearing
bool hasGridOffStill(PanView *view);     // a still while the grid is off
bool hasLocation(PanView *view);         // a still with latitude and longitude
bool canShowMap(PanView *view);          // a location and the network
bool canShowGpx(PanView *view);          // a location and a GPX viewer
bool canShowGpxDirection(PanView *view); // ... and a bearing
bool canShowKml(PanView *view);          // a location and a KML viewer
bool canShowKmlDirection(PanView *view); // ... and a bearing
bool isNotLoading(PanView *view);        // no load runs in the view
bool isConsoleOn(PanView *view);         // the console window is open
bool canOpenResize(PanView *view);       // no resize dialog is open
bool canOpenGeography(PanView *view);    // no geography dialog is open
bool canOpenEnhance(PanView *view);      // no enhancement dialog is open
bool canOpenAspect(PanView *view);       // no aspect dialog, and a restored window
bool isNotFullScreen(PanView *view);     // the window is not full screen
bool isNotMaximised(PanView *view);      // ... not maximised
bool isNotMinimised(PanView *view);      // ... not minimised
bool isNotRestored(PanView *view);       // ... not restored

// --- Checked ---
bool isShowNone(PanView *view);
bool isShowCompassPoints(PanView *view);
bool isShowGrid(PanView *view);
bool isShowHorizonLine(PanView *view); // or the grid
bool isShowNorthLine(PanView *view);   // or the grid
bool isShowTilt(PanView *view);        // or the grid
bool isShowCursorYawPitch(PanView *view);
bool isShowEnhancements(PanView *view);
bool isShowPerformance(PanView *view);
bool isShowViewAngles(PanView *view);
bool isShowViewYawPitch(PanView *view);
bool isShowImageCamera(PanView *view);
bool isShowImageCopyright(PanView *view);
bool isShowImageDescription(PanView *view);
bool isShowImageExposure(PanView *view);
bool isShowImageGPS(PanView *view);
bool isShowImageStat(PanView *view);
bool isShowImageLens(PanView *view);
bool isShowImageTime(PanView *view);
bool isLastFolder(PanView *view);
bool isPoleFill(PanView *view);
bool isSaveUnYaw(PanView *view);
bool isUseICCsRGB(PanView *view);
bool isInitZoomMin(PanView *view);
bool isInitZoomDefault(PanView *view);
bool isInitZoomMax(PanView *view);
bool isInitZoom100(PanView *view);
bool isProjectionRectilinear(PanView *view);
bool isProjectionStereographic(PanView *view);
bool isProjectionPanini(PanView *view);
bool isProjectionFisheye(PanView *view);
bool isSmoothMinify(PanView *view);
bool isUnits1(PanView *view); // the unit system at position 1 is shown
bool isUnits2(PanView *view);
bool isUnits3(PanView *view);
bool isDegreesDMS(PanView *view);
bool isDegreesDM(PanView *view);
bool isDegreesUTM(PanView *view);
bool isDegrees5(PanView *view);
bool isDegrees6(PanView *view);
bool isDegrees7(PanView *view);
bool isConsole(PanView *view);
bool isDiag(PanView *view);
bool isDiagMsg(PanView *view);
bool isLogExtra(PanView *view);
bool isLogMsg(PanView *view);
bool isTestMode(PanView *view);
bool isVista(PanView *view);
bool isKeepCentred(PanView *view);
bool isMenuBarShown(PanView *view);
bool isTitleBarShown(PanView *view);
