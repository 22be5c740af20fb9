// Controls: buttons, list items, switches, sliders, text fields, tabs and labels.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/input.h"
#include "engine/log.h"
#include "engine/text.h"
#include "ui/buttons.h"
#include "ui/control.h"
#include "ui/fling.h"
#include "ui/label.h"
#include "ui/slider.h"
#include "ui/switch.h"
#include "ui/tab_view.h"
#include "ui/text_field.h"

namespace ui {
namespace {

// Multiplies the colour's own opacity by `alpha` instead of replacing it, so translucent colours
// keep their proportion while a view fades: 0.12 at half fade gives 0.06.
eng::Color Fade(eng::Color c, float alpha) { return c.withAlpha(c.a * alpha); }

std::string Upper(std::string_view s) {
  std::string out(s);
  // Changes ASCII letters alone. Bytes from 0x80 up belong to multi-byte UTF-8 characters and must
  // pass through untouched. The cast to unsigned char matters because std::toupper is undefined
  // for negative values other than EOF.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x80) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// One line of text vertically centred on `centerY`.
void Text1(eng::DrawList& list, std::string_view text, float x, float centerY, float size, eng::Font font,
           eng::Color color, eng::TextAlign align, int layer) {
  eng::TextStyle st;
  st.size = size;
  st.font = font;
  st.color = color;
  st.align = align;
  st.valign = eng::TextVAlign::Middle;
  st.layer = layer;
  // Floored to whole pixels, so text does not land on fractional positions while layouts move or
  // scroll.
  list.AddText(text, {std::floor(x), std::floor(centerY)}, st);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Control

void Control::Arrange(const UIContext&, const eng::Rect& rect) { _rect = rect; }

// Does not test the point: the caller has to hit-test first, as TabView::PointerDown does with
// rect(). Returning false lets the caller offer the press to another control.
bool Control::PointerDown(const UIContext&, eng::Vec2) {
  if (!visible || !interactable) return false;
  _pressed = true;
  return true;
}

// A click needs a press that began here, no cancel, a control that is still interactable, and a
// release inside HitRect. `_pressed` is cleared before OnClick runs, so a callback that sends
// another PointerUp here cannot click twice.
void Control::PointerUp(const UIContext& ctx, eng::Vec2 p, bool canceled) {
  const bool was = _pressed;
  _pressed = false;
  if (was && !canceled && interactable && HitRect(ctx).Contains(p)) OnClick();
}

// Widens a small control evenly on both sides to the touch target, without changing what is drawn.
// With a minimum of 48 pixels and a width of 20, x moves left by 14 and the width becomes 48.
// Neighbouring hit areas may therefore overlap.
eng::Rect Control::HitRect(const UIContext& ctx) const {
  const float min = ctx.px(dp::kTouchTarget);
  eng::Rect r = _rect;
  if (r.width < min) {
    r.x -= (min - r.width) * 0.5f;
    r.width = min;
  }
  if (r.height < min) {
    r.y -= (min - r.height) * 0.5f;
    r.height = min;
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// Label

Label::Label(std::string text_, float sizeDp_, eng::Font font_, eng::Color color_)
    : text(std::move(text_)), sizeDp(sizeDp_), font(font_), color(color_) {}

float Label::Measure(const UIContext& ctx, float width) {
  // The layout is kept until the width, the screen scale or the text differs from what it was
  // built with, so measuring and drawing in the same frame lay the text out once.
  if (width != _layoutWidth || ctx.dp != _layoutDp || text != _layoutText) {
    _layout = LayoutRichText(text, ctx.px(sizeDp), font, width);
    _layoutWidth = width;
    _layoutDp = ctx.dp;
    _layoutText = text;
  }
  return _layout.height;
}

void Label::Draw(eng::DrawList& list, const UIContext& ctx, int layer, float alpha) {
  if (!visible) return;
  // Brings `_layout` up to date for the arranged width, which can differ from the width last
  // passed to Measure. Without it the text could be drawn with stale line breaks.
  Measure(ctx, _rect.width);
  DrawRichText(list, _layout, {_rect.x, _rect.y}, _rect.width, ctx.px(sizeDp), font, color, align, layer, alpha);
}

// ---------------------------------------------------------------------------------------------
// Button

Button::Button(std::string text_, std::function<void()> onClick_, Style style_)
    : text(std::move(text_)), style(style_), onClick(std::move(onClick_)) {}

namespace {

// A button's label may carry a colour tag: the tag colours the label, the tags are not shown.
std::string ButtonLabel(const std::string& text, eng::Color* color) {
  // Joins the text of all spans and drops the tags. If several spans are coloured the last one
  // decides, since each overwrites `*color`; with no coloured span `*color` is left as it was, so
  // the caller keeps a separate `tagged` flag.
  std::string plain;
  for (const RichSpan& s : ParseRichText(text)) {
    if (s.colored && color) *color = s.color;
    plain += s.text;
  }
  return Upper(plain);
}

}  // namespace

// Caches the parsed, measured and shortened label between frames. A negative `maxWidth` asks for
// the full width alone and leaves `fitted` untouched. The result refers to the button's single
// cache entry, so a later call can change what it holds.
const Button::Label& Button::LabelFor(float size, float maxWidth) const {
  Label& l = _label;
  const bool textChanged = l.text != text || l.size != size;
  if (textChanged) {
    // A new size alone (the screen's scale settling) measures the same label again.
    if (l.text != text) {
      l.text = text;
      l.plain = ButtonLabel(text, &l.tag);
      // Reset before the scan, because the new text may have no tag while `tag` still holds the
      // colour of the old one.
      l.tagged = false;
      for (const RichSpan& s : ParseRichText(text))
        if (s.colored) l.tagged = true;
    }
    l.size = size;
    l.plainWidth = eng::MeasureText(l.plain, size, eng::Font::Medium).width;
    // Marks the fitted text as stale. If this call came from PreferredWidth, which passes no
    // limit, the next Draw sees `textChanged` as false and would otherwise keep showing the old
    // fitted label when its width is unchanged.
    l.maxWidth = -1.0f;
  }
  if (maxWidth >= 0.0f && (textChanged || l.maxWidth != maxWidth)) {
    l.maxWidth = maxWidth;
    if (l.plainWidth <= maxWidth) l.fitted.assign(l.plain);  // in its kept room
    else l.fitted = Ellipsize(l.plain, size, eng::Font::Medium, maxWidth);
    // Reuses the known width when nothing was cut off, which saves a second text measurement.
    l.fittedWidth = l.fitted == l.plain ? l.plainWidth : eng::MeasureText(l.fitted, size, eng::Font::Medium).width;
  }
  return l;
}

// Room for the full label plus 32 for the sides, 26 more for an icon, and never less than the
// minimum button width. At scale 1 a 70 wide label with an icon asks for 128, if the minimum is
// smaller.
float Button::PreferredWidth(const UIContext& ctx) const {
  float w = LabelFor(ctx.px(dp::kButtonText), -1.0f).plainWidth + ctx.px(32);
  if (!icon.empty()) w += ctx.px(26);
  return std::max(w, ctx.px(dp::kButtonMinWidth));
}

float Button::Measure(const UIContext& ctx, float) { return ctx.px(dp::kButtonHeight); }

void Button::Draw(eng::DrawList& list, const UIContext& ctx, int layer, float alpha) {
  if (!visible) return;
  const float radius = ctx.px(4);
  const float size = ctx.px(dp::kButtonText);
  float iconW = icon.empty() ? 0.0f : ctx.px(26);
  const Label& label = LabelFor(size, _rect.width - ctx.px(16) - iconW);
  // A colour tag in the text takes the place of the button's own colour, but just for the label of
  // a flat button: a raised one always starts from white text, and the fill and press tint keep
  // using `color`.
  const eng::Color tagged = label.tagged ? label.tag : color;
  eng::Color textColor = style == Style::Raised ? eng::Color::White() : tagged;
  if (style == Style::Raised) {
    eng::Color fill = interactable ? color : eng::Color{0, 0, 0, 0.12f};
    list.AddRect(_rect, radius, Fade(fill, alpha), layer, _pressed ? ctx.px(8) : ctx.px(2));
    if (_pressed) list.AddRect(_rect, radius, Fade({1, 1, 1, 0.2f}, alpha), layer);
    if (!interactable) textColor = colors::kTextDisabled;
  } else {
    if (_pressed) list.AddRect(_rect, radius, Fade(color.withAlpha(0.12f), alpha), layer);
    if (!interactable) textColor = colors::kTextDisabled;
  }
  const float textW = label.fittedWidth;
  // Centres icon and label as one group. At scale 1, with the centre at 100, a 60 wide label and
  // an icon slot of 26, x is 57: the 18 wide icon covers 57 to 75 and the label starts at 83,
  // leaving a gap of 8.
  float x = _rect.center().x - (textW + iconW) * 0.5f;
  if (!icon.empty()) {
    list.AddIcon(icon, {x + ctx.px(9), _rect.center().y}, ctx.px(18), Fade(textColor, alpha), layer);
    x += iconW;
  }
  Text1(list, label.fitted, x, _rect.center().y, size, eng::Font::Medium, Fade(textColor, alpha), eng::TextAlign::Left,
        layer);
}

void Button::OnClick() {
  if (onClick) onClick();
}

// ---------------------------------------------------------------------------------------------
// IconButton

IconButton::IconButton(std::string icon_, std::function<void()> onClick_)
    : icon(std::move(icon_)), onClick(std::move(onClick_)) {}

float IconButton::Measure(const UIContext& ctx, float) { return ctx.px(dp::kTouchTarget); }

bool IconButton::PointerDown(const UIContext& ctx, eng::Vec2 p) {
  if (!Control::PointerDown(ctx, p)) return false;
  // Start of the hold. Draw compares it with the current time to decide when the tooltip comes up.
  _downAt = ctx.time;
  _tooltipShown = false;
  return true;
}

void IconButton::PointerUp(const UIContext& ctx, eng::Vec2 p, bool canceled) {
  // A hold that brought up the tooltip was a question, not a tap.
  const bool asked = _tooltipShown;
  // Cleared before the base class runs, so the tooltip goes away on every release, canceled or
  // not.
  _tooltipShown = false;
  // A hold that showed the tooltip is passed on as canceled, which still clears `_pressed` but
  // keeps OnClick from running.
  Control::PointerUp(ctx, p, canceled || asked);
}

void IconButton::Draw(eng::DrawList& list, const UIContext& ctx, int layer, float alpha) {
  if (!visible) return;
  const bool inside = !label.empty() && labelPlace == LabelPlace::Inside;
  eng::Vec2 c = _rect.center();
  const float r = std::min(_rect.width, _rect.height) * 0.5f;
  // A background with zero opacity means a bare icon: no disc and no elevation, and the press is
  // then shown with the plain pressed colour instead of a white overlay.
  if (background.a > 0) list.AddCircle(c, r, Fade(background, alpha), layer, ctx.px(elevationDp));
  if (_pressed) list.AddCircle(c, r, Fade(background.a > 0 ? eng::Color{1, 1, 1, 0.25f} : colors::kPressed, alpha), layer);
  eng::Color ic = interactable ? color : colors::kTextDisabled;
  // With the label inside, the icon moves up by 8 and the label sits 14 below the centre, so both
  // share the button's circle.
  if (inside) c.y -= ctx.px(8);
  list.AddIcon(icon, c, std::min(ctx.px(dp::kIcon), r * 2.0f), Fade(ic, alpha), layer);
  if (!label.empty()) {
    eng::TextStyle s;
    s.size = ctx.px(12);
    s.font = eng::Font::Medium;
    s.color = Fade(interactable ? colors::kTextSecondary : colors::kTextDisabled, alpha);
    s.align = eng::TextAlign::Center;
    s.valign = eng::TextVAlign::Middle;
    s.layer = layer;
    // A label placed outside is drawn below the rect, beyond the height that Measure returns, so
    // the owner's layout has to leave room for it.
    const float y = inside ? _rect.center().y + ctx.px(14) : _rect.bottom() + ctx.px(12);
    list.AddText(label, {_rect.center().x, y}, s);
  }
  // The hold is timed here and not in the pointer events, because a finger at rest sends none.
  // Once set, the flag lasts until the release or the next press.
  if (_pressed && !tooltip.empty() && ctx.time - _downAt >= kTooltipSeconds) _tooltipShown = true;
  if (!_tooltipShown) return;
  // The tooltip: under the button, or over it near the bottom edge, kept on the screen.
  eng::TextStyle s;
  s.size = ctx.px(14);
  s.color = eng::Color::White().withAlpha(alpha);
  s.align = eng::TextAlign::Center;
  s.valign = eng::TextVAlign::Middle;
  s.layer = eng::DrawLayer::Top;
  const float textW = eng::MeasureText(tooltip, s.size, s.font, 0.0f).width;
  const float w = textW + ctx.px(16), h = ctx.px(32);
  float y = _rect.bottom() + ctx.px(8);
  // Flips above the button when the box would come within 8 of the bottom edge. At scale 1 on an
  // 800 high screen, a button ending at 780 puts the box at 788 to 820, past 792, so it moves to
  // 40 above the button's top.
  if (y + h > ctx.screenHeight - ctx.px(8)) y = _rect.y - ctx.px(8) - h;
  // Keeps a margin of 8 at both sides. The inner max covers a tooltip wider than the screen:
  // std::clamp requires the upper bound not to be below the lower one, and the box then starts at
  // the left margin.
  const float x = std::clamp(_rect.center().x - w * 0.5f, ctx.px(8), std::max(ctx.px(8), ctx.screenWidth - ctx.px(8) - w));
  list.AddRect({x, y, w, h}, ctx.px(4), colors::kSnackbar.withAlpha(0.92f * alpha), eng::DrawLayer::Top);
  list.AddText(tooltip, {x + w * 0.5f, y + h * 0.5f}, s);
}

void IconButton::OnClick() {
  if (onClick) onClick();
}

// ---------------------------------------------------------------------------------------------
// ListItem

ListItem::ListItem(std::string text_, std::string icon_, std::function<void()> onClick_)
    : text(std::move(text_)), icon(std::move(icon_)), onClick(std::move(onClick_)) {}

float ListItem::Measure(const UIContext& ctx, float width) {
  // The inset and the text width must be worked out the same way in Draw. Otherwise the text would
  // wrap differently from what was measured and could outgrow the row.
  const float inset = hasLeading() ? ctx.px(dp::kListTextInset) : ctx.px(24);
  const RichLayout& l = _layout.Get(text, ctx.px(dp::kBodyText), eng::Font::Regular, std::max(1.0f, width - inset - ctx.px(24)));
  // Long text makes the row grow: at scale 1 a layout 60 high asks for 84, if that is above the
  // normal row height.
  return std::max(ctx.px(dp::kListItemHeight), l.height + ctx.px(24));
}

void ListItem::Draw(eng::DrawList& list, const UIContext& ctx, int layer, float alpha) {
  if (!visible) return;
  if (_pressed || selected) list.AddRect(_rect, 0.0f, Fade(selected ? colors::kAccent.withAlpha(0.12f) : colors::kPressed, alpha), layer);
  const float inset = hasLeading() ? ctx.px(dp::kListTextInset) : ctx.px(24);
  const RichLayout& layout = _layout.Get(text, ctx.px(dp::kBodyText), eng::Font::Regular,
                                        std::max(1.0f, _rect.width - inset - ctx.px(24)));
  const eng::Color textColor = interactable ? (selected ? colors::kAccent : colors::kTextPrimary) : colors::kTextDisabled;
  // A picture callback takes precedence over the icon. It receives the same square the icon would
  // fill, centred 36 scaled units from the left edge.
  if (picture) {
    const float size = ctx.px(dp::kListIcon);
    picture(list, {_rect.x + ctx.px(24 + 12) - size * 0.5f, _rect.center().y - size * 0.5f, size, size}, layer, alpha);
  } else if (!icon.empty())
    list.AddIcon(icon, {_rect.x + ctx.px(24 + 12), _rect.center().y}, ctx.px(dp::kListIcon),
                 Fade(selected ? colors::kAccent : colors::kTextSecondary, alpha), layer);
  DrawRichText(list, layout, {_rect.x + inset, _rect.center().y - layout.height * 0.5f}, _rect.width - inset,
               ctx.px(dp::kBodyText), eng::Font::Regular, textColor, eng::TextAlign::Left, layer, alpha);
}

void ListItem::OnClick() {
  if (onClick) onClick();
}

// ---------------------------------------------------------------------------------------------
// Switch

Switch::Switch(std::string label_, bool value, std::function<void(bool)> onChanged_)
    : label(std::move(label_)), onChanged(std::move(onChanged_)), _value(value) {}

float Switch::Measure(const UIContext& ctx, float) { return ctx.px(dp::kTouchTarget); }

void Switch::Draw(eng::DrawList& list, const UIContext& ctx, int layer, float alpha) {
  if (!visible) return;
  if (_pressed) list.AddRect(_rect, 0.0f, Fade(colors::kPressed, alpha * 0.5f), layer);
  const float trackW = ctx.px(34), trackH = ctx.px(14);
  const float right = _rect.right() - ctx.px(4);
  const eng::Rect track{right - trackW, _rect.center().y - trackH * 0.5f, trackW, trackH};
  const eng::Color on = interactable ? colors::kAccent : eng::Color{0.74f, 0.74f, 0.74f, 1};
  list.AddRect(track, trackH * 0.5f, Fade(_value ? on.withAlpha(0.5f) : eng::Color{0, 0, 0, 0.38f}, alpha), layer);
  const float r = ctx.px(10);
  // The thumb reaches 2 beyond the track at either end. The track itself ends 4 before the right
  // edge, so the thumb stays inside the rect.
  const eng::Vec2 thumb{_value ? track.right() - r + ctx.px(2) : track.x + r - ctx.px(2), track.center().y};
  list.AddCircle(thumb, r, Fade(_value ? on : eng::Color::Hex("#FAFAFA"), alpha), layer, ctx.px(2));
  const float labelW = _rect.width - trackW - ctx.px(20);
  Text1(list, Ellipsize(label, ctx.px(dp::kBodyText), eng::Font::Regular, labelW), _rect.x, _rect.center().y,
        ctx.px(dp::kBodyText), eng::Font::Regular, Fade(interactable ? colors::kTextPrimary : colors::kTextDisabled, alpha),
        eng::TextAlign::Left, layer);
}

void Switch::OnClick() {
  // Flipped before the callback, so code that reads the switch from inside `onChanged` finds the
  // new value.
  _value = !_value;
  if (onChanged) onChanged(_value);
}

// ---------------------------------------------------------------------------------------------
// Slider

Slider::Slider(std::string label_, float min_, float max_, float value, std::function<void(float)> onChanged_)
    : label(std::move(label_)), min(min_), max(max_), onChanged(std::move(onChanged_)) {
  setValue(value);
}

// Clamps to the range and snaps to `step`, counted from the lower end. With a range of 0 to 10 and
// a step of 4, 9 becomes 8, while 10 rounds to 12 and is clamped back to 10, so the end stays
// reachable. NaN and infinities leave the old value. `onChanged` is not called from here.
void Slider::setValue(float v) {
  if (!std::isfinite(v)) return;
  // `min` may be larger than `max` for a slider that runs backwards; std::clamp needs its bounds
  // in order.
  const float lo = std::min(min, max), hi = std::max(min, max);
  v = std::clamp(v, lo, hi);
  if (step > 0) v = std::clamp(lo + std::round((v - lo) / step) * step, lo, hi);
  _value = v;
}

float Slider::Measure(const UIContext& ctx, float) { return ctx.px(72); }

eng::Rect Slider::TrackRect(const UIContext& ctx) const {
  // The width is kept at 1 or more because SetFromX divides by it.
  return {_rect.x + ctx.px(8), _rect.y + ctx.px(48), std::max(1.0f, _rect.width - ctx.px(16)), ctx.px(2)};
}

void Slider::SetFromX(const UIContext& ctx, float x) {
  const eng::Rect t = TrackRect(ctx);
  const float f = std::clamp((x - t.x) / t.width, 0.0f, 1.0f);
  const float old = _value;
  // Interpolates from `min` at the left end to `max` at the right, then lets setValue snap. From 0
  // to 10 with a step of 1, a touch at 37% of the track gives 3.7 and so 4.
  setValue(min + (max - min) * f);
  // Compared after snapping, so a drag within one step does not call back repeatedly with the same
  // value.
  if (_value != old && onChanged) onChanged(_value);
}

bool Slider::PointerDown(const UIContext& ctx, eng::Vec2 p) {
  if (!Control::PointerDown(ctx, p)) return false;
  // The thumb jumps to the finger at once, so a tap on the track sets the value without a drag.
  SetFromX(ctx, p.x);
  return true;
}

void Slider::PointerMove(const UIContext& ctx, eng::Vec2 p) {
  if (_pressed) SetFromX(ctx, p.x);
}

// Does not go through Control::PointerUp, so a slider has no click. The value was already set
// during the press and stays even when the gesture is canceled.
void Slider::PointerUp(const UIContext&, eng::Vec2, bool) { _pressed = false; }

void Slider::Draw(eng::DrawList& list, const UIContext& ctx, int layer, float alpha) {
  if (!visible) return;
  const float size = ctx.px(dp::kBodyText);
  std::string valueText;
  if (format) {
    valueText = format(_value);
  } else {
    // Without a formatter the value is rounded to two decimals: 0.12345 becomes 12.345, then 12,
    // then 0.12.
    valueText = eng::Format("{0}", std::round(_value * 100.0f) / 100.0f);
  }
  // The value is measured first, since the label is shortened to whatever room it leaves.
  const float valueW = eng::MeasureText(valueText, ctx.px(14), eng::Font::Medium).width;
  const float lineY = _rect.y + ctx.px(16);
  Text1(list, Ellipsize(label, size, eng::Font::Regular, _rect.width - valueW - ctx.px(16)), _rect.x, lineY, size,
        eng::Font::Regular, Fade(colors::kTextPrimary, alpha), eng::TextAlign::Left, layer);
  Text1(list, valueText, _rect.right(), lineY, ctx.px(14), eng::Font::Medium, Fade(colors::kTextSecondary, alpha),
        eng::TextAlign::Right, layer);
  const eng::Rect t = TrackRect(ctx);
  const float span = max - min;
  // For a reversed range both the difference and `span` are negative, so the fraction still runs
  // from 0 at the left to 1 at the right. An empty range draws the thumb at the left end.
  const float f = span != 0 ? std::clamp((_value - min) / span, 0.0f, 1.0f) : 0.0f;
  const eng::Color accent = interactable ? colors::kAccent : colors::kTextDisabled;
  list.AddRect(t, t.height * 0.5f, Fade(accent.withAlpha(0.26f), alpha), layer);
  list.AddRect({t.x, t.y, t.width * f, t.height}, t.height * 0.5f, Fade(accent, alpha), layer);
  const eng::Vec2 thumb{t.x + t.width * f, t.center().y};
  if (_pressed) list.AddCircle(thumb, ctx.px(16), Fade(accent.withAlpha(0.16f), alpha), layer);
  list.AddCircle(thumb, ctx.px(_pressed ? 8 : 6), Fade(accent, alpha), layer);
}

// ---------------------------------------------------------------------------------------------
// TextField

TextField::TextField(std::string label_, size_t maxLength_) : label(std::move(label_)), maxLength(maxLength_) {}

float TextField::Measure(const UIContext& ctx, float) { return ctx.px(76); }

// Replaces whatever validation was set before, including a function, and judges the current text
// at once without calling `onChanged`. The caller keeps ownership, so the validator must outlive
// its use here. Null turns validation off.
void TextField::setValidator(TextFieldValidator* validator) {
  _validator = validator;
  _isValid = nullptr;
  if (_validator) _validator->Init(*this);
  _valid = _validator ? _validator->IsTextValid() : true;
  // Released last: the new validator may be the owned one handed back by its raw pointer.
  if (_ownedValidator.get() != validator) _ownedValidator.reset();
}

// Shares ownership of the validator. The raw overload must run first: it drops the previous owner
// when the pointer differs, and keeps it alive when the same validator is set again.
void TextField::setValidator(std::shared_ptr<TextFieldValidator> validator) {
  setValidator(validator.get());
  _ownedValidator = std::move(validator);
}

void TextField::setValidator(std::function<bool(const std::string&)> isValid) {
  _validator = nullptr;
  _ownedValidator.reset();
  _isValid = std::move(isValid);
  _valid = _isValid ? _isValid(_text) : true;
}

// Replaces the whole text and puts the caret at its end. The limit counts code points, not bytes:
// with a limit of 3, "añbc" is cut after byte 4 and leaves "añb". A `maxLength` of 0 means no
// limit. Setting the same text again does not call back.
void TextField::setText(std::string_view text) {
  std::string clean = SanitizeUtf8(text);
  // Counted on the sanitized text, since stepping by code point relies on well-formed UTF-8.
  if (maxLength > 0 && CodePointCount(clean) > maxLength) {
    size_t end = 0;
    for (size_t n = 0; n < maxLength; ++n) end = NextCodePoint(clean, end);
    clean.resize(end);
  }
  const bool changed = clean != _text;
  _text = std::move(clean);
  _caret = _text.size();
  if (changed) Changed();
}

void TextField::Insert(std::string_view utf8) {
  std::string clean = SanitizeUtf8(utf8);
  if (clean.empty()) return;
  if (maxLength > 0) {
    const size_t have = CodePointCount(_text);
    // A full field ignores typed text; it does not push out what is already there.
    if (have >= maxLength) return;
    const size_t room = maxLength - have;
    size_t end = 0;
    // Takes as much of the insertion as fits. Unlike in setText, the new text may be shorter than
    // the room, hence the check against its end.
    for (size_t n = 0; n < room && end < clean.size(); ++n) end = NextCodePoint(clean, end);
    clean.resize(end);
  }
  _caret = std::min(_caret, _text.size());
  _text.insert(_caret, clean);
  _caret += clean.size();
  Changed();
}

void TextField::Backspace() {
  if (_caret == 0 || _text.empty()) return;
  _caret = std::min(_caret, _text.size());
  // `_caret` is a byte offset, so a whole code point has to go at once: removing "é" takes two
  // bytes, and removing one would leave broken UTF-8.
  const size_t from = PrevCodePoint(_text, _caret);
  _text.erase(from, _caret - from);
  _caret = from;
  Changed();
}

void TextField::DeleteForward() {
  if (_caret >= _text.size()) return;
  const size_t to = NextCodePoint(_text, _caret);
  _text.erase(_caret, to - _caret);
  // The caret stays where it is, as the following text moves up to it.
  Changed();
}

void TextField::MoveCaret(int codePoints) {
  // Counts up to zero for a move left, after which the loop for moves right has nothing to do.
  // Steps go by code point, so the caret does not stop inside a multi-byte character.
  for (; codePoints < 0; ++codePoints) _caret = PrevCodePoint(_text, _caret);
  for (; codePoints > 0; --codePoints) _caret = NextCodePoint(_text, _caret);
}

void TextField::HandleInput(const eng::Input& input) {
  // Typed text goes in before the keys are handled, so a character and a Backspace arriving in the
  // same frame cancel out.
  if (!input.inputText().empty()) Insert(input.inputText());
  if (input.GetKeyDown(eng::Key::Backspace)) Backspace();
  if (input.GetKeyDown(eng::Key::Delete)) DeleteForward();
  if (input.GetKeyDown(eng::Key::Left)) MoveCaret(-1);
  if (input.GetKeyDown(eng::Key::Right)) MoveCaret(1);
  if (input.GetKeyDown(eng::Key::Home)) CaretHome();
  if (input.GetKeyDown(eng::Key::End)) CaretEnd();
}

// Setting, typing and deleting text end up here once the text has changed. Validity is settled
// before the callback, so `onChanged` sees the state that matches the new text. A validator object
// takes precedence over a function.
void TextField::Changed() {
  if (_validator) _valid = _validator->IsTextValid();
  else if (_isValid) _valid = _isValid(_text);
  else _valid = true;
  if (onChanged) onChanged(_text);
}

void TextField::Draw(eng::DrawList& list, const UIContext& ctx, int layer, float alpha) {
  if (!visible) return;
  const float textSize = ctx.px(dp::kBodyText);
  const float small = ctx.px(dp::kCaptionText);
  const eng::Color accent = _valid ? colors::kAccent : colors::kError;
  // The label serves as a placeholder in the input line until the field has focus or text, then
  // moves up as a caption.
  const bool floating = _focused || !_text.empty();
  const float inputY = _rect.y + ctx.px(34);  // centre of the input line
  if (floating) {
    Text1(list, Ellipsize(label, small, eng::Font::Regular, _rect.width), _rect.x, _rect.y + ctx.px(10), small,
          eng::Font::Regular, Fade(_focused || !_valid ? accent : colors::kTextSecondary, alpha), eng::TextAlign::Left, layer);
  } else {
    Text1(list, Ellipsize(label, textSize, eng::Font::Regular, _rect.width), _rect.x, inputY, textSize, eng::Font::Regular,
          Fade(colors::kTextDisabled, alpha), eng::TextAlign::Left, layer);
  }
  // The text scrolls sideways to keep the caret in view.
  const float caretX = eng::MeasureText(std::string_view(_text).substr(0, std::min(_caret, _text.size())), textSize).width;
  const float box = _rect.width - ctx.px(2);
  // Scrolls just far enough. With a box of 200 and the caret at 250 the offset becomes 50; if the
  // caret then goes back to 30, the next line lowers the offset to 30. The offset is kept between
  // frames, so the text stays still while the caret moves within view.
  if (caretX - _scrollX > box) _scrollX = caretX - box;
  if (caretX < _scrollX) _scrollX = caretX;
  const eng::Rect clip{_rect.x, _rect.y + ctx.px(20), _rect.width + ctx.px(2), ctx.px(28)};
  // The text is drawn in full at its scrolled position, so the clip is what keeps it inside the
  // field. It has to be popped before the line, counter and message below are drawn.
  list.PushClip(clip);
  if (!_text.empty())
    Text1(list, _text, _rect.x - _scrollX, inputY, textSize, eng::Font::Regular, Fade(colors::kTextPrimary, alpha),
          eng::TextAlign::Left, layer);
  if (_focused)
    list.AddRect({_rect.x + caretX - _scrollX, inputY - textSize * 0.6f, std::max(1.0f, ctx.px(1.5f)), textSize * 1.2f}, 0,
                 Fade(accent, alpha), layer);
  list.PopClip();
  const float lineY = _rect.y + ctx.px(52);
  const float lineH = _focused || !_valid ? ctx.px(2) : std::max(1.0f, ctx.px(1));
  list.AddRect({_rect.x, lineY, _rect.width, lineH}, 0, Fade(_focused || !_valid ? accent : eng::Color{0, 0, 0, 0.42f}, alpha),
               layer);
  // Stays 0 without a limit, so the message gets the whole width; otherwise it gives up the
  // counter's width plus a gap.
  float counterW = 0.0f;
  if (maxLength > 0) {
    std::string counter = eng::Format("{0} / {1}", CodePointCount(_text), maxLength);
    counterW = eng::MeasureText(counter, small).width + ctx.px(16);
    Text1(list, counter, _rect.right(), lineY + ctx.px(14), small, eng::Font::Regular, Fade(colors::kTextSecondary, alpha),
          eng::TextAlign::Right, layer);
  }
  const std::string& message = _valid ? helperText : invalidMessage;
  if (!message.empty())
    Text1(list, Ellipsize(message, small, eng::Font::Regular, _rect.width - counterW), _rect.x, lineY + ctx.px(14), small,
          eng::Font::Regular, Fade(_valid ? colors::kTextSecondary : colors::kError, alpha), eng::TextAlign::Left, layer);
}

// ---------------------------------------------------------------------------------------------
// TabView

int TabView::AddPage(std::string title) {
  _pages.push_back({std::move(title), {}});
  // The index of the page just added, as page() and setPage() take it.
  return static_cast<int>(_pages.size()) - 1;
}

// Null for an index out of range, which includes the current page of a view that has no pages yet.
// Callers in this class test the result before using it.
TabView::Page* TabView::page(int index) {
  if (index < 0 || index >= pageCount()) return nullptr;
  return &_pages[static_cast<size_t>(index)];
}

// True means the page is showing afterwards, so choosing the current page succeeds without a
// callback or a scroll reset.
bool TabView::setPage(int index) {
  if (index < 0 || index >= pageCount()) {
    eng::Log::error("Tab page {0} does not exist; the view has {1} pages.", index, pageCount());
    return false;
  }
  if (index == _current) return true;
  // Lets go of a held control before its page disappears, or it would still look pressed on
  // return. The empty context is enough for Control::PointerUp, which does not reach HitRect when
  // canceled.
  if (_pressedControl) _pressedControl->PointerUp(UIContext{}, {}, true);
  _pressedControl = nullptr;
  _current = index;
  _scroll = 0.0f;
  // A throw begun on the old page must not carry on moving the new one.
  _fling.Stop();
  if (onPageChanged) onPageChanged(index);
  return true;
}

// The height follows the current page and its visible controls, so it can change when the page
// does.
float TabView::Measure(const UIContext& ctx, float width) {
  float h = ctx.px(dp::kTabHeight);
  if (Page* p = page(_current))
    for (auto& c : p->controls)
      if (c->visible) h += c->Measure(ctx, width);
  return h;
}

void TabView::Arrange(const UIContext& ctx, const eng::Rect& rect) {
  _rect = rect;
  const float top = rect.y + ctx.px(dp::kTabHeight) + ctx.px(8);
  // Heights are added up before anything is placed, because the scroll offset can be limited only
  // once the full content height is known. The second pass then places the controls from that
  // offset.
  float content = 0.0f;
  if (Page* p = page(_current)) {
    for (auto& c : p->controls) {
      if (!c->visible) continue;
      content += c->Measure(ctx, rect.width);
    }
  }
  _contentHeight = content + ctx.px(8);
  const float viewH = rect.bottom() - top;
  // Moves a coasting page on and also limits the offset when nothing coasts, so a page whose
  // content became shorter is pulled back into range.
  _scroll = _fling.Advance(_scroll, _contentHeight - viewH, ctx.time);
  float y = top - _scroll;
  if (Page* p = page(_current)) {
    for (auto& c : p->controls) {
      if (!c->visible) continue;
      const float h = c->Measure(ctx, rect.width);
      c->Arrange(ctx, {rect.x, y, rect.width, h});
      y += h;
    }
  }
}

void TabView::Draw(eng::DrawList& list, const UIContext& ctx, int layer, float alpha) {
  if (!visible) return;
  const float tabH = ctx.px(dp::kTabHeight);
  // At least 1, so that a view without pages does not divide by zero.
  const int n = std::max(1, pageCount());
  const float tabW = _rect.width / static_cast<float>(n);
  const float size = ctx.px(dp::kButtonText);
  for (int i = 0; i < pageCount(); ++i) {
    const eng::Rect tab{_rect.x + tabW * static_cast<float>(i), _rect.y, tabW, tabH};
    if (_pressedTab == i) list.AddRect(tab, 0, Fade(colors::kPressed, alpha), layer);
    const bool current = i == _current;
    std::string title = Ellipsize(Upper(_pages[static_cast<size_t>(i)].title), size, eng::Font::Medium, tabW - ctx.px(12));
    Text1(list, title, tab.center().x, tab.center().y, size, eng::Font::Medium,
          Fade(current ? colors::kAccent : colors::kTextSecondary, alpha), eng::TextAlign::Center, layer);
    if (current) list.AddRect({tab.x, tab.bottom() - ctx.px(2), tab.width, ctx.px(2)}, 0, Fade(colors::kAccent, alpha), layer);
  }
  list.AddRect({_rect.x, _rect.y + tabH, _rect.width, std::max(1.0f, ctx.px(1))}, 0, Fade(colors::kDivider, alpha), layer);
  const eng::Rect content{_rect.x, _rect.y + tabH + ctx.px(1), _rect.width, _rect.bottom() - (_rect.y + tabH + ctx.px(1))};
  list.PushClip(content);
  // Controls scrolled wholly out of the content area are skipped; the clip cuts those partly
  // inside.
  if (Page* p = page(_current))
    for (auto& c : p->controls)
      if (c->visible && c->rect().bottom() > content.y && c->rect().y < content.bottom()) c->Draw(list, ctx, layer, alpha);
  list.PopClip();
}

bool TabView::PointerDown(const UIContext& ctx, eng::Vec2 p) {
  if (!visible || !_rect.Contains(p)) return false;
  _downAt = p;
  _last = p;
  _scrolling = false;
  _pressedTab = -1;
  _pressedControl = nullptr;
  const float tabH = ctx.px(dp::kTabHeight);
  if (p.y < _rect.y + tabH) {
    const int n = std::max(1, pageCount());
    // At 300 wide with three tabs, a press 250 from the left gives 2.5 and so tab 2. The clamp
    // covers rounding at the right edge, which would give 3.
    _pressedTab = std::clamp(static_cast<int>((p.x - _rect.x) / (_rect.width / static_cast<float>(n))), 0, n - 1);
    return true;
  }
  // A touch on a coasting page only stops it; it presses nothing.
  const bool stopsPage = _fling.coasting();
  // Must follow the coasting() check above, since Begin stops the throw.
  _fling.Begin(ctx.time);
  if (Page* page_ = page(_current); page_ && !stopsPage) {
    // Goes from last to first, because later controls are drawn over earlier ones and should get
    // the touch first. The search goes on if a control refuses the press.
    for (auto it = page_->controls.rbegin(); it != page_->controls.rend(); ++it) {
      Control* c = it->get();
      if (!c->visible || !c->interactable) continue;
      if (c->rect().Contains(p) && c->PointerDown(ctx, p)) {
        _pressedControl = c;
        break;
      }
    }
  }
  return true;
}

void TabView::PointerMove(const UIContext& ctx, eng::Vec2 p) {
  const float viewH = _rect.height - ctx.px(dp::kTabHeight);
  const bool scrollable = _contentHeight > viewH;
  // A press turns into a scroll after more than 8 scaled pixels of vertical travel, unless it
  // began on a tab or the content fits. Smaller movements stay with the pressed control.
  if (!_scrolling && _pressedTab < 0 && scrollable && std::fabs(p.y - _downAt.y) > ctx.px(8)) {
    _scrolling = true;
    // Canceled so that the control does not click when the finger that is now scrolling lifts.
    if (_pressedControl) _pressedControl->PointerUp(ctx, p, true);
    _pressedControl = nullptr;
  }
  if (_scrolling) {
    _scroll = std::clamp(_scroll - (p.y - _last.y), 0.0f, std::max(0.0f, _contentHeight - viewH));
    // Negated because content follows the finger: moving up from 300 to 290 raises the offset by
    // 10. The fling measures speed in that same direction.
    _fling.Track(-(p.y - _last.y), ctx.time);
  } else if (_pressedControl) {
    _pressedControl->PointerMove(ctx, p);
  }
  // Updated on every move, scrolling or not, so the page starts moving from the finger's latest
  // position instead of jumping by the distance that began the scroll.
  _last = p;
}

void TabView::PointerUp(const UIContext& ctx, eng::Vec2 p, bool canceled) {
  if (_pressedTab >= 0) {
    const int n = std::max(1, pageCount());
    const float tabW = _rect.width / static_cast<float>(n);
    const eng::Rect tab{_rect.x + tabW * static_cast<float>(_pressedTab), _rect.y, tabW, ctx.px(dp::kTabHeight)};
    // The finger must lift over the same tab it pressed, so sliding off is a way to change one's
    // mind.
    if (!canceled && tab.Contains(p)) setPage(_pressedTab);
  } else if (_pressedControl) {
    _pressedControl->PointerUp(ctx, p, canceled);
  }
  // A plain tap or a canceled gesture starts no throw.
  if (_scrolling && !canceled) _fling.Release(ctx.time);
  _pressedTab = -1;
  _pressedControl = nullptr;
  _scrolling = false;
}

// Lists the current page's controls, hidden ones included; other pages are left out.
void TabView::Children(std::vector<Control*>& out) {
  if (Page* p = page(_current))
    for (auto& c : p->controls) out.push_back(c.get());
}

void Fling::Begin(double time) {
  Stop();
  // The first Track measures its time from the press, so this must be set before any movement is
  // reported.
  _lastTime = time;
}

void Fling::Track(float delta, double time) {
  // Avoids dividing by zero when two moves carry the same time; such a move leaves the velocity
  // unchanged. From rest, two moves at 1000 pixels a second give 600 and then 840.
  if (time > _lastTime) {
    const float v = delta / static_cast<float>(time - _lastTime);
    // Smoothed over the last few moves, so that one uneven event does not decide the throw.
    _velocity = 0.6f * v + 0.4f * _velocity;
    _lastTime = time;
  }
}

void Fling::Release(double time) {
  // The page coasts if the finger was still moving shortly before it lifted and was fast enough. A
  // finger that stopped and then let go leaves the page where it is.
  _coasting = time - _lastTime <= kHeldStill && std::fabs(_velocity) > kRestSpeed;
  if (!_coasting) _velocity = 0.0f;
  _lastTime = time;
}

// Returns the distance to move since the last call. A second call with the same time returns 0, so
// laying out twice in a frame does not move the page twice.
float Fling::Step(double time) {
  if (!_coasting) return 0.0f;
  const float dt = static_cast<float>(std::max(0.0, time - _lastTime));
  _lastTime = time;
  if (dt <= 0.0f) return 0.0f;
  // Distance under exponential decay over the step, exactly, so the frame rate does not matter.
  const float k = std::exp(-dt / kDecaySeconds);
  // One long step equals several short ones: two steps with k = 0.5 cover 0.5 and then 0.25 of
  // `_velocity * kDecaySeconds`, together the 0.75 of a single step with k = 0.25.
  const float moved = _velocity * kDecaySeconds * (1.0f - k);
  _velocity *= k;
  // Exponential decay never quite reaches zero, so a throw is ended once it falls below the
  // resting speed.
  if (std::fabs(_velocity) < kRestSpeed) Stop();
  return moved;
}

float Fling::Advance(float offset, float max, double time) {
  offset += Step(time);
  // Reaching either end finishes the throw, without a bounce. When the content fits, `max` is zero
  // or less, so the throw stops and the offset returned is 0.
  if (offset <= 0.0f || offset >= max) Stop();
  return std::clamp(offset, 0.0f, std::max(0.0f, max));
}

}  // namespace ui
