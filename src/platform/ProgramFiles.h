// Where the running program lives and where it finds the files it ships.
// A program run from its build or unpacked folder has them beside it; an
// installed one has them in "<prefix>/share/skylumen", its folder being
// "<prefix>/bin".
#pragma once

// Writes the full path of the running program into out (size bytes); empty
// when it cannot be read. Returns out.
char *getProgramFile(char *out, int size);

// Writes the shared-data folder of a program in folder, "<parent of
// folder>/share/skylumen", into out (size bytes). Returns 0, or -1 when it
// does not fit.
int getProgramShareFolder(const char *folder, char *out, int size);

// True when the program in folder is installed: its shared-data folder
// exists.
bool isProgramInstalled(const char *folder);

// Finds a file the program ships, by its name relative to the data folders
// ("Skylumen_starter.jpg", "help/index.html"): first in the program's folder,
// then in its shared-data folder. Writes the first existing path into out
// (size bytes). Returns 0; -1 when neither exists, with out holding the path
// in the program's folder (for messages), or when the paths do not fit.
int getProgramDataFile(const char *folder, const char *name, char *out, int size);
