// The subcommands of skylumen-cli. Each takes the words after its name and
// returns an exit status (CLI_OK, CLI_FAILED or CLI_USAGE); each prints its
// own usage for "--help".
#pragma once

// info FILE... [--json]
int runCliInfo(int argc, char **argv);

// render FILE -o OUT [view, size and enhancement options]
int runCliRender(int argc, char **argv);

// set FILE [-o OUT] [geography options]
int runCliSet(int argc, char **argv);

// fill, expand, unyaw, rotate and resize: FILE -o OUT [options]
int runCliFill(int argc, char **argv);
int runCliExpand(int argc, char **argv);
int runCliUnyaw(int argc, char **argv);
int runCliRotate(int argc, char **argv);
int runCliResize(int argc, char **argv);

// export FILE --gpx|--kml [--bearing D] -o OUT
int runCliExport(int argc, char **argv);

// thumbnail FILE OUT.png [--size N]: what a file manager shows
int runCliThumbnail(int argc, char **argv);

// make-starter -o OUT [--width W]: the starter panorama
int runCliMakeStarter(int argc, char **argv);
