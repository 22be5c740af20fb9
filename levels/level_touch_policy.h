#pragma once
// Touches outside the sandbox (home, a level, an exhibit): every touch on the universe makes a
// planet from the launch template under the finger. It is selected while the finger holds it, so
// its preview shows, and its launch is recorded for the bodies' clock.
#include "core/behavior.h"
#include "input/touch_policy.h"

class LevelTouchPolicy : public Behavior, public TouchPolicy {
 public:
  Action TouchBegan(Body* touched, eng::Vec2 world) override;
  void HoldBegan(Body& body) override;
  bool HoldEnded(Body& body) override;
};
