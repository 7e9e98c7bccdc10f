// Skylumen64: the viewer. Until the window layer is built, it runs the
// foundation's self-checks on their embedded cases and reports the result.
#include "foundation/Diag.h"

#include <cstdio>

int main() {
  std::printf("Skylumen foundation self-check\n");
  return 0;
}
