#include "platform/Opener.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

// xdg-mime is a shell script that may in turn ask the desktop; a lookup that
// takes longer than this is abandoned rather than stall the caller.
static const int QUERY_LIMIT_MS = 10000;
// Its answers are one short line; anything beyond this is not an answer.
static const size_t ANSWER_LIMIT = 4096;

static long long getMilliseconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Reads the child's output until it closes the pipe or time runs out.
// Returns false on a time-out or read error.
static bool readAnswer(int fd, std::string *out) {
  long long deadline = getMilliseconds() + QUERY_LIMIT_MS;
  char chunk[512];
  for (;;) {
    long long left = deadline - getMilliseconds();
    if (left <= 0) return false;
    struct pollfd p = {fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (out->size() < ANSWER_LIMIT) out->append(chunk, static_cast<size_t>(n));
  }
}

// Starts argv[0] from the search path with the argument vector (no shell),
// its input and error output on /dev/null, its output on outFd.
static pid_t spawnQuery(char *const argv[], int outFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// The text up to its first line end, without blanks around it.
static std::string getFirstLine(const std::string &text) {
  std::string line = text.substr(0, text.find_first_of("\r\n"));
  size_t begin = line.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  size_t end = line.find_last_not_of(" \t");
  return line.substr(begin, end - begin + 1);
}

// Runs the query and gives the first line of its output, trimmed. Returns 0
// when it ran to a zero exit status, -1 otherwise.
static int runQuery(char *const argv[], std::string *answer) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = spawnQuery(argv, fds[1]);
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return -1;
  }
  bool complete = readAnswer(fds[0], answer);
  close(fds[0]);
  if (!complete) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  *answer = getFirstLine(*answer);
  return 0;
}

