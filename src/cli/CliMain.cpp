// skylumen-cli: the picture engine from the command line.

#include "cli/CliCommands.h"
#include "cli/CliSupport.h"
#include "foundation/Product.h"
#include "foundation/Replacement.h"

#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

// run gets only the arguments after the command name.
struct CliCommand {
  const char *name;
  int (*run)(int argc, char **argv);
  const char *summary;
};

// runCli finds a command by exact name, and the usage lists the commands in this order.
const CliCommand cliCommands[] = {
    {"info", runCliInfo, "projection, size, geography and metadata of pictures"},
    {"render", runCliRender, "a picture of one view of a picture"},
    {"set", runCliSet, "change the geography without re-compressing the picture"},
    {"fill", runCliFill, "fill the missing zenith or nadir of a 360-degree panorama"},
    {"expand", runCliExpand, "expand a partial panorama to a full sphere"},
    {"unyaw", runCliUnyaw, "turn a 360-degree panorama so a direction becomes its centre"},
    {"rotate", runCliRotate, "turn or mirror a photograph"},
    {"resize", runCliResize, "a resized copy"},
    {"export", runCliExport, "the camera location as a GPX or KML document"},
    {"thumbnail", runCliThumbnail, "a small PNG of a picture, as a file manager shows it"},
    {"make-starter", runCliMakeStarter, "make the starter panorama"},
};

void printCliUsage(FILE *out) {
  std::fprintf(out, "Usage: skylumen-cli [--verbose] COMMAND [OPTIONS] FILE...\n"
                    "       skylumen-cli --version\n\nCommands:\n");
  // %-13s pads each name so that the summaries line up in one column.
  for (const CliCommand &c : cliCommands) std::fprintf(out, "  %-13s %s\n", c.name, c.summary);
  std::fprintf(out, "\nEach command has its own --help. Results go to standard output;\n"
                    "progress and errors to standard error, and with --verbose (before\n"
                    "or after the command) the engine's console lines too. The exit\n"
                    "status is 0 on success, 1 when a command fails and 2 when it is\n"
                    "not understood.\n");
}

// Takes every "--verbose" before a "--" out of argv; true when there was one.
bool takeVerbose(int *argc, char **argv) {
  bool verbose = false;
  int kept = 1;
  bool ended = false;
  for (int i = 1; i < *argc; i++) {
    ended = ended || std::strcmp(argv[i], "--") == 0;
    if (!ended && std::strcmp(argv[i], "--verbose") == 0)
      verbose = true;
    else
      argv[kept++] = argv[i];
  }
  *argc = kept;
  // kept never exceeds the original argc, so this slot lies within argv.
  argv[kept] = nullptr;
  return verbose;
}

int runCli(int argc, char **argv) {
  // Only the program name is left: usage goes to standard error as a usage failure, while asking
  // for help prints it to the results stream with success.
  if (argc < 2) {
    printCliUsage(stderr);
    return CLI_USAGE;
  }
  const char *name = argv[1];
  if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 ||
      std::strcmp(name, "help") == 0) {
    printCliUsage(getCliResults());
    return CLI_OK;
  }
  if (std::strcmp(name, "--version") == 0) {
    std::fprintf(getCliResults(), "skylumen-cli %s\n", SKYLUMEN_VERSION);
    return CLI_OK;
  }
  for (const CliCommand &c : cliCommands)
    if (std::strcmp(c.name, name) == 0) return c.run(argc - 2, argv + 2);
  reportCliError("unknown command '%s' (try skylumen-cli --help)", name);
  return CLI_USAGE;
}

} // namespace

int main(int argc, char **argv) {
  // Keeps number printing and parsing on the C locale, with '.' as the decimal point.
  std::setlocale(LC_NUMERIC, "C");
  removeReplacementsOnSignal();
  // Must run before runCli, so that no command ever sees --verbose.
  setupCliOutput(takeVerbose(&argc, argv));
  int status = runCli(argc, argv);
  std::fflush(stdout);
  // A failed flush of the results turns only a success into CLI_FAILED; a failure status from the
  // command is kept.
  if (std::fflush(getCliResults()) != 0 && status == CLI_OK) {
    reportCliError("cannot write the results");
    status = CLI_FAILED;
  }
  return status;
}
