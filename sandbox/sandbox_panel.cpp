#include "sandbox/sandbox_panel.h"
#include "ui/slider.h"
#include "ui/switch.h"

#include <algorithm>

namespace {
eng::Color Fade(eng::Color c, float alpha) { return c.withAlpha(c.a * alpha); }
constexpr float kPaddingDp = 8.0f;
constexpr float kTitleDp = 36.0f;
constexpr float kLabelInsetDp = 10.0f;
constexpr float kMaxWidthDp = 560.0f;
// Largest part of a wide screen's width a sheet takes.
constexpr float kWideShare = 0.46f;
}  // namespace

SandboxPanel::Row& SandboxPanel::AddRow(std::vector<ui::ControlPtr> controls, float heightDp, std::vector<float> weights) {
  rows.push_back({std::move(controls), heightDp, std::move(weights)});
  return rows.back();
}

void SandboxPanel::Layout(const ui::UIContext& ctx) {
  float h = kPaddingDp * 2 + (title.empty() ? 0.0f : kTitleDp);
  for (const Row& r : rows) h += r.heightDp;
  _heightDp = h;
  // On a wide screen the sheet rests at the right edge, where the right thumb is, and leaves the
  // middle of the universe (where bodies usually are) in view; on a tall one it spans the bottom.
  const bool wide = ctx.screenWidth > ctx.screenHeight;
  const float width = wide ? std::min(ctx.screenWidth * kWideShare, ctx.px(kMaxWidthDp))
                           : std::min(ctx.screenWidth, ctx.px(kMaxWidthDp));
  const float height = ctx.px(h);
  // Slides: fully below the screen edge when hidden, resting on it when shown.
  const float y = ctx.screenHeight - height * _appear;
  const float x = wide ? ctx.screenWidth - width : (ctx.screenWidth - width) * 0.5f;
  _sheet = {x, y, width, height};
  float top = y + ctx.px(kPaddingDp) + (title.empty() ? 0.0f : ctx.px(kTitleDp));
  const float inset = ctx.px(kPaddingDp);
  for (Row& r : rows) {
    const float rowH = ctx.px(r.heightDp);
    float total = 0.0f;
    for (size_t i = 0; i < r.controls.size(); ++i) total += i < r.weights.size() ? r.weights[i] : 1.0f;
    float x = _sheet.x + inset;
    const float avail = width - 2 * inset;
    for (size_t i = 0; i < r.controls.size(); ++i) {
      const float w = avail * (i < r.weights.size() ? r.weights[i] : 1.0f) / std::max(total, 0.001f);
      // A labelled switch or slider lines its text up with the panel's title, not with the chips' edge.
      const bool labelled = dynamic_cast<ui::Switch*>(r.controls[i].get()) || dynamic_cast<ui::Slider*>(r.controls[i].get());
      const float pad = labelled ? ctx.px(kLabelInsetDp) : 0.0f;
      r.controls[i]->Arrange(ctx, {x + pad, top, w - 2 * pad, rowH});
      x += w;
    }
    top += rowH;
  }
}

