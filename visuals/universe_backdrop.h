#pragma once
// The sky behind the universe: the pale page of the light theme with depth in it, two faint
// washes of cool colour and a field of pale stars, a few of them twinkling. Drawn in window pixels
// behind everything, from a hash of the window's cells, so it costs no memory and looks the same
// on every run.
#include "core/behavior.h"
#include <vector>

#include "engine/draw_list.h"
#include "engine/sprite_art_ahead.h"

class UniverseBackdrop : public Behavior {
 public:
  // Cell size in pixels at a dp scale of 1; about one star in two cells.
  static constexpr float kCellPx = 52.0f;

  // Stars drawn in the last frame (for tests and the benchmarks).
  int starsDrawn() const { return _stars; }

  // The art of the two washes in a window of these pixels: the largest the home's first frame draws.
  static std::vector<eng::SpriteArtKey> WashArt(int width, int height);

  void Draw(eng::DrawList& list) override;

 private:
  int _stars = 0;
};
