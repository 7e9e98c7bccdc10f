// Turning a String made by the code under test into text a test can compare.
#pragma once

#include "foundation/String.h"

#include <string>

// The text of s, or "(null)" for no String; frees s.
inline std::string takeText(String *s) {
  std::string text = s ? s->chars : "(null)";
  freeString(s);
  return text;
}
