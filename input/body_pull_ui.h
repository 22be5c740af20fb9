#pragma once
// The slingshot's pull indicator on a body.
#include "core/behavior.h"
#include "engine/math.h"

class BodyPullUI : public Behavior {
 public:
  eng::Color color() const { return _color; }
  void setColor(eng::Color c) { _color = c; }

 private:
  eng::Color _color{1, 1, 1, 1};
};
