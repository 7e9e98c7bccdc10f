#include "foundation/Persistent.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Replacement.h"
#include "platform/RegularFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Values longer than this are reported in diagnostics, and written all the same.
static const size_t LONG_VALUE = 260;

// The user-interface thread and workers both read and write settings; one
// lock around each whole read or read-modify-write keeps a save from losing
// another's key.
static std::mutex storeLock;
static long writesMade; // files written, for tests and measurements

// The file as lines without their line ends, and the line end it uses.
struct IniText {
  std::vector<std::string> lines;
  bool crlf = false;
};

Persistent *makePersistent(SysOrg *owner, const char *folder, const char *name) {
  Persistent *store = static_cast<Persistent *>(memAlloc(sizeof(Persistent)));
  if (!store) {
    std::printf("Could not malloc for Persistent structure\n");
    return nullptr;
  }
  store->owner = owner;
  std::snprintf(store->file, sizeof store->file, "%s/%s.ini", folder ? folder : "",
                name ? name : "");
  return store;
}

void freePersistent(Persistent *store) {
  memFree(store);
}

// A carriage return counts as a blank: a line ended by two of them (as
// editors that mix line ends leave it) keeps one after its line end is
// taken off, and a rewrite, which ends every line alike, would drop it.
static std::string_view trimBlanks(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// True for a "[name]" line; name gets the text between the brackets.
static bool isSectionLine(std::string_view line, std::string_view *name) {
  line = trimBlanks(line);
  if (line.empty() || line[0] != '[') return false;
  size_t close = line.find(']');
  *name = trimBlanks(line.substr(1, close == std::string_view::npos ? close : close - 1));
  return true;
}

// True for a "key=value" line; key and value get the trimmed texts.
static bool isKeyLine(std::string_view line, std::string_view *key, std::string_view *value) {
  size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  *key = trimBlanks(line.substr(0, equals));
  *value = trimBlanks(line.substr(equals + 1));
  return true;
}

static bool isSameName(std::string_view a, const char *b) {
  return isEqualNoCase(std::string(a).c_str(), b);
}

// Reads the file into ini. A missing file reads as empty; returns -1 when a
// file exists but cannot be read, so that a save never replaces it blindly.
// A file above PERSISTENT_MAX_BYTES, or one that grows past it while it is
// read, is refused in the same way.
static int readIniText(const char *path, IniText *ini) {
  FILE *in = fopenRegularFile(path);
  if (!in) return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
  struct stat st;
  std::string text;
  char chunk[4096];
  size_t n;
  bool failed = fstat(fileno(in), &st) != 0 || st.st_size > PERSISTENT_MAX_BYTES;
  while (!failed && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
    text.append(chunk, n);
    failed = text.size() > PERSISTENT_MAX_BYTES;
  }
  failed = failed || std::ferror(in) != 0;
  std::fclose(in);
  if (failed) return -1;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
      if (ini->lines.empty()) ini->crlf = true;
    }
    ini->lines.push_back(std::move(line));
    start = end + 1;
  }
  return 0;
}

// Index of the section's line, or -1.
static int findSection(const IniText &ini, const char *section) {
  std::string_view name;
  for (size_t i = 0; i < ini.lines.size(); i++)
    if (isSectionLine(ini.lines[i], &name) && isSameName(name, section)) return static_cast<int>(i);
  return -1;
}

// Index of the key's line in the section whose line is at first, or -1. When
// the key is missing, *insertAt is where a new key line belongs: behind the
// section's last line that is not blank.
static int findKey(const IniText &ini, int first, const char *key, int *insertAt) {
  *insertAt = first + 1;
  std::string_view name, key2, value;
  for (size_t i = static_cast<size_t>(first) + 1; i < ini.lines.size(); i++) {
    const std::string &line = ini.lines[i];
    if (isSectionLine(line, &name)) break;
    if (isKeyLine(line, &key2, &value) && isSameName(key2, key)) return static_cast<int>(i);
    if (!trimBlanks(line).empty()) *insertAt = static_cast<int>(i) + 1;
  }
  return -1;
}

int readPersistent(Persistent *store, const char *section, const char *key, char *buffer,
                   int size) {
  if (!store) return -2;
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  if (!section || !key) return 0;
  IniText ini;
  {
    std::lock_guard<std::mutex> hold(storeLock);
    if (readIniText(store->file, &ini) != 0) return 0;
  }
  int first = findSection(ini, section), insertAt;
  int at = first < 0 ? -1 : findKey(ini, first, key, &insertAt);
  if (at < 0) return 0;
  std::string_view name, value;
  isKeyLine(ini.lines[static_cast<size_t>(at)], &name, &value);
  size_t n = value.size() < static_cast<size_t>(size - 1) ? value.size() : size - 1;
  if (n > 0) std::memcpy(buffer, value.data(), n); // an empty value has no data at all
  buffer[n] = 0;
  return static_cast<int>(n);
}

