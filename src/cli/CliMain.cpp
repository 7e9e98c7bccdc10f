// skylumen-cli: the picture engine from the command line.

#include "cli/CliCommands.h"
#include "cli/CliSupport.h"

#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

struct CliCommand {
  const char *name;
  int (*run)(int argc, char **argv);
  const char *summary;
};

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
    {"make-starter", runCliMakeStarter, "make the starter panorama"},
};

void printCliUsage(FILE *out) {
  std::fprintf(out, "Usage: skylumen-cli COMMAND [OPTIONS] FILE...\n\nCommands:\n");
  for (const CliCommand &c : cliCommands) std::fprintf(out, "  %-13s %s\n", c.name, c.summary);
  std::fprintf(out, "\nEach command has its own --help. Results go to standard output;\n"
                    "progress and errors to standard error. The exit status is 0 on\n"
                    "success, 1 when a command fails and 2 when it is not understood.\n");
}

int runCli(int argc, char **argv) {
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
  for (const CliCommand &c : cliCommands)
    if (std::strcmp(c.name, name) == 0) return c.run(argc - 2, argv + 2);
  reportCliError("unknown command '%s' (try skylumen-cli --help)", name);
  return CLI_USAGE;
}

} // namespace

int main(int argc, char **argv) {
  std::setlocale(LC_NUMERIC, "C");
  setupCliOutput();
  int status = runCli(argc, argv);
  std::fflush(stdout);
  if (std::fflush(getCliResults()) != 0 && status == CLI_OK) {
    reportCliError("cannot write the results");
    status = CLI_FAILED;
  }
  return status;
}
