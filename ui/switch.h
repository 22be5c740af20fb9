/*
 * Keeps an on/off value with its label and a change callback; it declares no pointer handlers of
 * its own and overrides only OnClick, so following a press is left to Control.
 */
#pragma once
// A labelled on/off switch.
#include <functional>
#include <string>

#include "ui/control.h"

namespace ui {

class Switch : public Control {
 public:
  Switch() = default;
  Switch(std::string label, bool value, std::function<void(bool)> onChanged);
  float Measure(const UIContext& ctx, float width) override;
  void Draw(eng::DrawList& list, const UIContext& ctx, int layer, float alpha) override;

  bool value() const { return _value; }
  // Sets the value without calling onChanged.
  void setValue(bool v) { _value = v; }

  std::string label;
  std::function<void(bool)> onChanged;

 protected:
  void OnClick() override;

 private:
  bool _value = false;
};

}  // namespace ui
