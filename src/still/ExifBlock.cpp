#include "still/ExifBlock.h"

#include "foundation/Memory.h"
#include "still/ExifTags.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The TIFF structure starts after "Exif" and two NULs; its offsets count
// from there.
const uint32_t kTiffStart = 6;

// The directory entries that point at the EXIF and GPS directories.
const uint16_t kExifPointer = 0x8769;
const uint16_t kGpsPointer = 0x8825;

// One directory entry: tag, format, count and the value or its offset, as
// stored. A value of more than four bytes not yet placed is held in data.
struct DirEntry {
  uint16_t tag;
  uint8_t bytes[12];
  const uint8_t *data; // a value to place after the directory, or null
  uint32_t size;       // its byte count
};

using Directory = std::vector<DirEntry>;

// The TIFF structure of a block being patched: the bytes read, then the
// directories written after them.
struct TiffOut {
  std::vector<uint8_t> bytes; // the whole block, "Exif" header included
  ExifByteOrder order;
  uint32_t readSize; // the byte count of the TIFF structure read
};

uint32_t getTiffSize(const TiffOut &out) {
  return static_cast<uint32_t>(out.bytes.size() - kTiffStart);
}

const uint8_t *getTiff(const TiffOut &out, uint32_t offset) {
  return out.bytes.data() + kTiffStart + offset;
}

// True when the entry's value lies in its entry or inside the TIFF
// structure read. One beyond it was never readable, and would read the
// directories written after the block.
bool isValueInside(const uint8_t *entry, uint32_t size, ExifByteOrder order) {
  uint64_t bytes = uint64_t(exif_format_get_size(ExifFormat(exif_get_short(entry + 2, order)))) *
                   exif_get_long(entry + 4, order);
  return bytes <= 4 || exif_get_long(entry + 8, order) + bytes <= size;
}

// Reads the directory at offset of the TIFF structure read: its entries
// (less those whose value lies outside it) and the offset of the next
// directory (0 when the structure ends first). False when the entries do
// not lie inside it.
bool readDirectory(const TiffOut &out, uint32_t offset, Directory *dir, uint32_t *next) {
  dir->clear();
  *next = 0;
  uint32_t size = out.readSize;
  if (offset < 8 || offset > size - 2) return false;
  uint32_t count = exif_get_short(getTiff(out, offset), out.order);
  if (uint64_t(offset) + 2 + 12 * uint64_t(count) > size) return false;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t *p = getTiff(out, offset + 2 + 12 * i);
    DirEntry e = {exif_get_short(p, out.order), {}, nullptr, 0};
    std::memcpy(e.bytes, p, 12);
    if (isValueInside(p, size, out.order)) dir->push_back(e);
  }
  uint32_t end = offset + 2 + 12 * count;
  if (uint64_t(end) + 4 <= size) *next = exif_get_long(getTiff(out, end), out.order);
  return true;
}

// The value of a one-long entry of that tag, or 0 when there is none.
uint32_t findPointer(const Directory &dir, uint16_t tag, ExifByteOrder order) {
  for (const DirEntry &e : dir)
    if (e.tag == tag) return exif_get_long(e.bytes + 8, order);
  return 0;
}

void removeTag(Directory *dir, uint16_t tag) {
  std::erase_if(*dir, [tag](const DirEntry &e) { return e.tag == tag; });
}

// Puts the entry in the directory in place of the first one of its tag
// (any later one of that tag dropped), else at the end.
void putEntry(Directory *dir, const DirEntry &entry) {
  auto same = [&](const DirEntry &e) { return e.tag == entry.tag; };
  auto it = std::find_if(dir->begin(), dir->end(), same);
  if (it == dir->end()) {
    dir->push_back(entry);
    return;
  }
  *it = entry;
  dir->erase(std::remove_if(it + 1, dir->end(), same), dir->end());
}

// Sets the tag's entry to one long of that value.
void setPointer(Directory *dir, uint16_t tag, uint32_t value, ExifByteOrder order) {
  DirEntry e = {tag, {}, nullptr, 0};
  exif_set_short(e.bytes, order, tag);
  exif_set_short(e.bytes + 2, order, EXIF_FORMAT_LONG);
  exif_set_long(e.bytes + 4, order, 1);
  exif_set_long(e.bytes + 8, order, value);
  putEntry(dir, e);
}

