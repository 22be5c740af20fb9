#pragma once
// How much of the world a level keeps on screen. Levels are laid out for the default view (the short
// side of the window spans ten world units); one whose boundary or bodies reach further makes the
// view zoom out until they fit, in portrait, landscape and any other window shape.
#include "engine/camera.h"
#include "engine/math.h"

class Universe;

struct LevelView {
  // Room kept between the screen's edges and what the view must show, as a share of the short side:
  // the boundary's line stays clear of the edge and of the round buttons in the corners.
  static constexpr float kMarginShare = 0.04f;
  // Room round each body for its soft edge and its number.
  static constexpr float kBodyPad = 0.25f;
  // The view never zooms out beyond this half size (twice the default view): a boundary larger than
  // that is a sandbox creation's wide universe, whose edge the player is not meant to see at once.
  static constexpr float kMaxHalfExtent = 10.0f;

  // The half size, about the world origin, of the rectangle that holds the universe's own boundary
  // (one smaller than the default boundary) and every body in play in it.
  static eng::Vec2 Extent(const Universe& universe);
  // Sets the camera to keep that rectangle in view; the view follows the window from then on.
  static void Apply(eng::Camera2D& camera, const Universe& universe);
};