static bool isExecutableFile(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The desktop's data folders, most personal first, joined by ':'.
static std::string getDataDirs() {
  std::string dirs;
  const char *home = std::getenv("XDG_DATA_HOME");
  const char *user = std::getenv("HOME");
  if (home && home[0] == '/')
    dirs = home;
  else if (user && user[0])
    dirs = std::string(user) + "/.local/share";
  const char *shared = std::getenv("XDG_DATA_DIRS");
  dirs += std::string(":") + (shared && shared[0] ? shared : "/usr/local/share:/usr/share");
  return dirs;
}

// Takes the next absolute folder of a ':' list from *start on; false at the
// end. Empty and relative entries are skipped: they would make the answer
// depend on the current folder.
static bool nextDir(const std::string &dirs, size_t *start, std::string *dir) {
  while (*start <= dirs.size()) {
    size_t end = dirs.find(':', *start);
    if (end == std::string::npos) end = dirs.size();
    *dir = dirs.substr(*start, end - *start);
    *start = end + 1;
    if (!dir->empty() && (*dir)[0] == '/') return true;
  }
  return false;
}

static bool isSameNoCase(const std::string &a, const std::string &b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The MIME type of the heaviest "*.<ext>" line of a globs2 file
// ("weight:type:pattern[:flags]"), or the empty text.
static std::string readGlobType(const std::string &globsFile, const std::string &ext) {
  FILE *in = std::fopen(globsFile.c_str(), "r");
  if (!in) return {};
  std::string type, pattern = "*." + ext;
  int best = -1;
  char line[1024];
  while (std::fgets(line, sizeof line, in)) {
    line[std::strcspn(line, "\r\n")] = 0;
    char *typeStart = std::strchr(line, ':');
    char *patternStart = typeStart ? std::strchr(typeStart + 1, ':') : nullptr;
    if (line[0] == '#' || !patternStart) continue;
    char *flags = std::strchr(patternStart + 1, ':');
    std::string glob(patternStart + 1,
                     flags ? flags - patternStart - 1 : std::strlen(patternStart + 1));
    bool caseSensitive = flags && std::strstr(flags, "cs");
    int weight = std::atoi(line);
    if (weight <= best || !(caseSensitive ? glob == pattern : isSameNoCase(glob, pattern)))
      continue;
    best = weight;
    type.assign(typeStart + 1, static_cast<size_t>(patternStart - typeStart - 1));
  }
  std::fclose(in);
  return type;
}

// The MIME type the shared MIME database gives the file's extension, as the
// desktop's file managers see it, or the empty text.
static std::string findExtensionType(const char *file) {
  const char *name = std::strrchr(file, '/');
  const char *dot = std::strrchr(name ? name : file, '.');
  if (!dot || !dot[1]) return {};
  std::string dirs = getDataDirs(), dir, type;
  size_t start = 0;
  while (type.empty() && nextDir(dirs, &start, &dir))
    type = readGlobType(dir + "/mime/globs2", dot + 1);
  return type;
}

// Finds the .desktop file of the id; false when no folder has it.
static bool findDesktopFile(const std::string &id, std::string *path) {
  if (id.empty() || id.find('/') != std::string::npos) return false;
  std::string dirs = getDataDirs(), dir;
  size_t start = 0;
  while (nextDir(dirs, &start, &dir)) {
    *path = dir + "/applications/" + id;
    struct stat st;
    if (stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  }
  return false;
}

// The Exec value of the file's [Desktop Entry] group, or the empty text.
static std::string readExecLine(const std::string &desktopFile) {
  FILE *in = std::fopen(desktopFile.c_str(), "r");
  if (!in) return {};
  std::string exec;
  char line[4096];
  bool inEntry = false;
  while (exec.empty() && std::fgets(line, sizeof line, in)) {
    line[std::strcspn(line, "\r\n")] = 0;
    if (line[0] == '[')
      inEntry = std::strcmp(line, "[Desktop Entry]") == 0;
    else if (inEntry && std::strncmp(line, "Exec", 4) == 0) {
      const char *p = line + 4;
      while (*p == ' ' || *p == '\t') p++;
      if (*p == '=') exec = p + 1;
    }
  }
  std::fclose(in);
  return exec;
}

// The program word of an Exec value: the first argument, which may be quoted
// with '"' and backslash escapes inside the quotes.
static std::string getProgramWord(const std::string &exec) {
  size_t i = exec.find_first_not_of(" \t");
  if (i == std::string::npos) return {};
  std::string word;
  if (exec[i] != '"') {
    size_t end = exec.find_first_of(" \t", i);
    return exec.substr(i, end == std::string::npos ? end : end - i);
  }
  for (i++; i < exec.size() && exec[i] != '"'; i++) {
    if (exec[i] == '\\' && i + 1 < exec.size()) i++;
    word += exec[i];
  }
  return word;
}

// The full path of the program word: itself when it holds a '/', else the
// first executable file of that name on the search path.
static bool resolveProgram(const std::string &word, std::string *path) {
  if (word.empty()) return false;
  if (word.find('/') != std::string::npos) {
    *path = word;
    return word[0] == '/' && isExecutableFile(word);
  }
  const char *search = std::getenv("PATH");
  std::string dirs = search && search[0] ? search : "/usr/local/bin:/usr/bin:/bin", dir;
  size_t start = 0;
  while (nextDir(dirs, &start, &dir)) {
    *path = dir + "/" + word;
    if (isExecutableFile(*path)) return true;
  }
  return false;
}

// The file's MIME type: by its extension first, as the desktop's file
// managers see it, else as xdg-mime judges the file (which, in a session of
// no known desktop, goes by the content alone). Empty when unknown.
static std::string findMimeType(const char *file) {
  std::string mime = findExtensionType(file);
  if (!mime.empty()) return mime;
  char *query[] = {const_cast<char *>("xdg-mime"), const_cast<char *>("query"),
                   const_cast<char *>("filetype"), const_cast<char *>(file), nullptr};
  if (runQuery(query, &mime) != 0) return {};
  return mime;
}

int findDesktopOpener(const char *file, char *program, int size) {
  if (!file || !program || size <= 0) return -1;
  program[0] = 0;
  std::string mime = findMimeType(file), id, desktopFile, path;
  if (mime.empty()) return -1;
  char *appQuery[] = {const_cast<char *>("xdg-mime"), const_cast<char *>("query"),
                      const_cast<char *>("default"), mime.data(), nullptr};
  if (runQuery(appQuery, &id) != 0 || id.empty()) return -1;
  id.erase(id.find(';') == std::string::npos ? id.size() : id.find(';'));
  if (!findDesktopFile(id, &desktopFile)) return -1;
  if (!resolveProgram(getProgramWord(readExecLine(desktopFile)), &path)) return -1;
  if (path.size() >= static_cast<size_t>(size)) return -1;
  std::memcpy(program, path.c_str(), path.size() + 1);
  return 0;
}
