// Views: the show/hide animation, dialogs, the snackbar, toasts, the drawer and overlays.
#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/text.h"
#include "engine/tween.h"
#include "ui/dialog.h"
#include "ui/messages.h"
#include "ui/navigation_drawer.h"
#include "ui/overlay.h"
#include "ui/tab_view.h"
#include "ui/ui_root.h"
#include "ui/view.h"

namespace ui {
namespace {

// Scales the colour's own alpha instead of replacing it: the scrim's 0.32 at alpha 0.5 becomes
// 0.16.
eng::Color Fade(eng::Color c, float alpha) { return c.withAlpha(c.a * alpha); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// View

View::~View() = default;

void View::Controls(std::vector<Control*>&) {}

// Needs a root, whose scene runs the tween. The tween starts from the current _appear and is
// linked weakly, so it does not keep the view alive. The phase stays Showing until the tween
// completes.
void View::Show() {
  if (!_root) {
    eng::Log::error("A view was shown before being opened on a UI root.");
    return;
  }
  ImmediatelyCompleteAnimation();
  _phase = Phase::Showing;
  std::weak_ptr<View> weak = weak_from_this();
  _animation = Tweens(_root->scene())
                   .To([this] { return _appear; }, [this](float v) { _appear = v; }, 1.0f, kAnimationSeconds)
                   .SetUnscaled()
                   .SetLink(weak)
                   .OnComplete([this] { _phase = Phase::Shown; });
}

// Queues the callback before looking at the phase, so that it runs in each case: with the hide
// under way, at once for a view that is hidden or has no root, or at the end of the new animation.
void View::Hide(std::function<void()> callback) {
  if (callback) _hideCallbacks.push_back(std::move(callback));
  if (_phase == Phase::Hiding) return;
  if (_phase == Phase::Hidden || !_root) {
    FinishHide();
    return;
  }
  // A show still running is finished first; left alone, its completion would later set the phase
  // to Shown in the middle of the hide. The hide thus starts from the fully shown state.
  ImmediatelyCompleteAnimation();
  _phase = Phase::Hiding;
  std::weak_ptr<View> weak = weak_from_this();
  _animation = Tweens(_root->scene())
                   .To([this] { return _appear; }, [this](float v) { _appear = v; }, 0.0f, kAnimationSeconds)
                   .SetUnscaled()
                   .SetLink(weak)
                   .OnComplete([this] { FinishHide(); });
}

void View::ImmediatelyCompleteAnimation() {
  if (!_animation.IsActive()) return;
  eng::TweenHandle running = _animation;
  // Cleared before Complete, because completion may run callbacks that start a new animation on
  // this view; clearing afterwards would lose that one.
  _animation = {};
  running.Complete();
}

// Ends a hide in a fixed order: phase, held presses, closing, callbacks. The callbacks come last
// so that they find the view already hidden and, with destroyOnHide, off its root, and can open
// the next one.
void View::FinishHide() {
  auto self = weak_from_this().lock();  // a callback may drop the last other reference
  _phase = Phase::Hidden;
  _appear = 0.0f;
  // Fingers may still rest on controls. They get a canceled release, so nothing clicks and no
  // control is left looking pressed; that is why an empty context and position will do.
  for (Press& p : _presses)
    if (StillHas(p.control)) p.control->PointerUp(UIContext{}, {}, true);
  _presses.clear();
  std::vector<std::function<void()>> callbacks;
  // Taken out before they run: a callback that calls Hide again then adds to a fresh list and not
  // to the one being walked.
  callbacks.swap(_hideCallbacks);
  if (destroyOnHide && _root) _root->Close(this);
  for (auto& cb : callbacks) cb();
  if (onHidden) onHidden();
}

// Gathers the controls anew and compares addresses, without touching the control asked about,
// which may already be destroyed.
bool View::StillHas(Control* control) {
  _stillScratch.clear();
  Controls(_stillScratch);
  return std::find(_stillScratch.begin(), _stillScratch.end(), control) != _stillScratch.end();
}

// Tries the controls from the top down. One that declines the press lets it through to the next
// below; the one that takes it is recorded with the pointer's id, and later moves and the release
// find it that way.
bool View::PressControl(const UIContext& ctx, int id, eng::Vec2 p) {
  std::vector<Control*>& all = _pressScratch;
  all.clear();
  Controls(all);
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    Control* c = *it;
    if (!c->visible || !c->interactable || !c->HitRect(ctx).Contains(p)) continue;
    if (c->PointerDown(ctx, p)) {
      _presses.push_back({id, c});
      return true;
    }
  }
  return false;
}

void View::PointerDown(const UIContext& ctx, int id, eng::Vec2 p) { PressControl(ctx, id, p); }

void View::PointerMove(const UIContext& ctx, int id, eng::Vec2 p) {
  for (Press& press : _presses)
    if (press.id == id && StillHas(press.control)) press.control->PointerMove(ctx, p);
}

void View::PointerUp(const UIContext& ctx, int id, eng::Vec2 p, bool canceled) {
  for (size_t i = 0; i < _presses.size(); ++i) {
    if (_presses[i].id != id) continue;
    Control* c = _presses[i].control;
    // Taken off the list before the release is delivered, since a click may hide the view and
    // clear _presses.
    _presses.erase(_presses.begin() + static_cast<long>(i));
    // Only interactive phases click: a tap that lands while hiding does nothing.
    const bool live = _phase == Phase::Shown || _phase == Phase::Showing;
    if (StillHas(c)) c->PointerUp(ctx, p, canceled || !live);
    return;
  }
}

// ---------------------------------------------------------------------------------------------
// Dialog

void Dialog::InitAlert(std::string body_, std::string affirmativeText, std::function<void()> onAffirmative,
                       std::string title_, std::string icon_, std::string dismissiveText,
                       std::function<void()> onDismissive) {
  // Can be called again on a used dialog: rows and buttons from before are dropped. A button whose
  // text is empty is not made.
  body = std::move(body_);
  title = std::move(title_);
  icon = std::move(icon_);
  _items.clear();
  _affirmative.reset();
  _dismissive.reset();
  // The dialog owns the button, so the handler holds a bare this; a shared pointer here would form
  // a cycle and keep the dialog alive for good.
  if (!affirmativeText.empty())
    _affirmative = std::make_shared<Button>(std::move(affirmativeText), [this, cb = std::move(onAffirmative)] { Press(cb); });
  if (!dismissiveText.empty())
    _dismissive = std::make_shared<Button>(std::move(dismissiveText), [this, cb = std::move(onDismissive)] { Press(cb); });
}

// Replaces the rows, title and icon and leaves a body or buttons set earlier in place. Rows report
// their position in options, starting at 0.
void Dialog::InitSimpleList(std::vector<Option> options, std::function<void(int)> onItemClick, std::string title_,
                            std::string icon_) {
  title = std::move(title_);
  icon = std::move(icon_);
  _onItemClick = std::move(onItemClick);
  _items.clear();
  for (size_t i = 0; i < options.size(); ++i) {
    const int index = static_cast<int>(i);
    _items.push_back(std::make_shared<ListItem>(std::move(options[i].text), std::move(options[i].icon), [this, index] {
      // Copied at the press: by default the callback runs after the hide, when the dialog may have
      // been filled with another list.
      auto cb = _onItemClick;
      Press([cb, index] {
        if (cb) cb(index);
      });
    }));
    _items.back()->picture = std::move(options[i].picture);
  }
}

// Null for an index out of range. The dialog keeps ownership, so the pointer lasts until the rows
// are next replaced.
ListItem* Dialog::item(int index) {
  if (index < 0 || index >= itemCount()) return nullptr;
  return _items[static_cast<size_t>(index)].get();
}

// The one way out for buttons and rows. Once a hide has begun further taps are ignored, so a quick
// double tap gives one answer. By default the callback waits for the hide to end; with
// callBackAtPress it runs right away.
void Dialog::Press(std::function<void()> callback) {
  if (_phase == Phase::Hiding || _phase == Phase::Hidden) return;
  if (!callBackAtPress) {
    Hide(std::move(callback));
    return;
  }
  // Hide comes first, so the callback already finds the dialog in phase Hiding.
  Hide();
  if (callback) callback();
}

// The footer buttons come last and so count as topmost. _scrollables is filled by LayoutCard,
// which means the content and rows are missing from this list until the first layout.
void Dialog::Controls(std::vector<Control*>& out) {
  for (Control* c : _scrollables) out.push_back(c);
  if (_dismissive) out.push_back(_dismissive.get());
  if (_affirmative) out.push_back(_affirmative.get());
}

// Sums the overlaps with the areas to keep clear. Areas that overlap each other are counted twice
// where the card covers both.
float Dialog::Covered(float x, float y, float w, float h) const {
  float area = 0.0f;
  const eng::Rect card{x, y, w, h};
  for (const eng::Rect& r : _clear) {
    const eng::Rect i = eng::Rect::Intersect(card, r);
    area += i.width * i.height;
  }
  return area;
}

void Dialog::PlaceClear(const UIContext& ctx, float w, float h, float x, Placement& best) const {
  // Tried: the middle, each edge of the screen, and just above and below each area to keep clear;
  // the card covering least of them wins, among equals the nearest to the middle.
  const float sh = ctx.screenHeight;
  const float margin = ctx.px(16);
  // For a card too tall for the screen hi falls back to margin, which keeps lo <= hi as std::clamp
  // requires.
  const float lo = margin, hi = std::max(margin, sh - margin - h);
  const float centredY = (sh - h) * 0.5f, centredX = (ctx.screenWidth - w) * 0.5f;
  // Example: screen 800 high, card 300, margin 16, and an area from y 300 to 400 to keep clear.
  // The middle (250) covers it, and the place above is clamped to 16 and still touches it. Both
  // 416, just below, and 484, the bottom edge, are free; 416 wins with a shift of 166 against 234.
  auto consider = [&](float y) {
    y = std::clamp(y, lo, hi);
    const float area = Covered(x, y, w, h);
    const float shift = std::fabs(y - centredY) + std::fabs(x - centredX);
    // A width of 0 means nothing is chosen yet. Areas within 0.5 square pixels count as equal, so
    // rounding does not outweigh the distance. best is carried from call to call, which lets
    // columns at different x compete.
    if (best.width <= 0.0f || area < best.area - 0.5f || (std::fabs(area - best.area) <= 0.5f && shift < best.shift))
      best = {x, y, w, h, area, shift};
  };
  consider(centredY);
  consider(lo);
  consider(hi);
  for (const eng::Rect& r : _clear) {
    consider(r.y - margin - h);
    consider(r.bottom() + margin);
  }
}

void Dialog::Layout(const UIContext& ctx) {
  const float sw = ctx.screenWidth, sh = ctx.screenHeight;
  float w = std::min(ctx.px(dp::kDialogMaxWidth), sw - 2 * ctx.px(dp::kDialogScreenMargin));
  // The minimum width beats the screen margin on narrow screens: at 300 dp the margins would leave
  // 252, and the card takes 280. At 360 dp it is 312.
  w = std::max(w, std::min(ctx.px(dp::kDialogMinWidth), sw - ctx.px(16)));
  if (!keepClear) {
    LayoutCard(ctx, w, (sw - w) * 0.5f, -1.0f);
    return;
  }
  // Placed once for a screen and a card: a card that followed moving bodies would run away from
  // the finger about to tap it.
  const eng::Vec2 key{sw, sh};
  if (!(_placedFor == key)) {
    _placedFor = key;
    _clear.clear();
    keepClear(_clear);
    Placement best;
    // A first layout, centred, just to learn the height at this width; the card is laid out again
    // below, where it is to stand.
    const float h = LayoutCard(ctx, w, (sw - w) * 0.5f, -1.0f);
    PlaceClear(ctx, w, h, (sw - w) * 0.5f, best);
    // On a wide screen a narrower card may stand beside what it would cover.
    const float narrow = std::max(ctx.px(dp::kDialogMinWidth), sw * 0.42f);
    // Tried when the full width still covers something in landscape. On a screen 900 dp wide the
    // card is 560 and the narrow one 378, placed at x = 16 and at x = 506; it has to cover less
    // than the wide card, or as little and nearer the middle, to replace it.
    if (best.area > 0.5f && sw > sh && narrow < w) {
      const float hn = LayoutCard(ctx, narrow, (sw - narrow) * 0.5f, -1.0f);
      const float margin = ctx.px(16);
      PlaceClear(ctx, narrow, hn, margin, best);
      PlaceClear(ctx, narrow, hn, sw - margin - narrow, best);
    }
    _placed = best;
  }
  // A card whose content grew or shrank since (its text or buttons arrived late) is placed again.
  if (LayoutCard(ctx, _placed.width, _placed.x, _placed.y) != _placed.height) _placedFor = {-1, -1};
}

// Stacks a fixed header, a middle that can scroll and a fixed footer. Controls are first measured
// into placed, with y counted from the top of the middle, and get their screen rects once the
// card's height is known. A negative top centres the card vertically. The height is returned
// unrounded, so that Layout can compare it with the one it stored.
float Dialog::LayoutCard(const UIContext& ctx, float w, float x, float top) {
  const float sw = ctx.screenWidth, sh = ctx.screenHeight;
  const float pad = ctx.px(dp::kDialogPadding);
  const float inner = std::max(1.0f, w - 2 * pad);

  // Header: the icon and the title.
  float header = 0.0f;
  const float iconW = icon.empty() ? 0.0f : ctx.px(dp::kIcon + 16);
  if (!title.empty()) {
    _titleLayout = &_titleCache.Get(title, ctx.px(dp::kTitleText), eng::Font::Medium, std::max(1.0f, inner - iconW));
    header = pad + std::max(_titleLayout->height, icon.empty() ? 0.0f : ctx.px(dp::kIcon));
  } else {
    // A shared empty layout stands in for missing text, so later code can read the pointer without
    // a null check.
    _titleLayout = &kEmptyLayout;
  }

  // Middle: body, content, list; it scrolls when the screen is too short.
  _bodyLayout = body.empty() ? &kEmptyLayout : &_bodyCache.Get(body, ctx.px(dp::kBodyText), eng::Font::Regular, inner);
  const bool hasButtons = _affirmative || _dismissive;
  // Footer: buttons at the bottom right, stacked when they do not fit side by side.
  float footer = 0.0f;
  bool stacked = false;
  if (hasButtons) {
    float total = ctx.px(8);
    if (_affirmative) total += _affirmative->PreferredWidth(ctx) + ctx.px(8);
    if (_dismissive) total += _dismissive->PreferredWidth(ctx) + ctx.px(8);
    // Example in dp: buttons 150 and 140 wide need 8 + 158 + 148 = 314, too much for a card of
    // 312, so they are stacked and the footer is 8 + 2 * 48 = 104 high. Side by side it is 52.
    stacked = total > w;
    footer = stacked ? ctx.px(8) + ctx.px(48) * static_cast<float>((_affirmative ? 1 : 0) + (_dismissive ? 1 : 0))
                     : ctx.px(52);
  }

  std::vector<Placed>& placed = _placedScratch;
  placed.clear();
  float y = 0.0f;
  const bool hasTitle = !title.empty();
  if (hasTitle) y += ctx.px(body.empty() && _content.empty() ? 12 : 16);
  else if (!_bodyLayout->lines.empty() || !_content.empty()) y += pad;
  _bodyTop = y;
  if (!_bodyLayout->lines.empty()) y += _bodyLayout->height;
  const float kTwoColumns = ctx.px(440);
  for (auto& c : _content) {
    if (!c->visible) continue;
    // Two columns need 440 dp inside the padding. A card 560 wide has 512, which gives two columns
    // of 248 with 16 between them.
    if (c->standsBeside && !placed.empty() && inner >= kTwoColumns) {
      // The row starts where the control before began; neither of the two gives up height, as a
      // shorter one would not make the row shorter.
      Placed& left = placed.back();
      const float gap = ctx.px(16);
      const float lw = std::floor((inner - gap) * 0.5f), rw = inner - gap - lw;
      left.w = lw;
      // Measured again because its width has shrunk, which can make wrapped text taller; the row
      // then takes the taller of the two.
      left.h = left.c->Measure(ctx, lw);
      left.give = 0.0f;
      const float h = c->Measure(ctx, rw);
      y = left.y + std::max(left.h, h);
      placed.push_back({c.get(), left.x + lw + gap, left.y, rw, h});  // `left` is stale from here
      continue;
    }
    if (y > 0) y += ctx.px(8);
    // The middle takes touches only on its controls' own rectangles: a button there gets the
    // whole 48 dp of a thumb's touch, not just the height it draws.
    float h = c->Measure(ctx, inner);
    if (dynamic_cast<Button*>(c.get()) || dynamic_cast<IconButton*>(c.get())) h = std::max(h, ctx.px(dp::kTouchTarget));
    placed.push_back({c.get(), pad, y, inner, h});
    // What a control offers to give up is held between 0 and its own height, so the shrinking
    // below cannot make a height negative.
    placed.back().give = std::clamp(c->HeightToGive(ctx, h), 0.0f, h);
    y += h;
  }
  if (!_items.empty()) {
    y += ctx.px(8);
    for (auto& item : _items) {
      const float h = item->Measure(ctx, w);
      // Rows span the whole card from x = 0, while the content above is inset by the padding.
      placed.push_back({item.get(), 0.0f, y, w, h});
      y += h;
    }
  }
  if (!hasButtons) y += _items.empty() ? pad : ctx.px(8);
  else if (_items.empty()) y += pad - ctx.px(4);
  // A middle taller than the card may show takes the room from the controls that can be drawn
  // smaller before it scrolls: in landscape the options under a picture stay in sight.
  const float maxH = sh - 2 * ctx.px(sh > sw ? 24 : 16);
  // Example in dp: maxH 368, header 60 and footer 52 leave 256 for a middle of 300, so over is 44.
  // A control that can give 30 shrinks by that much, what follows moves up by 30, and the last 14
  // are left to scrolling.
  float over = y - std::max(ctx.px(48), maxH - header - footer);
  float moved = 0.0f;
  for (Placed& p : placed) {
    // Moves up by what the controls above it gave, before its own share is added to moved.
    p.y -= moved;
    if (over <= 0.0f || p.give <= 0.0f) continue;
    const float taken = std::min(over, p.give);
    p.h -= taken;
    over -= taken;
    moved += taken;
  }
  y -= moved;
  _middleHeight = y;

  // At least 48 dp of the middle stay visible, even when header and footer use up the height; the
  // card may then grow past maxH.
  const float visibleMiddle = std::max(ctx.px(48), std::min(_middleHeight, maxH - header - footer));
  const float h = header + visibleMiddle + footer;
  _card = {std::floor(x), std::floor(top >= 0.0f ? top : (sh - h) * 0.5f), std::floor(w), std::floor(h)};
  _titleRect = {_card.x + pad + iconW, _card.y + pad, inner - iconW, _titleLayout->height};
  _middle = {_card.x, _card.y + header, _card.width, visibleMiddle};
  // Coasting goes by ctx.time and not by the number of calls, because the card is laid out several
  // times in a frame.
  _scroll = _fling.Advance(_scroll, _middleHeight - visibleMiddle, ctx.time);

  _scrollables.clear();
  for (const Placed& p : placed) {
    // The scroll offset is built into the rects, so drawing and hit tests of these controls need
    // no correction of their own.
    p.c->Arrange(ctx, {_card.x + p.x, _middle.y + p.y - _scroll, p.w, p.h});
    _scrollables.push_back(p.c);
  }
  float bx = _card.right() - ctx.px(8);
  float by = _card.bottom() - ctx.px(8) - ctx.px(dp::kButtonHeight);
  // The affirmative button is placed first and gets the right end, or the bottom when stacked.
  // With the card's right edge at 400 and widths of 80 and 100, it spans 312 to 392 and the
  // dismissive one 204 to 304.
  auto place = [&](Button* b) {
    const float bw = std::min(b->PreferredWidth(ctx), _card.width - ctx.px(16));
    if (stacked) {
      b->Arrange(ctx, {_card.right() - ctx.px(8) - bw, by, bw, ctx.px(dp::kButtonHeight)});
      by -= ctx.px(48);
    } else {
      b->Arrange(ctx, {bx - bw, by, bw, ctx.px(dp::kButtonHeight)});
      bx -= bw + ctx.px(8);
    }
  };
  if (_affirmative) place(_affirmative.get());
  if (_dismissive) place(_dismissive.get());
  return h;
}

void Dialog::Draw(eng::DrawList& list, const UIContext& ctx, int layer) {
  const float grow = _appear;
  // The content comes in over the second half, once the card is large enough to hold it.
  const float a = std::clamp(2.0f * _appear - 1.0f, 0.0f, 1.0f);
  list.AddRect({0, 0, ctx.screenWidth, ctx.screenHeight}, 0,
               colors::kScrim.withAlpha(std::clamp(dimAlpha, 0.0f, 1.0f) * grow), layer);
  // The card is opaque at every size: it grows from its centre as the dialog shows and shrinks as it
  // hides, its content clipped to it and fading with it, so nothing behind it shows through.
  const eng::Vec2 mid = _card.center();
  const eng::Rect card{mid.x - _card.width * grow * 0.5f, mid.y - _card.height * grow * 0.5f, _card.width * grow,
                       _card.height * grow};
  // Leaves before the first PushClip, so that pushes and pops stay paired.
  if (card.width < 1.0f || card.height < 1.0f) return;
  list.AddRect(card, ctx.px(4) * grow, colors::kSurface, layer, ctx.px(12) * grow);
  // The content is drawn at its final place and size; just this clip grows, so the text is
  // uncovered and not scaled.
  list.PushClip(card);
  if (!title.empty()) {
    if (!icon.empty())
      list.AddIcon(icon, {_card.x + ctx.px(dp::kDialogPadding + 12), _titleRect.y + std::min(_titleLayout->lineHeight, _titleRect.height) * 0.5f},
                   ctx.px(dp::kIcon), Fade(colors::kAccent, a), layer);
    DrawRichText(list, *_titleLayout, {_titleRect.x, _titleRect.y}, _titleRect.width, ctx.px(dp::kTitleText),
                 eng::Font::Medium, colors::kTextPrimary, eng::TextAlign::Left, layer, a);
  }
  list.PushClip(_middle);
  if (!_bodyLayout->lines.empty())
    DrawRichText(list, *_bodyLayout, {_card.x + ctx.px(dp::kDialogPadding), _middle.y + _bodyTop - _scroll},
                 _card.width - 2 * ctx.px(dp::kDialogPadding), ctx.px(dp::kBodyText), eng::Font::Regular,
                 colors::kTextSecondary, eng::TextAlign::Left, layer, a);
  // Controls scrolled wholly out of the middle are skipped; the clip cuts those that are partly in
  // view.
  for (Control* c : _scrollables)
    if (c->rect().bottom() > _middle.y && c->rect().y < _middle.bottom()) c->Draw(list, ctx, layer, a);
  list.PopClip();
  // Dividers mark a middle that scrolls, and a thin bar on its right edge tells how far along it is.
  if (_middleHeight > _middle.height + 0.5f) {
    const float t = std::max(1.0f, ctx.px(1));
    if (_scroll > 0.5f) list.AddRect({_middle.x, _middle.y, _middle.width, t}, 0, Fade(colors::kDivider, a), layer);
    if (_scroll < _middleHeight - _middle.height - 0.5f)
      list.AddRect({_middle.x, _middle.bottom() - t, _middle.width, t}, 0, Fade(colors::kDivider, a), layer);
    const float inset = ctx.px(4), barW = ctx.px(3);
    const float track = _middle.height - 2 * inset;
    // The bar's share of the track is the visible share of the content, but at least 24 dp. With
    // 300 of 600 visible and an inset of 4, the track is 292 and the bar 146; halfway through the
    // scroll it starts 73 down the track.
    const float barH = std::max(ctx.px(24), track * _middle.height / _middleHeight);
    const float along = maxScroll() > 0.0f ? _scroll / maxScroll() : 0.0f;
    list.AddRect({_middle.right() - ctx.px(3) - barW, _middle.y + inset + (track - barH) * along, barW, barH},
                 barW * 0.5f, Fade(colors::kTextDisabled, a), layer);
  }
  if (_dismissive) _dismissive->Draw(list, ctx, layer, a);
  if (_affirmative) _affirmative->Draw(list, ctx, layer, a);
  list.PopClip();
}

// A dialog that hands over at the press takes no new touches once it is on its way out: they belong
// to the game it uncovers. Any other dialog keeps the screen until it is gone.
bool Dialog::HitTest(const UIContext&, eng::Vec2) const {
  // The point is ignored: the scrim around the card takes touches as well, which lets a tap beside
  // the card reach PointerDown.
  if (callBackAtPress) return _phase == Phase::Shown || _phase == Phase::Showing;
  return _phase != Phase::Hidden;
}

// A press beside the card is merely noted, and PointerUp decides whether it was a tap on the
// background. Inside, the press goes to the topmost control that takes it, and one in the middle
// also starts a drag that may become a scroll.
void Dialog::PointerDown(const UIContext& ctx, int id, eng::Vec2 p) {
  if (!_card.Contains(p)) {
    _scrimPressed = true;
    _scrimPointer = id;
    return;
  }
  // A touch on a coasting list only stops it, as on a phone; it picks nothing.
  const bool stopsList = _middle.Contains(p) && _fling.coasting();
  if (_middle.Contains(p)) _fling.Begin(ctx.time);
  // Controls in the middle take pointers only where the middle shows them.
  std::vector<Control*> all;
  if (!stopsList) Controls(all);
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    Control* c = *it;
    const bool inMiddle = std::find(_scrollables.begin(), _scrollables.end(), c) != _scrollables.end();
    if (inMiddle && !_middle.Contains(p)) continue;
    if (!c->visible || !c->interactable) continue;
    // Controls in the middle go by their drawn rect, since an enlarged hit area could reach into
    // the neighbouring row; footer buttons keep theirs.
    eng::Rect hit = inMiddle ? c->rect() : c->HitRect(ctx);
    if (!hit.Contains(p) || !c->PointerDown(ctx, p)) continue;
    _presses.push_back({id, c});
    break;
  }
  // Recorded even when a control took the press, so that a scroll can start on a row or a button.
  if (_middle.Contains(p)) _drags.push_back({id, p, p, false});
}

void Dialog::PointerMove(const UIContext& ctx, int id, eng::Vec2 p) {
  for (Drag& d : _drags) {
    if (d.id != id) continue;
    const bool scrollable = _middleHeight > _middle.height + 0.5f;
    // Below 8 dp of vertical travel the touch still counts as a tap. Beyond it, in a middle that
    // can scroll, the pressed control gets a canceled release, so letting go after the scroll
    // picks nothing.
    if (!d.scrolling && scrollable && std::fabs(p.y - d.start.y) > ctx.px(8)) {
      d.scrolling = true;
      View::PointerUp(ctx, id, p, true);
    }
    if (d.scrolling) {
      // The content follows the finger: from y 200 to 180 the scroll grows by 20. The fling is fed
      // the same signed step, so coasting goes on in that direction.
      _scroll = std::clamp(_scroll - (p.y - d.last.y), 0.0f, maxScroll());
      _fling.Track(-(p.y - d.last.y), ctx.time);
    }
    d.last = p;
    // Once scrolling, the pointer belongs to the list and its moves stop reaching the controls.
    if (d.scrolling) return;
  }
  View::PointerMove(ctx, id, p);
}

bool Dialog::Wheel(const UIContext& ctx, eng::Vec2 p, eng::Vec2 delta) {
  if (!_middle.Contains(p) || maxScroll() <= 0.0f || delta.y == 0.0f) return false;
  // One notch moves about one list row.
  _scroll = std::clamp(_scroll - delta.y * ctx.px(dp::kListItemHeight), 0.0f, maxScroll());
  return true;
}

void Dialog::PointerUp(const UIContext& ctx, int id, eng::Vec2 p, bool canceled) {
  // Done while the drag is still listed. A canceled touch does not set the list coasting.
  for (const Drag& d : _drags)
    if (d.id == id && d.scrolling && !canceled) _fling.Release(ctx.time);
  _drags.erase(std::remove_if(_drags.begin(), _drags.end(), [id](const Drag& d) { return d.id == id; }), _drags.end());
  if (_scrimPressed && _scrimPointer == id) {
    _scrimPressed = false;
    // Closes only if the press began and ended beside the card and the dialog is neither modal nor
    // already going. Sliding onto the card before letting go calls it off.
    if (!canceled && !modal && !_card.Contains(p) && (_phase == Phase::Shown || _phase == Phase::Showing)) {
      if (!callBackAtPress) {
        Hide(onBackgroundTap);
      } else {
        // Copied before Hide, in the same order as Press: the hide starts first and the callback
        // follows at once.
        auto tapped = onBackgroundTap;
        Hide();
        if (tapped) tapped();
      }
    }
    // This pointer pressed no control, so the base class has nothing to release.
    return;
  }
  View::PointerUp(ctx, id, p, canceled);
}

// ---------------------------------------------------------------------------------------------
// Snackbar

void Snackbar::Controls(std::vector<Control*>& out) {
  if (_action) out.push_back(_action.get());
}

void Snackbar::Layout(const UIContext& ctx) {
  // The button is made at the first layout that needs it and kept afterwards. Its handler reads
  // onAction at the tap, so a reused bar runs the action of its present message.
  if (!actionText.empty() && !_action) {
    _action = std::make_shared<Button>(actionText, [this] {
      if (_phase == Phase::Hiding || _phase == Phase::Hidden) return;
      // The tap has answered the message, so the delayed hide is no longer needed.
      _timer.Kill();
      // The action answers the tap at once while the bar slides away: waiting for the slide
      // would leave the player half a second with nothing happening.
      std::function<void()> action = onAction;
      Hide();
      if (action) action();
    });
  }
  if (_action) _action->text = actionText;
  const float sw = ctx.screenWidth, sh = ctx.screenHeight;
  const bool floating = sw > ctx.px(600);
  const float size = ctx.px(14);
  const float actionW = _action ? std::min(_action->PreferredWidth(ctx), sw * 0.4f) : 0.0f;
  const float sidePad = ctx.px(24);
  float w = floating ? ctx.px(dp::kSnackbarMaxWidth) : sw;
  w = std::min(w, sw);
  // Example in dp on a screen of 360: without an action the text gets 360 - 24 - 24 = 312; with a
  // button of 80 it gets 360 - 24 - 96 = 240.
  const float textW = std::max(1.0f, w - sidePad - (_action ? actionW + ctx.px(16) : sidePad));
  _layout = &_cache.Get(text, size, eng::Font::Regular, textW);
  if (floating) {
    const float natural = sidePad + _layout->width + (_action ? actionW + ctx.px(16) : sidePad);
    // A floating bar shrinks to its text, down to 288 dp. Floating needs a screen wider than 600
    // dp, so w is 568 dp here and the clamp's bounds stay in order.
    w = std::clamp(natural, ctx.px(288), w);
  }
  const float h = std::max(ctx.px(dp::kSnackbarHeight), _layout->height + ctx.px(28));
  const float bottomGap = floating ? ctx.px(24) : 0.0f;
  // Above a bottom sheet, whose controls stay within reach while the message shows. There it fades
  // in and out in place: sliding, it would pass over the sheet's controls.
  const bool aboveSheet = ctx.bottomSheetTop >= 0.0f && ctx.bottomSheetTop < sh - bottomGap;
  const float shownY = (aboveSheet ? ctx.bottomSheetTop : sh - bottomGap) - h;
  // On a screen 800 high, a docked bar of 48 has shownY 752; it starts at 800, just out of sight,
  // and stands at 776 when _appear is 0.5.
  const float y = aboveSheet ? shownY : shownY + (h + bottomGap) * (1.0f - _appear);
  // Sliding bars stay opaque; those above a sheet fade because they do not move.
  _fade = aboveSheet ? _appear : 1.0f;
  _bar = {std::floor((sw - w) * 0.5f), std::floor(y), std::floor(w), std::ceil(h)};
  if (_action)
    _action->Arrange(ctx, {_bar.right() - ctx.px(8) - actionW, _bar.center().y - ctx.px(dp::kButtonHeight) * 0.5f, actionW,
                           ctx.px(dp::kButtonHeight)});
}

void Snackbar::Draw(eng::DrawList& list, const UIContext& ctx, int layer) {
  const bool floating = ctx.screenWidth > ctx.px(600);
  list.AddRect(_bar, floating ? ctx.px(4) : 0.0f, Fade(colors::kSnackbar, _fade), layer, ctx.px(6) * _fade);
  DrawRichText(list, *_layout, {_bar.x + ctx.px(24), _bar.center().y - _layout->height * 0.5f}, _layout->width, ctx.px(14),
               eng::Font::Regular, eng::Color::White(), eng::TextAlign::Left, layer, _fade);
  if (_action) _action->Draw(list, ctx, layer, _fade);
}

// A message on its way out no longer takes the touches meant for what it uncovers.
bool Snackbar::HitTest(const UIContext&, eng::Vec2 p) const {
  return _phase != Phase::Hidden && _phase != Phase::Hiding && _bar.Contains(p);
}

void Snackbar::PointerDown(const UIContext& ctx, int id, eng::Vec2 p) { PressControl(ctx, id, p); }

// ---------------------------------------------------------------------------------------------
// Toast

void Toast::Layout(const UIContext& ctx) {
  const float size = ctx.px(14);
  const float maxW = std::min(ctx.screenWidth - ctx.px(48), ctx.px(400));
  _layout = &_cache.Get(text, size, eng::Font::Regular, std::max(1.0f, maxW - ctx.px(32)));
  _textWidth = std::max(_layout->width, 1.0f);
  const float w = _textWidth + ctx.px(32);
  const float h = _layout->height + ctx.px(20);
  float bottom = ctx.screenHeight - ctx.px(88);
  // Each limit can only raise the toast, so the highest obstacle decides, whatever their order. On
  // a screen 800 dp high the bottom starts at 712; a snackbar at 752 allows 744 and changes
  // nothing, while a sheet at 600 lifts it to 584.
  if (ctx.bottomSheetTop >= 0.0f) bottom = std::min(bottom, ctx.bottomSheetTop - ctx.px(16));
  if (ctx.snackbarTop >= 0.0f) bottom = std::min(bottom, ctx.snackbarTop - ctx.px(8));
  if (ctx.toastFloor >= 0.0f) bottom = std::min(bottom, ctx.toastFloor - ctx.px(16));
  const float side = ctx.px(16);
  // Above the bottom: centred, at the left, at the right; or under the screen's top buttons.
  const float xs[] = {(ctx.screenWidth - w) * 0.5f, side, ctx.screenWidth - side - w, (ctx.screenWidth - w) * 0.5f};
  // Paired with xs by index; _spot picks one place out of both. The choice is kept, but the
  // coordinates are worked out at each layout, so a chosen toast still moves up for a sheet.
  const float tops[] = {bottom - h, bottom - h, bottom - h, ctx.px(96)};
  const eng::Vec2 screen{ctx.screenWidth, ctx.screenHeight};
  if (!keepClear) {
    _spot = 0;
  } else if (!(_placedFor == screen)) {
    // Chosen once for a screen: a toast that followed moving bodies would be hard to read.
    _placedFor = screen;
    _clear.clear();
    keepClear(_clear);
    // Negative until a first place has been measured.
    float least = -1.0f;
    for (int i = 0; i < 4; ++i) {
      const eng::Rect r{xs[i], tops[i], w, h};
      float covered = 0.0f;
      for (const eng::Rect& c : _clear) {
        const eng::Rect o = eng::Rect::Intersect(r, c);
        // Both sides have to be positive, as two negative ones would multiply to an area.
        if (o.width > 0.0f && o.height > 0.0f) covered += o.width * o.height;
      }
      // Strictly less, so on a tie the earlier place in the list stays.
      if (least < 0.0f || covered < least) {
        least = covered;
        _spot = i;
      }
      if (covered == 0.0f) break;
    }
  }
  // Rises by 8 dp into its place as it fades in, and sinks by the same when it hides.
  const float y = tops[_spot] + ctx.px(8) * (1.0f - _appear);
  _box = {std::floor(xs[_spot]), std::floor(y), std::ceil(w), std::ceil(h)};
}

void Toast::Draw(eng::DrawList& list, const UIContext& ctx, int layer) {
  list.AddRect(_box, std::min(_box.height * 0.5f, ctx.px(20)), Fade(colors::kToast, _appear), layer, ctx.px(2) * _appear);
  DrawRichText(list, *_layout, {_box.x + ctx.px(16), _box.y + ctx.px(10)}, _textWidth, ctx.px(14), eng::Font::Regular,
               eng::Color::White(), eng::TextAlign::Center, layer, _appear);
}

// ---------------------------------------------------------------------------------------------
// NavigationDrawer

NavigationDrawer::NavigationDrawer() { destroyOnHide = false; }

void NavigationDrawer::Controls(std::vector<Control*>& out) {
  // Hidden controls are listed too; PressControl skips them.
  for (auto& c : controls) out.push_back(c.get());
}

void NavigationDrawer::Layout(const UIContext& ctx) {
  // Leaves 56 dp of the screen free beside the drawer where it can: 304 wide on a screen of 360.
  // At 320 that would leave 264, so the minimum of 280 takes over.
  float w = std::min(ctx.px(dp::kDrawerMaxWidth), ctx.screenWidth - ctx.px(56));
  w = std::max(w, std::min(ctx.px(dp::kDrawerMinWidth), ctx.screenWidth));
  // At _appear 0 the panel lies wholly beyond the left edge. The controls are arranged from
  // _panel.x and slide along with it.
  const float x = -w * (1.0f - _appear);
  _panel = {std::floor(x), 0.0f, std::floor(w), ctx.screenHeight};
  float y = 0.0f;
  if (!headerTitle.empty() || !headerSubtitle.empty()) y = ctx.px(headerSubtitle.empty() ? 64 : 88);
  for (size_t i = 0; i < controls.size(); ++i) {
    Control* c = controls[i].get();
    if (!c->visible) continue;
    const bool last = i + 1 == controls.size();
    float h = c->Measure(ctx, _panel.width);
    // A tab view in last place is stretched to the bottom edge, so that its pages fill the drawer.
    if (last && dynamic_cast<TabView*>(c)) h = std::max(h, ctx.screenHeight - y);
    // Heights are cut at the bottom of the screen while y advances by the full height, so controls
    // that start below the edge end up with height 0.
    c->Arrange(ctx, {_panel.x, y, _panel.width, std::min(h, std::max(0.0f, ctx.screenHeight - y))});
    y += h;
  }
}

void NavigationDrawer::Draw(eng::DrawList& list, const UIContext& ctx, int layer) {
  list.AddRect({0, 0, ctx.screenWidth, ctx.screenHeight}, 0, Fade(colors::kScrim, _appear), layer);
  list.AddRect(_panel, 0, colors::kSurface, layer, ctx.px(16) * _appear);
  list.PushClip(_panel);
  if (!headerTitle.empty()) {
    eng::TextStyle st;
    st.size = ctx.px(dp::kTitleText);
    st.font = eng::Font::Medium;
    st.color = colors::kTextPrimary;
    st.layer = layer;
    st.valign = eng::TextVAlign::Middle;
    list.AddText(Ellipsize(headerTitle, st.size, st.font, _panel.width - ctx.px(32)), {_panel.x + ctx.px(16), ctx.px(36)}, st);
    if (!headerSubtitle.empty()) {
      st.size = ctx.px(14);
      st.font = eng::Font::Regular;
      st.color = colors::kTextSecondary;
      list.AddText(Ellipsize(headerSubtitle, st.size, st.font, _panel.width - ctx.px(32)), {_panel.x + ctx.px(16), ctx.px(62)}, st);
    }
  }
  // Drawn at full alpha because the panel slides in; just the scrim and the shadow change with
  // _appear.
  for (auto& c : controls)
    if (c->visible) c->Draw(list, ctx, layer, 1.0f);
  list.PopClip();
}

// Takes the whole screen until it is fully hidden, so that taps beside the panel reach PointerDown
// and not the world.
bool NavigationDrawer::HitTest(const UIContext&, eng::Vec2) const { return _phase != Phase::Hidden; }

void NavigationDrawer::PointerDown(const UIContext& ctx, int id, eng::Vec2 p) {
  // Acts at the press, unlike a dialog's background, which waits for the release.
  if (!_panel.Contains(p)) {
    // A tap beside the drawer closes it, as on a phone.
    if (_phase == Phase::Shown || _phase == Phase::Showing) Close();
    return;
  }
  PressControl(ctx, id, p);
}

// ---------------------------------------------------------------------------------------------
// Overlay

Overlay::Entry& Overlay::Add(ControlPtr control) {
  entries.push_back({});
  entries.back().control = std::move(control);
  // The entry is handed back so that the caller can set its anchor, size and scale in place.
  return entries.back();
}

void Overlay::Controls(std::vector<Control*>& out) {
  // A scale of 0.001 or less counts as not there. Layout, Draw and HitTest use the same limit; if
  // they differed, an entry could take touches without being seen.
  for (auto& e : entries)
    if (e.scale > 0.001f && e.control->visible) out.push_back(e.control.get());
}

void Overlay::Layout(const UIContext& ctx) {
  _hasCard = false;
  _bottomEntriesTop = -1.0f;
  for (auto& e : entries) {
    UIContext scaled = ctx;
    // The scale works through dp, so the control's own text and padding shrink along with its
    // rect. Negative scales count as 0.
    scaled.dp = ctx.dp * std::max(0.0f, e.scale);
    const eng::Vec2 size{e.sizeDp.x * scaled.dp, e.sizeDp.y * scaled.dp};
    // Offsets use the unscaled dp, so an entry grows around its pivot without drifting. Example:
    // screen 400 by 800 with dp 1, anchor (0.5, 1), offset (0, -20), pivot (0.5, 1), size 100 by
    // 50 and scale 0.5 give the point (200, 780) and a rect of 50 by 25 at (175, 755).
    const eng::Vec2 anchor{e.anchor.x * ctx.screenWidth + e.offsetDp.x * ctx.dp,
                           e.anchor.y * ctx.screenHeight + (e.offsetDp.y + offsetYDp) * ctx.dp};
    const eng::Rect r{anchor.x - e.pivot.x * size.x, anchor.y - e.pivot.y * size.y, size.x, size.y};
    e.control->Arrange(scaled, r);
    // Entries anchored to the bottom edge are the ones a toast has to stay above; the highest of
    // their tops is kept.
    if (e.scale > 0.001f && e.control->visible && e.anchor.y >= 1.0f)
      _bottomEntriesTop = _bottomEntriesTop < 0.0f ? r.y : std::min(_bottomEntriesTop, r.y);
    if (e.scale > 0.001f) {
      // The first entry starts the card's rect and later ones widen it, so the empty rect at (0,
      // 0) does not stretch it to the corner.
      if (!_hasCard) {
        _cardRect = r;
        _hasCard = true;
      } else {
        const float x0 = std::min(_cardRect.x, r.x), y0 = std::min(_cardRect.y, r.y);
        const float x1 = std::max(_cardRect.right(), r.right()), y1 = std::max(_cardRect.bottom(), r.bottom());
        _cardRect = {x0, y0, x1 - x0, y1 - y0};
      }
    }
  }
  // A negative padding means no card; Draw and HitTest check the same condition.
  if (_hasCard && cardPaddingDp >= 0) {
    const float p = ctx.px(cardPaddingDp);
    _cardRect = {_cardRect.x - p, _cardRect.y - p, _cardRect.width + 2 * p, _cardRect.height + 2 * p};
  }
}

// Reports what the last Layout found, so it has to be read after Layout, as the root does. It is
// -1 when no entry is anchored at the bottom.
float Overlay::toastFloor() const { return toastsAbove && _phase != Phase::Hidden ? _bottomEntriesTop : -1.0f; }

void Overlay::Draw(eng::DrawList& list, const UIContext& ctx, int layer) {
  // Without animateAlpha the overlay is drawn at full strength whatever _appear says; an entry's
  // own alpha still applies.
  const float a = animateAlpha ? _appear : 1.0f;
  if (fill.a > 0) list.AddRect({0, 0, ctx.screenWidth, ctx.screenHeight}, 0, Fade(fill, a), layer);
  if (_hasCard && cardPaddingDp >= 0) list.AddRect(_cardRect, ctx.px(4), Fade(colors::kSurface, a), layer, ctx.px(4));
  for (auto& e : entries) {
    if (e.scale <= 0.001f || !e.control->visible) continue;
    UIContext scaled = ctx;
    scaled.dp = ctx.dp * e.scale;
    e.control->Draw(list, scaled, layer, a * e.alpha);
  }
}

bool Overlay::HitTest(const UIContext& ctx, eng::Vec2 p) const {
  if (_phase == Phase::Hidden) return false;
  // A fill with no alpha does not block, as the player sees nothing that would explain it.
  if (fillBlocksInput && fill.a > 0) return true;
  // The card takes touches in its padding and in the gaps between entries too, so a near miss does
  // not reach the world.
  if (_hasCard && cardPaddingDp >= 0 && _cardRect.Contains(p)) return true;
  for (auto& e : entries)
    if (e.scale > 0.001f && e.control->visible && e.control->HitRect(ctx).Contains(p)) return true;
  return false;
}

// A touch that hits the fill or the card but no control presses nothing, yet it stays captured by
// this view.
void Overlay::PointerDown(const UIContext& ctx, int id, eng::Vec2 p) { PressControl(ctx, id, p); }

}  // namespace ui
