// The command-line tokenizer on any line: every call must shorten the line
// and keep its token inside the 261-byte buffer.
#include "FuzzSupport.h"
#include "foundation/Utility.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char *line = new char[size + 1];
  std::memcpy(line, data, size);
  line[size] = 0;
  // Exactly the documented size, so a write past it is caught.
  char *token = new char[261];
  size_t left = std::strlen(line);
  while (left > 0) {
    nextCommandToken(line, token);
    if (std::strlen(token) > 260) failFuzz("token longer than 260 characters");
    size_t now = std::strlen(line);
    if (now >= left) failFuzz("line did not get shorter");
    left = now;
  }
  nextCommandToken(line, token);
  if (token[0] != 0) failFuzz("token from a used-up line");
  delete[] token;
  delete[] line;
  return 0;
}
