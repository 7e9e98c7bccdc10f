// thumbnail: the small PNG a file manager shows for a picture. A 360-degree
// panorama is shown as a view of it, not as its squashed strip; any other
// picture whole and upright. Large JPEG files are decoded reduced, so that
// the time and memory it takes follow the thumbnail's size rather than the
// picture's.

#include "cli/CliArgs.h"
#include "cli/CliCommands.h"
#include "cli/CliRender.h"
#include "cli/CliSupport.h"
#include "foundation/Result.h"
#include "image/Codec.h"
#include "image/Resample.h"
#include "still/Still.h"
#include "still/StillLoad.h"
#include "view/Projection.h"
#include "view/Snapshot.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const char thumbnailUsage[] =
    "Usage: skylumen-cli thumbnail FILE OUT.png [--size N]\n"
    "\n"
    "Writes a PNG thumbnail of the picture whose longer side is N pels (default\n"
    "256, from 16 to 4096; a smaller picture keeps its own size): a 360-degree\n"
    "panorama as its initial view, 90 degrees across in a 4:3 frame; any other\n"
    "picture whole, turned upright. Large JPEG files are decoded reduced, so\n"
    "that time and memory follow the thumbnail's size. The desktop's file\n"
    "managers run it through share/thumbnailers/skylumen.thumbnailer.\n";

const CliOption thumbnailOptions[] = {{"--size", true}, {nullptr, false}};

const int THUMBNAIL_DEFAULT = 256;
const int THUMBNAIL_MIN = 16;
const int THUMBNAIL_MAX = 4096;

// A panorama's view is this many degrees across, in a frame this many times
// as high as it is wide.
const double THUMBNAIL_VIEW_FOV = 90;
const double THUMBNAIL_VIEW_ASPECT = 0.75;

// Picture pels across per view pel that a panorama's view needs: the whole
// circle is this many views across.
const int THUMBNAIL_SPHERE_PELS = 4;

// Reads --size; false after printing why.
bool readThumbnailSize(const CliArgs *args, int *size) {
  double value = THUMBNAIL_DEFAULT;
  if (getCliNumber(args, "--size", &value) < 0) return false;
  if (!(value >= THUMBNAIL_MIN && value <= THUMBNAIL_MAX) || value != std::floor(value)) {
    reportCliError("--size needs a whole number from %d to %d", THUMBNAIL_MIN, THUMBNAIL_MAX);
    return false;
  }
  *size = static_cast<int>(value);
  return true;
}

// A new still of the picture at path reduced to at least width pels across,
// or the full picture when it is no JPEG to reduce. Null after printing why.
Still *loadReducedStill(const char *path, uint32_t width) {
  Still *still = makeStill(nullptr);
  if (!still) {
    reportCliError("cannot load '%s': %s", path, describeResult(RESULT_COMMON, -3));
    return nullptr;
  }
  takeFileError();
  int rc = loadStillPreview(still, path, false, false, width, 0);
  if (rc == 0) return still;
  freeStill(still);
  if (rc < 0) {
    reportCliError("cannot load '%s': %s", path, describeFileResult(rc, path));
    return nullptr;
  }
  return loadCliStill(path, &still) == 0 ? still : nullptr;
}

// The pels across a JPEG file's picture must keep for a thumbnail of the
// size: those of its longer side, or, for a picture of panorama shape, those
// its view needs. 0 for a file whose JPEG header cannot be read.
uint32_t getThumbnailWidth(const char *path, int size) {
  uint32_t x = 0, y = 0;
  if (readJPGFileSize(path, &x, &y) != 0 || x == 0 || y == 0) return 0;
  int form = getImageForm(x, y);
  if (form == 2 || form == 3) return uint32_t(THUMBNAIL_SPHERE_PELS * size);
  return x >= y ? uint32_t(size) : uint32_t(std::ceil(double(size) * x / y));
}

// The still to draw the thumbnail of: a JPEG file reduced to what the
// thumbnail needs, any other file whole.
Still *loadThumbnailStill(const char *path, int size) {
  uint32_t width = getThumbnailWidth(path, size);
  if (width > 0) return loadReducedStill(path, width);
  Still *still = nullptr;
  return loadCliStill(path, &still) == 0 ? still : nullptr;
}

// Writes the image as a PNG file at out. CLI_OK or CLI_FAILED.
int writeThumbnailPng(Image *image, const char *out) {
  int64_t length = 0;
  uint8_t *bytes = image ? getImagePacked(image, &length, PT_PNG) : nullptr;
  if (!bytes) {
    reportCliError("cannot make the thumbnail '%s'", out);
    return CLI_FAILED;
  }
  return writeCliFileAtomic(out, bytes, size_t(length)) == 0 ? CLI_OK : CLI_FAILED;
}

// A panorama's thumbnail: its initial view. Takes the still.
int writeSphereThumbnail(Still *still, const char *path, int size, const char *out) {
  RenderAsk ask = {out,          true,  size,  int(std::lround(size * THUMBNAIL_VIEW_ASPECT)),
                   NAN,          NAN,   NAN,   THUMBNAIL_VIEW_FOV,
                   {0, 0, 0, 0}, false, false, VIEW_RECTILINEAR,
                   true};
  PanView *view = makeRenderView(still, path, ask);
  if (!view) return CLI_FAILED;
  Still *snap = getPanViewSnapStill(view, false);
  int status = snap ? writeThumbnailPng(snap->image, out) : CLI_FAILED;
  if (!snap) reportCliError("cannot render the view of '%s'", path);
  freeStill(snap);
  freePanView(view);
  return status;
}

// Any other picture's thumbnail: the picture, its longer side brought down
// to size.
int writePictureThumbnail(const Still *still, int size, const char *out) {
  const Image *image = still->image;
  uint32_t longer = image->x > image->y ? image->x : image->y;
  if (longer <= uint32_t(size)) return writeThumbnailPng(still->image, out);
  double scale = double(size) / longer;
  uint32_t x = uint32_t(std::lround(image->x * scale)), y = uint32_t(std::lround(image->y * scale));
  Image *small = presizeImage(image, x > 0 ? x : 1, y > 0 ? y : 1, nullptr);
  int status = writeThumbnailPng(small, out);
  freeImage(small);
  return status;
}

} // namespace

int runCliThumbnail(int argc, char **argv) {
  CliArgs *args = nullptr;
  int rc = readCliCommand(argc, argv, thumbnailOptions, thumbnailUsage, &args);
  if (rc != 0) return rc > 0 ? CLI_OK : CLI_USAGE;
  int size = THUMBNAIL_DEFAULT;
  if (args->count != 2) {
    reportCliError("give the picture FILE and the thumbnail OUT.png");
    std::fputs(thumbnailUsage, stderr);
  }
  if (args->count != 2 || !readThumbnailSize(args, &size) ||
      isCliOutputInput(args->words[0], args->words[1])) {
    freeCliArgs(args);
    return CLI_USAGE;
  }
  const char *path = args->words[0], *out = args->words[1];
  int status = CLI_FAILED;
  Still *still = loadThumbnailStill(path, size);
  if (still && isStillSphere(still)) {
    status = writeSphereThumbnail(still, path, size, out);
  } else if (still) {
    status = writePictureThumbnail(still, size, out);
    freeStill(still);
  }
  freeCliArgs(args);
  return status;
}
