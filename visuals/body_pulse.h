#pragma once
// The gravity rings a pulling body sends out.
#include "core/behavior.h"

class BodyPulse : public Behavior {
 public:
  // A new body starts its pulse cycle from the beginning.
  void Reset() { _elapsed = 0.0f; }
  // Removes the rings already sent out.
  void Clear() { _rings = 0; }
  int rings() const { return _rings; }

 private:
  float _elapsed = 0.0f;
  int _rings = 0;
};