// The entry of a library entry's value; false for an entry without the
// bytes its format and count need.
bool makeDirEntry(const ExifEntry *e, ExifByteOrder order, DirEntry *out) {
  uint64_t size = uint64_t(exif_format_get_size(e->format)) * e->components;
  if (!e->data || size == 0 || e->size < size || size > EXIF_MAX_PAYLOAD) return false;
  *out = DirEntry{uint16_t(e->tag), {}, nullptr, uint32_t(size)};
  exif_set_short(out->bytes, order, uint16_t(e->tag));
  exif_set_short(out->bytes + 2, order, uint16_t(e->format));
  exif_set_long(out->bytes + 4, order, uint32_t(e->components));
  if (size <= 4)
    std::memcpy(out->bytes + 8, e->data, size);
  else
    out->data = e->data;
  return true;
}

bool isSameEntry(const ExifEntry *a, const ExifEntry *b) {
  return a->format == b->format && a->components == b->components && a->size == b->size &&
         (a->size == 0 || std::memcmp(a->data, b->data, a->size) == 0);
}

// What changed in one directory: entries new or different in the record's
// content, and tags no longer there.
struct DirChanges {
  Directory set;
  std::vector<uint16_t> removed;
  ExifContent *base = nullptr; // the directory as the library read it
  ExifContent *now = nullptr;  // and as the record holds it
  ExifByteOrder order = EXIF_BYTE_ORDER_MOTOROLA;
  bool any() const { return !set.empty() || !removed.empty(); }
};

DirChanges findChanges(ExifContent *now, ExifContent *base, ExifByteOrder order) {
  DirChanges c;
  c.base = base;
  c.now = now;
  c.order = order;
  for (unsigned int i = 0; i < now->count; i++) {
    const ExifEntry *e = now->entries[i];
    const ExifEntry *old = exif_content_get_entry(base, e->tag);
    DirEntry d;
    if ((!old || !isSameEntry(e, old)) && makeDirEntry(e, order, &d)) c.set.push_back(d);
  }
  for (unsigned int i = 0; i < base->count; i++)
    if (!exif_content_get_entry(now, base->entries[i]->tag))
      c.removed.push_back(uint16_t(base->entries[i]->tag));
  return c;
}

// True for an entry the library read, or one written here: not damaged.
bool isEntryRead(const DirEntry &e, const DirChanges &c) {
  return e.tag == kExifPointer || e.tag == kGpsPointer ||
         exif_content_get_entry(c.base, ExifTag(e.tag)) ||
         std::any_of(c.set.begin(), c.set.end(), [&](const DirEntry &s) { return s.tag == e.tag; });
}

// Adds the record's entries that the stored directory lacks: a damaged file
// may lead the library to entries of this directory from elsewhere, and the
// new directory is the one place readers find them from now on.
void addEntriesReadElsewhere(Directory *dir, const DirChanges &c) {
  for (unsigned int i = 0; i < c.now->count; i++) {
    const ExifEntry *e = c.now->entries[i];
    DirEntry d;
    bool stored =
        std::any_of(dir->begin(), dir->end(), [e](const DirEntry &s) { return s.tag == e->tag; });
    if (!stored && makeDirEntry(e, c.order, &d)) dir->push_back(d);
  }
}

// The stored directory with the changes applied, in tag order as readers
// expect. Entries the library could not read come last, in their order: a
// reader that stops at a damaged entry still meets every other one first.
void applyChanges(Directory *dir, const DirChanges &c) {
  for (uint16_t tag : c.removed) removeTag(dir, tag);
  for (const DirEntry &e : c.set) putEntry(dir, e);
  addEntriesReadElsewhere(dir, c);
  std::stable_sort(dir->begin(), dir->end(), [&c](const DirEntry &a, const DirEntry &b) {
    bool readA = isEntryRead(a, c), readB = isEntryRead(b, c);
    return readA != readB ? readA : readA && a.tag < b.tag;
  });
}

void padToEven(TiffOut *out) {
  if (getTiffSize(*out) & 1) out->bytes.push_back(0);
}

