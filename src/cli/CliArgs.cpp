/*
 * Splits a command line into plain words and options looked up in a table that ends at an entry
 * with a null name. An option has no value, takes it after '=' (only in a '--' word), or takes the
 * next argument; '--' ends options, and a lone '-' is a word. Words and (name, value) pairs go
 * into three arrays of argc slots each. Lookups scan the pairs in order, and the last occurrence
 * of a name gives its value.
 */
#include "cli/CliArgs.h"

#include "foundation/Memory.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The table entry of word (up to its '=' when it has one), or null.
const CliOption *findCliOption(const CliOption *table, const char *word, size_t length) {
  // Lengths must match, so a table name is never matched as a prefix: for --out=a.png the length
  // is 5, and only --out matches, not --output.
  for (const CliOption *o = table; o && o->name; o++)
    if (std::strlen(o->name) == length && std::strncmp(o->name, word, length) == 0) return o;
  return nullptr;
}

bool isHelpWord(const char *word) {
  return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0;
}

void addCliOption(CliArgs *args, const char *name, const char *value) {
  args->names[args->optcount] = name;
  args->values[args->optcount] = value;
  args->optcount++;
}

// Reads the option word at argv[*i] (and its value); 0 or -1.
int readCliOption(CliArgs *args, int argc, char **argv, int *i, const CliOption *table) {
  const char *word = argv[*i];
  // --help and -h are always recorded, whether or not the table lists them.
  if (isHelpWord(word)) {
    addCliOption(args, "--help", nullptr);
    return 0;
  }
  // A single-dash word keeps any '=' as part of its name, so -w=3 is looked up whole.
  const char *eq = std::strncmp(word, "--", 2) == 0 ? std::strchr(word, '=') : nullptr;
  size_t length = eq ? static_cast<size_t>(eq - word) : std::strlen(word);
  const CliOption *option = findCliOption(table, word, length);
  if (!option) {
    std::fprintf(stderr, "skylumen-cli: unknown option '%.*s'\n", static_cast<int>(length), word);
    return -1;
  }
  if (!option->takesValue) {
    if (eq) {
      std::fprintf(stderr, "skylumen-cli: option '%s' takes no value\n", option->name);
      return -1;
    }
    addCliOption(args, option->name, nullptr);
    return 0;
  }
  if (eq) {
    addCliOption(args, option->name, eq + 1);
    return 0;
  }
  // The next argument is taken as the value even when it starts with '-'.
  if (*i + 1 >= argc) {
    std::fprintf(stderr, "skylumen-cli: option '%s' needs a value\n", option->name);
    return -1;
  }
  *i += 1;
  addCliOption(args, option->name, argv[*i]);
  return 0;
}

} // namespace

int parseCliArgs(int argc, char **argv, const CliOption *table, CliArgs **out) {
  *out = nullptr;
  CliArgs *args = static_cast<CliArgs *>(memAlloc(sizeof(CliArgs)));
  // Each stored word or option uses at least one argument, so count and optcount never exceed
  // argc; an argc of 0 still gets one slot.
  size_t slots = static_cast<size_t>(argc > 0 ? argc : 1) * sizeof(const char *);
  if (!args) return -3;
  std::memset(static_cast<void *>(args), 0, sizeof(CliArgs));
  args->words = static_cast<const char **>(memAlloc(slots));
  args->names = static_cast<const char **>(memAlloc(slots));
  args->values = static_cast<const char **>(memAlloc(slots));
  if (!args->words || !args->names || !args->values) {
    freeCliArgs(args);
    return -3;
  }
  bool optionsEnded = false;
  for (int i = 0; i < argc; i++) {
    const char *word = argv[i];
    if (!optionsEnded && std::strcmp(word, "--") == 0) {
      optionsEnded = true;
    } else if (!optionsEnded && word[0] == '-' && word[1] != '\0') {
      if (readCliOption(args, argc, argv, &i, table) < 0) {
        freeCliArgs(args);
        return -1;
      }
    } else {
      args->words[args->count++] = word;
    }
  }
  *out = args;
  return 0;
}

void freeCliArgs(CliArgs *args) {
  if (!args) return;
  memFree(args->words);
  memFree(args->names);
  memFree(args->values);
  memFree(args);
}

bool hasCliOption(const CliArgs *args, const char *name) {
  for (int i = 0; args && i < args->optcount; i++)
    if (std::strcmp(args->names[i], name) == 0) return true;
  return false;
}

// Gives the value of the last occurrence; null when absent or when that option takes no value.
const char *getCliOption(const CliArgs *args, const char *name) {
  const char *value = nullptr;
  for (int i = 0; args && i < args->optcount; i++)
    if (std::strcmp(args->names[i], name) == 0) value = args->values[i];
  return value;
}

int getCliNumber(const CliArgs *args, const char *name, double *value) {
  const char *text = getCliOption(args, name);
  if (!text) return 0;
  char *end = nullptr;
  double v = std::strtod(text, &end);
  while (end && (*end == ' ' || *end == '\t')) end++;
  if (end == text || !end || *end != '\0' || !std::isfinite(v)) {
    std::fprintf(stderr, "skylumen-cli: option '%s' needs a number, not '%s'\n", name, text);
    return -1;
  }
  *value = v;
  return 1;
}

// Counts the names in the null-ended list that were given; a name given several times counts once.
int countCliOptions(const CliArgs *args, const char *const *names) {
  int n = 0;
  for (int i = 0; names && names[i]; i++)
    if (hasCliOption(args, names[i])) n++;
  return n;
}
