/*
 * Turns result codes into words by searching one table keyed by operation family and code. The
 * lookup falls back from a family's own row to the shared family, and then to "failed".
 * describeFileResult puts the file's own state first: it takes and clears the thread's noted
 * system error and looks at the path with stat. It then picks the most telling explanation in a
 * fixed order before falling back to the table. describeErrno supplies the system reasons; its
 * words for EISDIR and ESPIPE match the table's texts for RESULT_IS_FOLDER and RESULT_NOT_REGULAR.
 */
#include "foundation/Result.h"

#include "foundation/File.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

// One row of the table: the words a code rc has within the family. The same rc may appear under
// several families with different words.
struct ResultText {
  int family;
  int rc;
  const char *text;
};

// The families' own meanings first; the shared codes last.
const ResultText resultTexts[] = {
    {RESULT_FILE, -1, "the picture could not be decoded or written"},
    {RESULT_FILE, -2, "bad argument"},
    {RESULT_FILE, -4, "the picture could not be decoded"},
    {RESULT_FILE, -6, "bad hexadecimal text"},
    {RESULT_FILE, -12, "no such file"},
    {RESULT_FILE, -13, "the file cannot be opened or written"},
    {RESULT_FILE, -14, "the file cannot be read"},
    {RESULT_FILE, -15, "the file cannot be written"},
    {RESULT_FILE, RESULT_IS_FOLDER, "is a folder"},
    {RESULT_FILE, RESULT_NOT_REGULAR, "is not a regular file"},
    {RESULT_FILE, -20, "unknown kind of packed picture"},
    {RESULT_FILE, -21, "the path is too long"},
    {RESULT_FILE, -25, "that file type cannot be used here"},
    {RESULT_FILE, -27, "a place in the file cannot be reached"},
    {RESULT_FILE, -28, "too many bytes for one read or write"},
    {RESULT_FILE, -29, "the picture data are not JPEG"},
    {RESULT_FILE, -40, "not a JPEG or PNG picture"},
    {RESULT_FILE, -41, "the file holds no picture"},
    {RESULT_FILE, -42, "the JPEG picture is too large"},
    {RESULT_FILE, -43, "the picture is too large"},
    {RESULT_FILE, -44, "the picture could not be decoded"},
    {RESULT_FILE, RESULT_TRUNCATED, "the picture is damaged: its data end long before its rows"},
    {RESULT_XML, 1001, "no root tag found"},
    {RESULT_XML, 1002, "more than one root element"},
    {RESULT_XML, 1003, "misplaced XML declaration"},
    {RESULT_XML, 1004, "misplaced DTD"},
    {RESULT_XML, 1005, "end tag does not match start tag"},
    {RESULT_XML, 1006, "missing end tag"},
    {RESULT_XML, 1007, "end tag found at top level"},
    {RESULT_XML, 1008, "unclosed comment, CDATA or tag"},
    {RESULT_XML, -1001, "nothing to read at that place in the file"},
    {RESULT_XML, -1002, "the document is empty or too big"},
    {RESULT_XML, -1003, "the document cannot be read"},
    {RESULT_XML, -1004, "not enough memory"},
    {RESULT_GEOGRAPHY, -1001, "nothing given"},
    {RESULT_GEOGRAPHY, -1011, "Latitude format is not valid"},
    {RESULT_GEOGRAPHY, -1012, "Latitude is out of range"},
    {RESULT_GEOGRAPHY, -1013, "Good latitude; please add a valid longitude"},
    {RESULT_GEOGRAPHY, -1014, "Longitude format is not valid"},
    {RESULT_GEOGRAPHY, -1015, "Longitude is out of range"},
    {RESULT_GEOGRAPHY, -1022, "UTM zone is not 1 through 60"},
    {RESULT_GEOGRAPHY, -1023, "UTM band character is not valid"},
    {RESULT_GEOGRAPHY, -1024, "UTM easting is not a number"},
    {RESULT_GEOGRAPHY, -1025, "UTM easting is out of range"},
    {RESULT_GEOGRAPHY, -1026, "UTM northing is not a number"},
    {RESULT_GEOGRAPHY, -1027, "UTM northing is out of range"},
    {RESULT_GEOGRAPHY, -1028, "UTM northing does not match band character"},
    {RESULT_GEOGRAPHY, -1031, "Bearing format is not valid"},
    {RESULT_GEOGRAPHY, -1032, "Bearing is out of range"},
    {RESULT_GEOGRAPHY, -1041, "Elevation format is not valid"},
    {RESULT_GEOGRAPHY, -1042, "Elevation is out of range"},
    {RESULT_GEOGRAPHY, -1051, "Tilt format is not valid"},
    {RESULT_GEOGRAPHY, -1052, "Tilt is out of range"},
    {RESULT_GEOGRAPHY, -1099, "Please remove the trailing characters"},
    {RESULT_VIEW, -1, "the view is rolled, and rolled views are not drawn"},
    {RESULT_VIEW, -2, "the view has no window, canvas or picture"},
    {RESULT_VIEW, 1001, "the view has no picture"},
    {RESULT_VIEW, 1002, "the file was not found"},
    {RESULT_VIEW, 1003, "the file is too big"},
    {RESULT_VIEW, 1004, "the file could not be loaded"},
    {RESULT_VIEW, 1008, "nothing could be loaded, not even the starter picture"},
    {RESULT_WEB, -2, "bad address or file"},
    {RESULT_WEB, -13, "the downloaded file cannot be written"},
    {RESULT_WEB, -50, "the network is down"},
    {RESULT_WEB, -51, "bad address or request"},
    {RESULT_WEB, -52, "the host was not found or could not be reached"},
    {RESULT_WEB, -53, "the server did not give the file"},
    {RESULT_WEB, -55, "the download failed"},
    {RESULT_WEB, -56, "the download timed out"},
    {RESULT_COMMON, -1, "bad argument"},
    {RESULT_COMMON, -2, "something needed is missing"},
    {RESULT_COMMON, -3, "not enough memory"},
};

