// The settings store over an ini file of any bytes: reads into buffers of
// every size, then a save that must read back and must leave another key alone.
#include "FuzzSupport.h"
#include "foundation/Persistent.h"
#include "foundation/Utility.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <string>

// A section, key or value of plain characters, which the file keeps as given.
static std::string consumeName(FuzzedDataProvider &in, size_t most) {
  std::string name = in.ConsumeRandomLengthString(most);
  for (char &c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.') c = 'a' + (c & 15);
  return name;
}

// The key's value read into an exact-size buffer, checked for its bounds. A
// file may hold NUL bytes inside a value; they are copied and counted too.
static std::string readKey(Persistent *store, const std::string &section, const std::string &key,
                           int size) {
  char *buffer = new char[static_cast<size_t>(size)];
  int n = readPersistent(store, section.c_str(), key.c_str(), buffer, size);
  if (n < 0 || n > size - 1 || buffer[n] != 0) failFuzz("read count beyond the buffer");
  std::string value(buffer);
  delete[] buffer;
  return value;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string section = consumeName(in, 12), key = consumeName(in, 12);
  std::string value = consumeName(in, 40), otherKey = consumeName(in, 12);
  int size1 = in.ConsumeIntegralInRange(1, 300);
  std::string text = in.ConsumeRemainingBytesAsString();

  static Persistent *store = makePersistent(nullptr, getFuzzFolder().c_str(), "Skylumen");
  if (!store ||
      !writeFuzzFile(store->file, reinterpret_cast<const uint8_t *>(text.data()), text.size()))
    failFuzz("cannot set up the store");

  readKey(store, section, key, size1);
  readKey(store, "AppBase", "Units", 12);
  std::string before = readKey(store, section, otherKey, 4096);
  if (section.empty() || key.empty()) return 0;

  if (savePersistent(store, section.c_str(), key.c_str(), value.c_str()) != 0)
    failFuzz("save failed");
  if (readKey(store, section, key, 4096) != value) failFuzz("saved value does not read back");
  if (!isEqualNoCase(key.c_str(), otherKey.c_str()) &&
      readKey(store, section, otherKey, 4096) != before)
    failFuzz("save changed another key");
  return 0;
}
