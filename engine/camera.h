#pragma once
// The orthographic view of the universe: the short side of the window always spans the same number of
// world units, so levels look the same in portrait and landscape and at any resolution.
//
// Screen coordinates are window pixels, origin at the top left, y down; world y points up.
#include "engine/math.h"

namespace eng {

class Camera2D {
 public:
  static constexpr float kDefaultShortSideUnits = 10.0f;

  Camera2D() = default;
  Camera2D(float screenWidth, float screenHeight) { setScreenSize(screenWidth, screenHeight); }

  // Sizes below one pixel count as one pixel, so conversions never divide by zero.
  void setScreenSize(float width, float height);
  float screenWidth() const { return _width; }
  float screenHeight() const { return _height; }
  bool portrait() const { return _width <= _height; }

  // World units across the short side of the window; non-positive or non-finite values are ignored.
  float shortSideUnits() const { return _shortSideUnits; }
  void setShortSideUnits(float units);

  // A rectangle of half size `halfExtent` about the centre that the view keeps whole, at least
  // `marginShare` of the window's short side inside each edge, whatever the window's shape: the
  // view zooms out for it (never in). A zero or negative half size, or a non-finite one, asks
  // nothing on that axis; (0, 0) lets the short side alone set the scale again.
  void setKeepInView(Vec2 halfExtent, float marginShare = 0.0f);
  Vec2 keepInView() const { return _keep; }
  float keepInViewMargin() const { return _keepMargin; }

  // The world point at the middle of the window.
  Vec2 center() const { return _center; }
  void setCenter(Vec2 center) { _center = center; }

  float pixelsPerUnit() const { return _ppu; }
  float worldWidth() const { return _width / pixelsPerUnit(); }
  float worldHeight() const { return _height / pixelsPerUnit(); }
  // Corners of the visible world: bottom-left and top-right.
  Vec2 visibleWorldMin() const;
  Vec2 visibleWorldMax() const;

  Vec2 WorldToScreen(Vec2 world) const;
  Vec2 ScreenToWorld(Vec2 screen) const;
  // The same for points with a depth; z passes through unchanged.
  Vec3 WorldToScreenPoint(Vec3 world) const { return Vec3(WorldToScreen(world.xy()), world.z); }
  Vec3 ScreenToWorldPoint(Vec3 screen) const { return Vec3(ScreenToWorld(screen.xy()), screen.z); }

 private:
  float _width = 540.0f;
  float _height = 960.0f;
  float _shortSideUnits = kDefaultShortSideUnits;
  Vec2 _center;
  Vec2 _keep;
  float _keepMargin = 0.0f;
  // Derived from the settings above whenever one changes: conversions run for every point drawn.
  float _ppu = 54.0f;
  void UpdateScale();
};

}  // namespace eng
