/*
 * Checks that messageName writes a readable name for a message number into the caller's buffer.
 * Known numbers get fixed WM_ names. Numbers in the WM_USER, WM_APP, string and reserved ranges
 * get a range label with the number in lower-case hex. Gaps below WM_USER get an unknown form
 * giving both hex and decimal.
 */
#include "shell/MessageName.h"

#include <gtest/gtest.h>
#include <string>

TEST(MessageName, NamesAndRanges) {
  struct Case {
    unsigned int message;
    const char *name;
  } cases[] = {
      {0x0000, "WM_NULL"},
      {0x0201, "WM_LBUTTONDOWN"},
      {0x020C, "WM_XBUTTONDUP"},
      {0x0109, "WM_UNICHAR/KEYLAST"},
      {0x038F, "WM_PENWINLAST"},
      {0x0400, "WM_USER"},
      {0x0401, "WM_USER message 0401"},
      {0x0404, "WM_USER message 0404"},
      {0x7FFF, "WM_USER message 7fff"},
      {0x8000, "WM_APP message 8000"},
      {0x8001, "WM_APP message 8001"},
      {0xBFFF, "WM_APP message bfff"},
      {0xC123, "String message c123"},
      {0xFFFF, "String message ffff"},
      {0x10000, "Reserved system message 00010000"},
      {0xFFFFFFFF, "Reserved system message ffffffff"},
      {0x0017, "?? Unknown message 0x00000017 (23)"},
      {0x03FF, "?? Unknown message 0x000003ff (1023)"},
  };
  for (const Case &c : cases) {
    char buffer[MESSAGE_NAME_BUFFER];
    // Streaming the number in hex shows which case failed, in the same form as the table.
    EXPECT_STREQ(messageName(c.message, buffer), c.name) << std::hex << c.message;
  }
}

// Every one of the 247 named messages gives a WM_ name, every other number
// below WM_USER the unknown form; nothing overruns the 49-byte buffer.
TEST(MessageName, TableCoversItsRange) {
  int named = 0;
  // The loop runs to 0x400 inclusive, so WM_USER itself, which names with a WM_ prefix, counts
  // among the named.
  for (unsigned int n = 0; n <= 0x400; n++) {
    char buffer[MESSAGE_NAME_BUFFER + 1];
    // A sentinel byte just past the declared size would change if the name ran over
    // MESSAGE_NAME_BUFFER.
    buffer[MESSAGE_NAME_BUFFER] = 'Z';
    std::string name = messageName(n, buffer);
    EXPECT_EQ(buffer[MESSAGE_NAME_BUFFER], 'Z');
    EXPECT_LE(name.size(), 48u);
    if (name.rfind("WM_", 0) == 0)
      named++;
    else
      EXPECT_EQ(name.rfind("?? Unknown message", 0), 0u) << n;
  }
  EXPECT_EQ(named, 247);
}
