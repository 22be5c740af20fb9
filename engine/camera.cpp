/*
 * Converts between world units, with y up, and screen pixels, with y down from the top. The
 * setters replace unusable input and then call UpdateScale, which fits one scale for both axes to
 * the screen size, the short-side units and the area to keep in view.
 */
#include "engine/camera.h"

#include <algorithm>
#include <cmath>

namespace eng {

void Camera2D::setScreenSize(float width, float height) {
  _width = std::isfinite(width) ? std::max(width, 1.0f) : 1.0f;
  _height = std::isfinite(height) ? std::max(height, 1.0f) : 1.0f;
  UpdateScale();
}

void Camera2D::setShortSideUnits(float units) {
  if (std::isfinite(units) && units > 0.0f) _shortSideUnits = units;
  UpdateScale();
}

void Camera2D::setKeepInView(Vec2 halfExtent, float marginShare) {
  // An extent of 0 means no limit on that axis.
  auto axis = [](float h) { return std::isfinite(h) && h > 0.0f ? h : 0.0f; };
  _keep = {axis(halfExtent.x), axis(halfExtent.y)};
  // Margins of half the short side or more would leave no room at all.
  _keepMargin = std::isfinite(marginShare) ? std::clamp(marginShare, 0.0f, 0.45f) : 0.0f;
  UpdateScale();
}

void Camera2D::UpdateScale() {
  const float shortSide = std::min(_width, _height);
  float ppu = shortSide / _shortSideUnits;
  const float margin = 2.0f * _keepMargin * shortSide;
  // The limits can only lower the scale, that is, zoom out. On 1000 x 2000 pixels with 10
  // short-side units it starts at 100; a half extent of 8 in x with margin 0.1 lowers it to (1000
  // - 200) / 16 = 50.
  if (_keep.x > 0.0f) ppu = std::min(ppu, (_width - margin) / (2.0f * _keep.x));
  if (_keep.y > 0.0f) ppu = std::min(ppu, (_height - margin) / (2.0f * _keep.y));
  _ppu = ppu;
}

Vec2 Camera2D::visibleWorldMin() const { return {_center.x - worldWidth() * 0.5f, _center.y - worldHeight() * 0.5f}; }

Vec2 Camera2D::visibleWorldMax() const { return {_center.x + worldWidth() * 0.5f, _center.y + worldHeight() * 0.5f}; }

Vec2 Camera2D::WorldToScreen(Vec2 world) const {
  float ppu = pixelsPerUnit();
  return {_width * 0.5f + (world.x - _center.x) * ppu, _height * 0.5f - (world.y - _center.y) * ppu};
}

Vec2 Camera2D::ScreenToWorld(Vec2 screen) const {
  float ppu = pixelsPerUnit();
  return {_center.x + (screen.x - _width * 0.5f) / ppu, _center.y - (screen.y - _height * 0.5f) / ppu};
}

}  // namespace eng
