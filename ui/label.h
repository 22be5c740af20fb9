/*
 * A control that holds one rich text with its look and turns down each press, since PointerDown
 * returns false without reading its arguments.
 */
#pragma once
// A paragraph of rich text.
#include <string>

#include "ui/control.h"
#include "ui/rich_text.h"
#include "ui/theme.h"

namespace ui {

// A rich text paragraph.
class Label : public Control {
 public:
  Label() = default;
  Label(std::string text, float sizeDp = dp::kBodyText, eng::Font font = eng::Font::Regular,
        eng::Color color = colors::kTextSecondary);
  float Measure(const UIContext& ctx, float width) override;
  void Draw(eng::DrawList& list, const UIContext& ctx, int layer, float alpha) override;
  bool PointerDown(const UIContext&, eng::Vec2) override { return false; }

  std::string text;
  float sizeDp = dp::kBodyText;
  eng::Font font = eng::Font::Regular;
  eng::Color color = colors::kTextSecondary;
  eng::TextAlign align = eng::TextAlign::Left;

 private:
  RichLayout _layout;
  // No box is -1 wide, so these starting values describe no real layout.
  float _layoutWidth = -1.0f;
  float _layoutDp = 0.0f;
  std::string _layoutText;
};

}  // namespace ui
