#pragma once
// The field display: lines that show the universe's gravity field.
#include "core/behavior.h"

class FieldVisualization : public Behavior {
 public:
  bool visible() const { return _visible; }
  void setVisible(bool value) { _visible = value; }

 private:
  bool _visible = false;
};
