#pragma once
// The win, made to feel like one: the moment every goal is met, a chord, a burst of confetti from
// each black hole and two poppers from the bottom corners, in the level's palette; when the player
// taps NEXT, confetti rains while the end dialog is prepared, so the wait before it is never still.
// Nothing here changes the level's flow: it watches the screen's state and decorates it.
#include "core/behavior.h"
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

  void LateUpdate() override;

 private:
  void Celebrate();
  void Rain();
  NavigationState _last = NavigationState::Start;
  int _celebrations = 0;
  int _rains = 0;
};
