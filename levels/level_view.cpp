#include "levels/level_view.h"

#include <algorithm>
#include <cmath>

#include "simulation/body.h"
#include "simulation/universe.h"
#include "simulation/universe_boundary.h"

eng::Vec2 LevelView::Extent(const Universe& universe) {
  eng::Vec2 half;
  // The default boundary is the far edge of a universe with none of its own: nobody sees it.
  if (const UniverseBoundary* b = universe.boundary; b && b->radius() > 0.0f && b->radius() < b->defaultRadius)
    half = {b->radius(), b->radius()};
  for (const Body* body : universe.bodies()) {
    // The bodies of the level before are still fading out of the list.
    if (!body->active() || body->vanishing()) continue;
    const eng::Vec2 p = body->position();
    const float r = std::max(body->radius(), 0.0f) + kBodyPad;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(r)) continue;
    half.x = std::max(half.x, std::fabs(p.x) + r);
    half.y = std::max(half.y, std::fabs(p.y) + r);
  }
  return {std::min(half.x, kMaxHalfExtent), std::min(half.y, kMaxHalfExtent)};
}

void LevelView::Apply(eng::Camera2D& camera, const Universe& universe) {
  camera.setKeepInView(Extent(universe), kMarginShare);
}
