#include "engine/camera.h"

#include <algorithm>
#include <cmath>

namespace eng {

void Camera2D::setScreenSize(float width, float height) {
  _width = std::isfinite(width) ? std::max(width, 1.0f) : 1.0f;
  _height = std::isfinite(height) ? std::max(height, 1.0f) : 1.0f;
}

void Camera2D::setShortSideUnits(float units) {
  if (std::isfinite(units) && units > 0.0f) _shortSideUnits = units;
}

float Camera2D::pixelsPerUnit() const { return std::min(_width, _height) / _shortSideUnits; }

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
