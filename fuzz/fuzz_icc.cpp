// The ICC reader on any bytes, taken both as a JPEG file whose APP2 segments
// are reassembled into a profile and as a profile itself; isICCLsRGB on each.
#include "FuzzSupport.h"
#include "foundation/Memory.h"
#include "image/ICC.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 20) return -1;
  static const std::string path = getFuzzFolder() + "/icc.jpg";
  if (!writeFuzzFile(path, data, size)) failFuzz("cannot write the input file");
  ICCL *fromFile = makeICCLFromFile(nullptr, path.c_str());
  if (fromFile && (!fromFile->data || fromFile->length <= 0)) failFuzz("profile without bytes");
  isICCLsRGB(fromFile);
  freeICCL(fromFile);

  // Exactly the input's size, so a read past the profile is caught.
  uint8_t *profile = static_cast<uint8_t *>(memAlloc(size ? size : 1));
  if (!profile) failFuzz("out of memory");
  std::memcpy(profile, data, size);
  ICCL *raw = makeICCL(nullptr, profile, static_cast<int32_t>(size));
  isICCLsRGB(raw);
  freeICCL(raw);
  return 0;
}
