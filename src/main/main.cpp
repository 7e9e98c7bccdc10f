// Skylumen64: the viewer.
#include "app/Startup.h"

int main(int argc, char **argv) {
  return runViewer(argc, argv);
}
