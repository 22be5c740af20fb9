#pragma once
// Where a planet went when it left the window: a badge at the window's edge, in the planet's
// colour, with an arrow pointing at it; smaller the further it is. When such a planet is lost
// (past the edge of the universe, or swallowed out of sight) its badge greys, shows a cross and
// fades, so a loss is never silent.
#include <array>
#include <functional>
#include <vector>

#include "core/behavior.h"
#include "engine/draw_list.h"
#include "engine/math.h"
#include "engine/scene.h"

class Universe;
class Body;

class OffscreenMarkers : public Behavior {
 public:
  // Seconds a lost planet's badge stays.
  static constexpr float kLostSeconds = 1.1f;
  // Distance of the badges' centres from the window's edge, dp (the UI's, see PixelsPerDp).
  static constexpr float kInsetDp = 30.0f;
  // More badges than this would crowd the edges (a sandbox's swarm): the nearest planets get them.
  static constexpr int kMaxMarkers = 8;
  // A full badge's radius, dp (it breathes a little larger).
  static constexpr float kBadgeDp = 18.0f;

  struct Marker {
    eng::Ref<Body> body;
    eng::Vec2 at;        // window pixels
    float angle = 0.0f;  // radians, counter-clockwise on screen, from the badge towards the planet
    eng::Color color;
    float distance = 0.0f;  // world units from the window's edge
  };
  struct Lost {
    eng::Vec2 at;
    float angle = 0.0f;
    eng::Color color;
    float since = -100.0f;  // real time
  };

  Universe* universe = nullptr;
  // The controls drawn over the universe (window pixels), asked only while a badge shows: a badge
  // that would sit under one moves in from the edge, past it.
  std::function<void(std::vector<eng::Rect>& out)> keepClear;

  const std::vector<Marker>& markers() const { return _markers; }
  // Badges of planets lost while marked, still fading (at most one per slot, the oldest replaced).
  int lostShown() const;

  void Awake() override;
  void LateUpdate() override;
  void Draw(eng::DrawList& list) override;

 private:
  float PixelsPerDp() const;
  std::vector<Marker> _markers;
  std::vector<Marker> _previous;
  std::vector<eng::Rect> _clear;
  std::array<Lost, 12> _lost{};
  int _nextLost = 0;
};