// A plain scan that returns the first row matching both family and code, or null when none does.
const char *findResultText(int family, int rc) {
  for (const ResultText &t : resultTexts)
    if (t.family == family && t.rc == rc) return t.text;
  return nullptr;
}

// Codes that say a file could not be opened, read or written, for which the
// system's own reason says more.
bool isSystemFailure(int rc) {
  // These are the table's codes for a file that cannot be opened or written, read, written, or
  // reached at a place. For any other code a noted system error is ignored.
  return rc == -13 || rc == -14 || rc == -15 || rc == -27;
}

} // namespace

const char *describeResult(int family, int rc) {
  // Zero is success in every family, so it is answered before any lookup.
  if (rc == 0) return "done";
  const char *text = findResultText(family, rc);
  // A family's own row wins over the shared one. RESULT_FILE with -2 gives the file rows' "bad
  // argument", while RESULT_VIEW with -3, absent from the view rows, falls through to the shared
  // "not enough memory".
  if (!text) text = findResultText(RESULT_COMMON, rc);
  return text ? text : "failed";
}

// Errors without a case here give null, so describeFileResult falls back to the result table.
const char *describeErrno(int error) {
  switch (error) {
  case ENOSPC:
    return "no space left on device";
  case EDQUOT:
    return "disk quota exceeded";
  case EACCES:
  case EPERM:
    return "permission denied";
  case EROFS:
    return "read-only file system";
  case ENOENT:
    return "no such file or folder";
  case ENOTDIR:
    return "a part of the path is not a folder";
  case ENAMETOOLONG:
    return "the name is too long";
  case EFBIG:
    return "the file is too large";
  case EISDIR:
    return "is a folder";
  case ESPIPE:
    return "is not a regular file";
  case EIO:
    return "input/output error";
  default:
    return nullptr;
  }
}

const char *describeFileResult(int rc, const char *path) {
  // The noted error is taken first, on every path, so it is cleared even when the answer does not
  // use it.
  int error = takeFileError();
  struct stat st;
  // stat follows links, so the checks below judge the file a link names. A null path or a failed
  // stat leaves exists false and skips every check on the path.
  bool exists = path && stat(path, &st) == 0;
  // A folder is named before any system reason: a -13 on a folder gives "is a folder" even when
  // "permission denied" was noted.
  if (exists && S_ISDIR(st.st_mode)) return describeResult(RESULT_FILE, RESULT_IS_FOLDER);
  const char *reason = isSystemFailure(rc) ? describeErrno(error) : nullptr;
  if (reason) return reason;
  // A device, pipe or socket is named only when the system reason had no words here.
  if (exists && !S_ISREG(st.st_mode)) return describeResult(RESULT_FILE, RESULT_NOT_REGULAR);
  // Any code but -12 on an existing empty file is reported as "is empty"; -12 says the file does
  // not exist, so emptiness cannot explain it.
  if (exists && st.st_size == 0 && rc != -12) return "is empty";
  return describeResult(RESULT_FILE, rc);
}
