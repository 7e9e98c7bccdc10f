// Result: the engine's result codes described in words, for the messages a
// person reads (the command-line tool's errors, the viewer's notifications).
//
// Every module keeps its own codes: 0 for success, negative values for
// failures, -1 (bad argument), -2 (missing record or unknown kind) and -3
// (memory) shared by all. A few numbers mean different things in different
// families of operations (-1 is a failed decode for the picture loaders and
// a rolled stance for the view; 1001 to 1008 are parse errors of the XML
// reader and load results of a view), so a code is described within the
// family of the operation that gave it.
#pragma once

// Families of operations whose codes are described apart.
enum {
  RESULT_COMMON = 0,    // any operation: only the shared codes -1, -2, -3
  RESULT_FILE = 1,      // files, picture decoding, loading and writing
  RESULT_XML = 2,       // the XML reader: parse errors 1001..1008, reads -1001..-1004
  RESULT_GEOGRAPHY = 3, // position, bearing, elevation and tilt readers: -1001..-1099
  RESULT_VIEW = 4,      // a view's stance and drawing; load results 1002..1008
  RESULT_WEB = 5,       // fetching a file from the web: -50..-56
};

// Codes of the file family beyond those of the files, codecs and writers:
// why a path cannot be read or written as a picture file.
enum {
  RESULT_IS_FOLDER = -16,   // the path names a folder
  RESULT_NOT_REGULAR = -17, // a device, pipe or socket, which is never replaced
  RESULT_TRUNCATED = -45,   // the picture data end long before the picture does
};

// Words for the code of an operation of the family, such as "no such file"
// or "not enough memory"; a family's own meaning of a code comes before the
// shared one. Never null: an unknown code gives "failed".
const char *describeResult(int family, int rc);

// Words for a failed operation of the file family on the file at path: what
// the path is when that explains the failure ("is a folder", "is empty",
// "is not a regular file"); for a file that could not be opened, read or
// written, the system's reason noted on this thread (takeFileError, which
// this clears) when it has words here ("no space left on device"); else
// describeResult(RESULT_FILE, rc).
const char *describeFileResult(int rc, const char *path);

// Words for a system error (errno) of a file operation, such as "no space
// left on device" or "permission denied"; null for one without words here.
const char *describeErrno(int error);
