#pragma once
// What a tap sets off: text buttons, round icon buttons and the rows of a list.
#include <functional>
#include <string>

#include "ui/control.h"
#include "ui/label.h"
#include "ui/rich_text.h"
#include "ui/theme.h"

namespace ui {

class Button : public Control {
 public:
  enum class Style { Flat, Raised };
  Button() = default;
  Button(std::string text, std::function<void()> onClick, Style style = Style::Flat);

  float Measure(const UIContext& ctx, float width) override;
  void Draw(eng::DrawList& list, const UIContext& ctx, int layer, float alpha) override;
  // Width the button wants for its text (pixels), at least 64 dp.
  float PreferredWidth(const UIContext& ctx) const;

  std::string text;  // shown upper case
  std::string icon;  // optional Material icon before the text
  Style style = Style::Flat;
  eng::Color color = colors::kAccent;  // text of a flat button, fill of a raised one
  std::function<void()> onClick;

 protected:
  void OnClick() override;

 private:
  // The label as shown (tags removed, upper case), its tag colour and its fitted form, kept until
  // the text, size or width changes: buttons are laid out and drawn every frame.
  struct Label {
    std::string text;
    float size = -1.0f;
    float maxWidth = -1.0f;
    std::string plain;
    bool tagged = false;
    eng::Color tag;
    float plainWidth = 0.0f;
    std::string fitted;
    float fittedWidth = 0.0f;
  };
  const Label& LabelFor(float size, float maxWidth) const;
  mutable Label _label;
};

class IconButton : public Control {
 public:
  // A press held this long shows the tooltip instead of clicking.
  static constexpr double kTooltipSeconds = 0.5;
  enum class LabelPlace { Below, Inside };

  IconButton() = default;
  IconButton(std::string icon, std::function<void()> onClick);
  float Measure(const UIContext& ctx, float width) override;
  void Draw(eng::DrawList& list, const UIContext& ctx, int layer, float alpha) override;
  bool PointerDown(const UIContext& ctx, eng::Vec2 p) override;
  void PointerUp(const UIContext& ctx, eng::Vec2 p, bool canceled) override;

  std::string icon;
  eng::Color color = colors::kTextSecondary;
  eng::Color background{0, 0, 0, 0};  // a filled circle when not transparent (a round action button)
  float elevationDp = 0.0f;
  std::function<void()> onClick;
  // A word that names the button, always shown: under the button, or inside its area below the
  // icon (a toolbar's cell). Empty: none.
  std::string label;
  LabelPlace labelPlace = LabelPlace::Below;
  // Said in a small dark box while the button is held; a hold that shows it does not click.
  std::string tooltip;
  bool tooltipShown() const { return _tooltipShown; }

 protected:
  void OnClick() override;

 private:
  double _downAt = 0.0;
  bool _tooltipShown = false;
};

// One row of a list: a 24 dp icon and a text inset 72 dp, 48 dp tall (more when the text wraps).
class ListItem : public Control {
 public:
  // Draws a small picture in the icon's square (`box`, pixels) for rows that show a thing rather
  // than an action.
  using Picture = std::function<void(eng::DrawList& list, const eng::Rect& box, int layer, float alpha)>;

  ListItem() = default;
  ListItem(std::string text, std::string icon, std::function<void()> onClick);
  float Measure(const UIContext& ctx, float width) override;
  void Draw(eng::DrawList& list, const UIContext& ctx, int layer, float alpha) override;

  std::string text;
  std::string icon;
  Picture picture;  // drawn instead of the icon when set
  bool selected = false;
  std::function<void()> onClick;

 protected:
  void OnClick() override;

 private:
  bool hasLeading() const { return !icon.empty() || picture != nullptr; }
  RichLayoutCache _layout;
};

}  // namespace ui
