// The program the desktop uses to open a kind of file, found through the
// desktop's MIME associations: the shared MIME database and xdg-mime for the
// type, the applications' .desktop files for the program.
#pragma once

// Finds the program that would open the existing file: the MIME type of its
// extension (or, when the database has none, of its content), that type's
// default application, and the program of that application's Exec line found
// on the search path. Programs are run with argument vectors, never a shell.
// Writes the program's full path into program (size bytes). Returns 0 when
// found; -1 when there is no association, its program is not installed,
// xdg-mime is missing or fails, or the path does not fit.
int findDesktopOpener(const char *file, char *program, int size);
