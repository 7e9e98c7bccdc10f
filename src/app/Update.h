// The update check: once a day, after the first successful drawing of a run,
// a worker fetches a small XML file from the product website that names the
// latest version, remembers it in the settings, and, when it is newer than
// this one, shows a new-version alert in the views for 7 seconds, at most
// three times for the same version. The key "U" forces a check.
#pragma once

struct AppBase;
struct String;

// Starts the check as a job: it fetches the update data (10 seconds and
// 1 MB at most) and reads them; the window's thread then remembers what
// they say (in one write of the settings) and alerts. Returns 0 when
// started; 1 when not forced and already checked today; -1 when a check is
// running or the job cannot start. A forced check first resets
// "UpdateCount" to 0.
int getAppUpdateData(AppBase *app, bool forced);

// Reads the downloaded update data at path into the application base.
// Returns 0; -12 for no path; -1 for any failure (values read before the
// failure stay).
int parseAppUpdateData(AppBase *app, const char *path);

// 1 when the latest known version is newer than this one, 0 when not, -1
// when it is unknown or not a number.
int newAppUpdate(AppBase *app);

// A copy of the latest known version when newAppUpdate gives 1, else null.
// Safe while a check replaces the version.
String *getAppNewVersion(AppBase *app);

// Ends the new-version alert once it has been shown for 7 seconds: counts it
// ("UpdateCount") and has every view drawn again without it. The 43 ms tick
// calls it.
void endAppAlert(AppBase *app);

// Adds one to "UpdateCount".
void bumpAppUpdateCount(AppBase *app);

// Gives up a running check (at the end of the run): it is cancelled, its
// download stops and removes its file, and it is waited for at most 0.3 s.
void stopAppUpdateCheck();

// The address the update data are fetched from: the product website
// followed by "/SkylumenAppData.xml"; tests name their own server here (null
// goes back to the website).
void setAppUpdateAddress(const char *url);
const char *getAppUpdateAddress();
