/*
 * Builds the renderer's arc sine and arc tangent tables, in degrees, once per process on the first
 * call to getFastTables, and exposes their lookups as asinDegFast and atan2DegFast.
 */
#include "view/RenderTables.h"

#include "view/Render.h"

namespace render {

namespace {

FastTables fastTables;

bool fillFastTables() {
  for (int i = 0; i <= ASIN_STEPS; i++)
    fastTables.asinv[i] =
        static_cast<float>(std::asin(static_cast<double>(i) / ASIN_STEPS) * DEG_PER_RAD);
  fastTables.asinv[ASIN_STEPS + 1] = 90;
  for (int i = 0; i <= ATAN_STEPS; i++)
    fastTables.atanv[i] =
        static_cast<float>(std::atan(static_cast<float>(i) / ATAN_STEPS) * DEG_PER_RAD);
  fastTables.atanv[ATAN_STEPS + 1] = 45;
  return true;
}

} // namespace

const FastTables &getFastTables() {
  // A function-local static is initialised exactly once, even when several slice threads call at
  // once; the others block until fillFastTables returns.
  static const bool filled = fillFastTables();
  (void)filled;
  return fastTables;
}

} // namespace render

float asinDegFast(float x) {
  return render::lookAsin(render::getFastTables(), x);
}

float atan2DegFast(float y, float x) {
  return render::lookAtan2(render::getFastTables(), y, x);
}
