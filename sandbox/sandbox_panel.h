#pragma once
// The sandbox's panels: sheets that slide up from the bottom edge, one row of controls above the
// other, so every control sits within the reach of a thumb and the universe stays visible above.
// Plus the two small controls the panels need beside the kit's: palette swatches and choice chips.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/control.h"
#include "ui/label.h"
#include "ui/ui_context.h"
#include "ui/view.h"

class SandboxPanel : public ui::View {
 public:
  struct Row {
    std::vector<ui::ControlPtr> controls;
    float heightDp = 56.0f;
    // Relative widths of the controls; empty: equal shares.
    std::vector<float> weights;
  };

  SandboxPanel() { destroyOnHide = false; }
  Kind kind() const override { return Kind::Panel; }
  void Layout(const ui::UIContext& ctx) override;
  void Draw(eng::DrawList& list, const ui::UIContext& ctx, int layer) override;
  bool HitTest(const ui::UIContext& ctx, eng::Vec2 p) const override;
  float bottomSheetTop() const override { return phase() == Phase::Hidden ? -1.0f : _sheet.y; }
  void Controls(std::vector<ui::Control*>& out) override;

  // Rows are laid out top to bottom; the last row sits at the bottom edge.
  Row& AddRow(std::vector<ui::ControlPtr> controls, float heightDp = 56.0f, std::vector<float> weights = {});

  std::string name;  // for logs and tests
  // A short heading above the rows; empty for none.
  std::string title;
  std::vector<Row> rows;
  const eng::Rect& sheet() const { return _sheet; }
  // The sheet's height in dp, as last laid out.
  float heightDp() const { return _heightDp; }

 private:
  eng::Rect _sheet;
  float _heightDp = 0.0f;
};

using SandboxPanelPtr = std::shared_ptr<SandboxPanel>;

// A round palette colour; the selected one carries a ring and a check.
class ColorSwatch : public ui::Control {
 public:
  ColorSwatch(eng::Color color, std::function<void()> onClick) : color(color), onClick(std::move(onClick)) {}
  float Measure(const ui::UIContext& ctx, float width) override;
  void Draw(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha) override;
  eng::Rect HitRect(const ui::UIContext&) const override { return _rect; }

  eng::Color color;
  bool selected = false;
  std::function<void()> onClick;

 protected:
  void OnClick() override {
    if (onClick) onClick();
  }
};

// One option of a group (body type, speed): an outlined pill, filled with the accent when selected.
class ChoiceChip : public ui::Control {
 public:
  ChoiceChip(std::string text, std::string icon, std::function<void()> onClick)
      : text(std::move(text)), icon(std::move(icon)), onClick(std::move(onClick)) {}
  float Measure(const ui::UIContext& ctx, float width) override;
  void Draw(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha) override;
  eng::Rect HitRect(const ui::UIContext&) const override { return _rect; }

  std::string text;
  std::string icon;
  bool selected = false;
  std::function<void()> onClick;

 protected:
  void OnClick() override {
    if (onClick) onClick();
  }
};

// A caption over a row: small secondary text, for a panel value read out ("Mass 2.5").
class Caption : public ui::Label {
 public:
  explicit Caption(std::string text) : ui::Label(std::move(text), ui::dp::kCaptionText) {}
};
