#pragma once
// A labelled slider over a range of values.
#include <functional>
#include <string>

#include "ui/control.h"

namespace ui {

class Slider : public Control {
 public:
  Slider() = default;
  Slider(std::string label, float min, float max, float value, std::function<void(float)> onChanged);
  float Measure(const UIContext& ctx, float width) override;
  void Draw(eng::DrawList& list, const UIContext& ctx, int layer, float alpha) override;
  bool PointerDown(const UIContext& ctx, eng::Vec2 p) override;
  void PointerMove(const UIContext& ctx, eng::Vec2 p) override;
  void PointerUp(const UIContext& ctx, eng::Vec2 p, bool canceled) override;

  float value() const { return _value; }
  // Clamped to [min, max] and snapped to step; does not call onChanged.
  void setValue(float v);

  std::string label;
  float min = 0.0f;
  float max = 1.0f;
  float step = 0.0f;  // 0: continuous
  // Shown at the right of the label; by default the value with up to two decimals.
  std::function<std::string(float)> format;
  std::function<void(float)> onChanged;

 private:
  void SetFromX(const UIContext& ctx, float x);
  eng::Rect TrackRect(const UIContext& ctx) const;
  float _value = 0.0f;
};

}  // namespace ui
