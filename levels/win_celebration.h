#pragma once
// The win, made to feel like one: the moment every goal is met, a chord, a burst of confetti from
// each black hole and two poppers from the bottom corners, in the level's palette; when the player
// taps NEXT, confetti rains while the end dialog is prepared, so the wait before it is never still.
// Nothing here changes the level's flow: it watches the screen's state and decorates it.
#include <array>

#include "core/behavior.h"
#include "engine/math.h"
#include "levels/navigation_fsm.h"

class NavigationFSM;
class Universe;
class VisualEffects;

class WinCelebration : public Behavior {
 public:
  NavigationFSM* navigation = nullptr;
  Universe* universe = nullptr;
  VisualEffects* effects = nullptr;

  // Celebrations of a completed level, and rains after NEXT, since the start (for tests).
  int celebrations() const { return _celebrations; }
  int rains() const { return _rains; }

  void Start() override;
  void LateUpdate() override;

 private:
  void Celebrate();
  void Rain();
  // Bright colours of the level palette, read once: a win allocates nothing.
  std::array<eng::Color, 6> _colors{};
  NavigationState _last = NavigationState::Start;
  int _celebrations = 0;
  int _rains = 0;
};
