/*
 * Makes each touch create a planet, and selects that body for as long as it is held.
 */
#include "levels/level_touch_policy.h"

#include "simulation/body.h"

TouchPolicy::Action LevelTouchPolicy::TouchBegan(Body*, eng::Vec2) { return Action::Create; }

void LevelTouchPolicy::HoldBegan(Body& body) { body.setSelected(true); }

bool LevelTouchPolicy::HoldEnded(Body& body) {
  body.setSelected(false);
  return true;
}