// Writes the directory after the end of the TIFF structure, the values that
// do not fit their entries right after it; its offset.
uint32_t appendDirectory(TiffOut *out, Directory *dir, uint32_t next) {
  padToEven(out);
  uint32_t at = getTiffSize(*out);
  uint32_t value = at + 2 + 12 * uint32_t(dir->size()) + 4;
  for (DirEntry &e : *dir) {
    if (!e.data) continue;
    exif_set_long(e.bytes + 8, out->order, value);
    value += e.size + (e.size & 1);
  }
  uint8_t word[4];
  exif_set_short(word, out->order, uint16_t(dir->size()));
  out->bytes.insert(out->bytes.end(), word, word + 2);
  for (const DirEntry &e : *dir) out->bytes.insert(out->bytes.end(), e.bytes, e.bytes + 12);
  exif_set_long(word, out->order, next);
  out->bytes.insert(out->bytes.end(), word, word + 4);
  for (const DirEntry &e : *dir) {
    if (!e.data) continue;
    out->bytes.insert(out->bytes.end(), e.data, e.data + e.size);
    padToEven(out);
  }
  return at;
}

// Writes the EXIF or GPS directory anew with its changes and points IFD0 at
// it (or drops the pointer when nothing is left in it).
void patchSubDirectory(TiffOut *out, Directory *ifd0, uint16_t pointer, const DirChanges &c) {
  Directory dir;
  uint32_t next = 0;
  uint32_t offset = findPointer(*ifd0, pointer, out->order);
  if (offset == 0 || !readDirectory(*out, offset, &dir, &next)) dir.clear(), next = 0;
  // Pointers to the EXIF and GPS directories belong in IFD0 only: one kept
  // here would show readers the directory replaced beside the new one.
  removeTag(&dir, kExifPointer);
  removeTag(&dir, kGpsPointer);
  applyChanges(&dir, c);
  if (dir.empty())
    removeTag(ifd0, pointer);
  else
    setPointer(ifd0, pointer, appendDirectory(out, &dir, next), out->order);
}

// Applies the three directories' changes to the block in out. False when its
// IFD0 cannot be read.
bool patchBlock(TiffOut *out, const DirChanges *changes) {
  uint32_t ifd0Offset = exif_get_long(getTiff(*out, 4), out->order), next = 0;
  Directory ifd0;
  if (!readDirectory(*out, ifd0Offset, &ifd0, &next)) return false;
  if (changes[EXIF_IFD_EXIF].any())
    patchSubDirectory(out, &ifd0, kExifPointer, changes[EXIF_IFD_EXIF]);
  if (changes[EXIF_IFD_GPS].any())
    patchSubDirectory(out, &ifd0, kGpsPointer, changes[EXIF_IFD_GPS]);
  applyChanges(&ifd0, changes[EXIF_IFD_0]);
  uint32_t at = appendDirectory(out, &ifd0, next);
  exif_set_long(out->bytes.data() + kTiffStart + 4, out->order, at);
  return true;
}

// True when the block starts with the Exif header and a TIFF header of the
// record's byte order.
bool hasTiffHeader(const Exif *exif) {
  const uint8_t *p = exif->block;
  if (exif->blocklen < kTiffStart + 8 || std::memcmp(p, "Exif\0\0", kTiffStart) != 0) return false;
  const char *mark = exif->bigEndian ? "MM" : "II";
  return std::memcmp(p + kTiffStart, mark, 2) == 0 &&
         exif_get_short(p + kTiffStart + 2, getExifOrder(exif)) == 42;
}

uint8_t *copyBytes(const uint8_t *bytes, size_t size) {
  uint8_t *copy = static_cast<uint8_t *>(memAlloc(size));
  if (copy) std::memcpy(copy, bytes, size);
  return copy;
}

} // namespace

uint8_t *makePatchedExifBlock(const Exif *exif, uint32_t *size) {
  *size = 0;
  if (!exif || !exif->data || !exif->block || !hasTiffHeader(exif)) return nullptr;
  ExifData *base = makeExifDataFromBlock(exif->block, exif->blocklen);
  if (!base) return nullptr;
  ExifByteOrder order = getExifOrder(exif);
  const int ifds[3] = {EXIF_IFD_0, EXIF_IFD_EXIF, EXIF_IFD_GPS};
  DirChanges changes[EXIF_IFD_COUNT];
  bool any = false;
  for (int i : ifds) {
    changes[i] = findChanges(exif->data->ifd[i], base->ifd[i], order);
    any = any || changes[i].any();
  }
  TiffOut out = {std::vector<uint8_t>(exif->block, exif->block + exif->blocklen), order,
                 exif->blocklen - kTiffStart};
  bool good = !any || patchBlock(&out, changes);
  exif_data_unref(base);
  if (!good || out.bytes.size() > EXIF_MAX_PAYLOAD) return nullptr;
  uint8_t *bytes = copyBytes(out.bytes.data(), out.bytes.size());
  if (bytes) *size = uint32_t(out.bytes.size());
  return bytes;
}
