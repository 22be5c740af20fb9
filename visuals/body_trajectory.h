#pragma once
// The dotted path a body is predicted to take while it is aimed or selected.
#include "core/behavior.h"
#include "engine/math.h"

class BodyTrajectory : public Behavior {
 public:
  bool visible() const { return _visible; }
  void setVisible(bool value) { _visible = value; }
  eng::Color color() const { return _color; }
  void setColor(eng::Color c) { _color = c; }

 private:
  bool _visible = false;
  eng::Color _color{1, 1, 1, 1};
};