// Puts key=value into the text: in place of the key's line (keeping how the
// key was spelled there), at the end of its section, or in a new section.
static void putKeyValue(IniText *ini, const char *section, const char *key, const char *value) {
  int first = findSection(*ini, section), insertAt;
  if (first < 0) {
    ini->lines.push_back(std::string("[") + section + "]");
    ini->lines.push_back(std::string(key) + "=" + value);
    return;
  }
  int at = findKey(*ini, first, key, &insertAt);
  if (at < 0) {
    ini->lines.insert(ini->lines.begin() + insertAt, std::string(key) + "=" + value);
    return;
  }
  std::string_view name, old;
  std::string &line = ini->lines[static_cast<size_t>(at)];
  isKeyLine(line, &name, &old);
  line = std::string(name) + "=" + value;
}

// Replaces the file with the text (a Replacement: a failed write leaves the
// old settings whole). Returns 0 or -1.
static int replaceIniFile(const char *path, const IniText &ini) {
  std::string text;
  for (const std::string &line : ini.lines) text += line + (ini.crlf ? "\r\n" : "\n");
  return replaceFileBytes(path, text.data(), text.size()) == 0 ? 0 : -1;
}

// Another viewer of the same user (one that runs beside the first) may write
// the same file: the read-modify-write of a batch holds a lock on the file's
// folder, so that neither loses the other's keys. The folder's descriptor,
// or -1 when it cannot be had (the write goes on without it).
static int lockStoreFolder(const char *file) {
  char folder[PATH_BUFFER];
  copyChars(folder, file, sizeof folder);
  stripPathFileName(folder);
  int fd = open(folder[0] ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 && flock(fd, LOCK_EX) != 0) {
    close(fd);
    fd = -1;
  }
  return fd;
}

// One value of a batch.
struct PersistentEntry {
  std::string section, key, value;
};

struct PersistentBatch {
  Persistent *store;
  std::vector<PersistentEntry> entries;
  bool refused; // a value was not taken
};

PersistentBatch *makePersistentBatch(Persistent *store) {
  PersistentBatch *batch = new (std::nothrow) PersistentBatch();
  if (!batch) {
    std::printf("Could not malloc for PersistentBatch\n");
    return nullptr;
  }
  batch->store = store;
  return batch;
}

int setPersistentBatch(PersistentBatch *batch, const char *section, const char *key,
                       const char *value) {
  if (!batch) return -2;
  // A line break would end the value early and make the rest of it lines of
  // their own (other keys, other sections); such a value is not written.
  if (!section || !key || !value || std::strpbrk(value, "\r\n")) {
    batch->refused = true;
    return -1;
  }
  size_t length = std::strlen(value);
  if (Diag && length > LONG_VALUE)
    std::printf("savePersistent: value length is %d\n", static_cast<int>(length));
  batch->entries.push_back({section, key, value});
  return 0;
}

int savePersistentBatch(PersistentBatch *batch) {
  if (!batch) return -2;
  int rc = batch->refused ? -1 : 0;
  if (!batch->store) {
    rc = -2;
  } else if (!batch->entries.empty()) {
    std::lock_guard<std::mutex> hold(storeLock);
    int folderLock = lockStoreFolder(batch->store->file);
    IniText ini;
    if (readIniText(batch->store->file, &ini) != 0) {
      rc = -1;
    } else {
      for (const PersistentEntry &e : batch->entries)
        putKeyValue(&ini, e.section.c_str(), e.key.c_str(), e.value.c_str());
      if (replaceIniFile(batch->store->file, ini) != 0) rc = -1;
      writesMade++;
    }
    if (folderLock >= 0) close(folderLock); // closing lets go of the lock
  }
  delete batch;
  return rc;
}

void freePersistentBatch(PersistentBatch *batch) {
  delete batch;
}

int savePersistent(Persistent *store, const char *section, const char *key, const char *value) {
  if (!store) return -2;
  PersistentBatch *batch = makePersistentBatch(store);
  if (!batch) return -1;
  if (setPersistentBatch(batch, section, key, value) != 0) {
    freePersistentBatch(batch);
    return -1;
  }
  return savePersistentBatch(batch);
}

int checkPersistentFile(Persistent *store) {
  if (!store) return -2;
  struct stat st;
  if (stat(store->file, &st) != 0) return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
  bool usable = S_ISREG(st.st_mode) && st.st_size <= PERSISTENT_MAX_BYTES &&
                access(store->file, R_OK | W_OK) == 0;
  return usable ? 0 : -1;
}

long countPersistentWrites() {
  std::lock_guard<std::mutex> hold(storeLock);
  return writesMade;
}