void SandboxPanel::Draw(eng::DrawList& list, const ui::UIContext& ctx, int layer) {
  if (_phase == Phase::Hidden) return;
  // The sheet's bottom corners go past the screen edge, so only its top corners show rounded.
  eng::Rect card = _sheet;
  card.height += ctx.px(16);
  list.AddRect(card, ctx.px(16), ui::colors::kSurface, layer, ctx.px(8));
  // The grip at the top says "a sheet"; where a control of the sheet's own rises into the middle of
  // its top edge (the toolbar's round add button), it would peek out from under that control.
  const eng::Rect grip{_sheet.center().x - ctx.px(16), _sheet.y + ctx.px(6), ctx.px(32), ctx.px(4)};
  bool gripCovered = false;
  for (const Row& r : rows)
    for (const auto& c : r.controls) {
      const eng::Rect near{c->rect().x - ctx.px(6), c->rect().y - ctx.px(6), c->rect().width + ctx.px(12),
                           c->rect().height + ctx.px(12)};
      if (c->visible && eng::Rect::Intersect(near, grip).width > 0.0f && eng::Rect::Intersect(near, grip).height > 0.0f)
        gripCovered = true;
    }
  if (!gripCovered) list.AddRect(grip, ctx.px(2), ui::colors::kDivider, layer);
  if (!title.empty()) {
    eng::TextStyle s;
    s.size = ctx.px(14);
    s.font = eng::Font::Medium;
    s.color = ui::colors::kTextSecondary;
    s.valign = eng::TextVAlign::Middle;
    s.layer = layer;
    list.AddText(title, {_sheet.x + ctx.px(24), _sheet.y + ctx.px(kPaddingDp + kTitleDp * 0.5f + 4)}, s);
  }
  for (Row& r : rows)
    for (auto& c : r.controls)
      if (c->visible) c->Draw(list, ctx, layer, 1.0f);
}

bool SandboxPanel::HitTest(const ui::UIContext&, eng::Vec2 p) const {
  return _phase != Phase::Hidden && _sheet.Contains(p);
}

void SandboxPanel::Controls(std::vector<ui::Control*>& out) {
  for (Row& r : rows)
    for (auto& c : r.controls) out.push_back(c.get());
}

float ColorSwatch::Measure(const ui::UIContext& ctx, float) { return ctx.px(48); }

void ColorSwatch::Draw(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha) {
  const eng::Vec2 c = _rect.center();
  const float r = std::min(std::min(_rect.width, _rect.height) * 0.5f - ctx.px(3), ctx.px(18));
  if (selected) list.AddCircle(c, r + ctx.px(3), Fade(ui::colors::kAccent, alpha), layer);
  list.AddCircle(c, selected ? r - ctx.px(1) : r, Fade(color.withAlpha(1.0f), alpha), layer, _pressed ? ctx.px(4) : ctx.px(1));
  if (selected) list.AddIcon("check", c, ctx.px(18), Fade(eng::Color::White(), alpha), layer);
}

float ChoiceChip::Measure(const ui::UIContext& ctx, float) { return ctx.px(48); }

void ChoiceChip::Draw(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha) {
  // A pill big enough for a thumb: all but a sliver of its 48 dp row.
  const float h = std::min(_rect.height - ctx.px(6), ctx.px(42));
  const eng::Rect pill{_rect.x + ctx.px(3), _rect.center().y - h * 0.5f, _rect.width - ctx.px(6), h};
  if (selected) {
    list.AddRect(pill, h * 0.5f, Fade(ui::colors::kAccent, alpha), layer);
  } else {
    list.AddRect(pill, h * 0.5f, Fade(eng::Color{0, 0, 0, 0.04f}, alpha), layer);
    list.AddRect(pill, h * 0.5f, Fade(ui::colors::kDivider, alpha), layer, 0.0f, ctx.px(1));
  }
  if (_pressed) list.AddRect(pill, h * 0.5f, Fade(ui::colors::kPressed, alpha), layer);
  const eng::Color fg = selected ? eng::Color::White() : ui::colors::kTextPrimary;
  eng::TextStyle s;
  s.size = ctx.px(13);
  s.font = eng::Font::Medium;
  s.color = Fade(interactable ? fg : ui::colors::kTextDisabled, alpha);
  s.align = eng::TextAlign::Center;
  s.valign = eng::TextVAlign::Middle;
  s.layer = layer;
  if (!icon.empty() && text.empty()) {
    list.AddIcon(icon, pill.center(), ctx.px(20), s.color, layer);
  } else if (!icon.empty()) {
    list.AddIcon(icon, {pill.x + ctx.px(18), pill.center().y}, ctx.px(18), s.color, layer);
    list.AddText(text, {pill.center().x + ctx.px(9), pill.center().y}, s);
  } else {
    list.AddText(text, pill.center(), s);
  }
}
