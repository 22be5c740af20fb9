#pragma once
// While a created body is held still, it swells to four times its radius (sixteen times its mass) and
// shrinks back, once per period, when the universe allows it.
#include "core/behavior.h"
#include "engine/math.h"

class UserInputFSM;

class UserInputHoldToChangeSize : public Behavior {
 public:
  // The pointer counts as still while it stays this close (world units) to where the stillness began.
  static constexpr float kStillDistance = 0.15f;

  UserInputFSM* userInputFSM = nullptr;
  eng::Vec3 lastHeldPosition;
  float timeHeld = 0.0f;
  float duration = 0.0f;
  float initialBodyRadius = 0.0f;
  float initialBodyMass = 0.0f;

  void Reset();
  void ResetTimer();
  void UpdateSize();
};
