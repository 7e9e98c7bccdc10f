/*
 * Builds edited stills. transformStill turns or mirrors the pels in place. unyawStill and
 * sizeStill make new stills through makeStillFromImage, which initialises the new picture and then
 * copies the old still's geography over it. For no change, both return the original still with one
 * more holder. On success *out therefore always carries one hold for the caller.
 */
#include "still/StillEdit.h"

#include "foundation/Diag.h"
#include "image/Resample.h"
#include "still/Exif.h"
#include "still/Still.h"
#include "still/StillLoad.h"
#include "still/StillWrite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int transformStill(Still *still, double rotation, bool mirrorx, bool mirrory) {
  if (!still) return -2;
  if (rotation == 0 && !mirrorx && !mirrory) return 0;
  Image *image = transformImage(still->image, rotation, mirrorx, mirrory);
  if (!image) return -1;
  if (Diag) std::printf("transformStill good new image\n");
  freeImage(still->image);
  still->image = image;
  // The packed file bytes are dropped, so that a save encodes the turned pels rather than the
  // stored ones.
  setStillPelsChanged(still);
  // The kept angles described the old picture.
  still->ravdiag = still->ravx = still->ravy = still->dpp = 0;
  return 0;
}

int makeStillFromImage(Still *old, Image *image, const char *fn, Still **out) {
  *out = nullptr;
  // The Exif is copied from old's but sized for the new picture. The image is freed on every
  // failure, because the caller has handed it over.
  Exif *exif = makeExif(old->owner, int(image->x), int(image->y), old->exif);
  Still *still = exif ? makeStill(old->owner) : nullptr;
  if (!still) {
    if (exif) std::printf("%s makeStill failed\n", fn);
    freeExif(exif);
    freeImage(image);
    return -3;
  }
  // On failure initStillFromImage has already freed the records or still holds them, so freeStill
  // releases them all.
  int rc = initStillFromImage(still, image, exif, nullptr);
  if (rc != 0) {
    std::printf("%s initStill failed\n", fn);
    freeStill(still);
    return rc;
  }
  // This runs after initialisation, so old's pose and initial view replace those read from the
  // Exif and the NaN initial view that setUpStill set. The changed flag is set here because
  // setUpStill cleared it.
  copyStillGeog(still, old);
  still->changed = 1;
  *out = still;
  return 0;
}

// Turns the new still's bearings by the yaw actually applied.
static void turnStillBearings(Still *still, double actyaw) {
  if (!std::isnan(still->bear)) {
    double bear = still->bear + actyaw;
    if (Diag) std::printf("unyawStill oldbear=%g newbear=%g\n", still->bear, bear);
    still->bear = normaliseBearing(bear);
  }
  if (!std::isnan(still->initbear)) still->initbear = normaliseBearing(still->initbear + actyaw);
  if (Diag)
    std::printf("unyawStill new restill bear=%g initbear=%g\n", still->bear, still->initbear);
}

int unyawStill(Still *still, double *yaw, Still **out) {
  if (out) *out = nullptr;
  if (!still || !yaw || !out || !still->image || !still->image->pels || !isStillSphere(still))
    return -2;
  double y0 = *yaw;
  // The negated test also rejects NaN.
  if (!(y0 >= -180 && y0 <= 180)) return -2;
  if (y0 == 0) {
    *out = holdStill(still);
    return 0;
  }
  int x = int(still->image->x);
  double dpp = 360.0 / x;
  // This counts pels from the left edge, which is yaw -180. For example, x = 720 gives dpp 0.5;
  // yaw 30.25 then gives adjust 420.5, midx 420 and fracdeg 0.25.
  double adjust = (y0 + 180) / dpp;
  int midx = int(adjust);
  double fracdeg = (adjust - midx) * dpp;
  if (Diag) {
    std::printf("unyawStillImage yaw=%g dpp=%g\n", y0, dpp);
    std::printf("unyawStillImage adjust=%g midx=%d fracpel=%g fracdeg=%g\n", adjust, midx,
                adjust - midx, fracdeg);
  }
  // Yaw 180 looks at the left edge, the column after the last.
  Image *image = shiftImage(still->image, midx % x);
  if (!image) {
    std::printf("unyawStillImage could not apply shiftImage\n");
    return -3;
  }
  if (Diag) std::printf("unyawStillImage good newimage\n");
  Still *restill = nullptr;
  int rc = makeStillFromImage(still, image, "unyawStill", &restill);
  // makeStillFromImage has already freed image on failure.
  if (rc != 0) return rc;
  // The bearings turn only by the whole pels shifted: 30.25 - 0.25 = 30 in the example.
  double actyaw = y0 - fracdeg;
  if (Diag) std::printf("unyawStill yaw=%g fracdeg=%g actyaw=%g\n", y0, fracdeg, actyaw);
  turnStillBearings(restill, actyaw);
  // A failure here is only reported, and the new still is returned anyway.
  rc = updateStillExif(restill);
  if (rc != 0 && Diag) std::printf("unyawStill updateStillExif rc=%d\n", rc);
  *out = restill;
  *yaw = fracdeg;
  return 0;
}

// A NaN as 0.
static double knownOrZero(double v) {
  return std::isnan(v) ? 0 : v;
}

int updateStillDataFromStance(Still *still, const stance *view) {
  if (!still || !view) return -2;
  // This is judged before the NaNs are counted as 0 below.
  int unknown = std::isnan(still->bear) || std::isnan(still->tilt) || std::isnan(still->roll);
  if (Diag) std::printf(": updateSDFS tilt/horz=%g stancePitch=%g\n", still->tilt, view->pitch);
  // For example, bear 350 with stance yaw 20 gives 370, brought back to 10; tilt 80 with pitch 20
  // clamps to 90.
  still->initbear = normaliseBearing(view->yaw + knownOrZero(still->bear));
  still->inittilt = std::clamp(knownOrZero(still->tilt) + view->pitch, -90.0, 90.0);
  still->initroll = std::clamp(knownOrZero(still->roll) + view->roll, -180.0, 180.0);
  still->initpower = std::isnan(view->power) ? 0 : std::clamp(view->power, -2.0, 2.0);
  return unknown;
}

int sizeStill(Still *still, uint32_t X, uint32_t Y, Still **out, std::atomic<double> *progress) {
  if (out) *out = nullptr;
  if (!still || !out || !still->image || !still->image->pels) return -3;
  if (X == still->image->x && Y == still->image->y) {
    *out = holdStill(still);
    return 0;
  }
  Image *image = presizeImage(still->image, X, Y, progress);
  if (!image) return -3;
  Still *sized = nullptr;
  // image is freed inside makeStillFromImage on failure, and every failure reads as -3.
  if (makeStillFromImage(still, image, "sizeStill", &sized) != 0) return -3;
  *out = sized;
  return 0;
}
