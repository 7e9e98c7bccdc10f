// Skylumen64: the viewer. Until the window layer is built, it runs the
// foundation's self-checks on their embedded cases and reports the result.
#include "foundation/Diag.h"
#include "foundation/String.h"

#include <cstdio>

int main() {
  std::printf("Skylumen foundation self-check\n");
  DiagTest = 1;
  int rc = testString(1);
  std::printf("testString done rc=%d\n", rc);
  return rc == 0 ? 0 : 1;
}
