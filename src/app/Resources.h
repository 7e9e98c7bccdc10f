// The facts some commands depend on: whether the network is up, and whether
// the desktop has programs that open GPX and KML files (for the location
// commands and their menu items).
#pragma once

struct AppBase;

// Refreshes the network and GPX/KML viewer flags of the application base.
// The viewer lookups ask the desktop and may take a while, so they run as a
// job, the first once a picture has been drawn; the flags take what the last
// lookup found.
void checkAppResources(AppBase *app);

// Gives up a lookup under way (at the end of the run), waiting for it at
// most 0.3 s.
void stopAppResources();
