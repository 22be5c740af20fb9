#pragma once
// The kit's retained widgets. Views (dialogs, the snackbar, toasts, the drawer, overlays) are the
// things a UIRoot opens, lays out over the whole screen and animates; controls (buttons, switches,
// sliders, text fields, tabs, list items, labels) sit inside views and take the pointer.
//
// Sizes are dp and become pixels through UIContext::dp each frame, so a rotation or a new scale
// factor re-lays everything out at once.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/draw_list.h"
#include "engine/input.h"
#include "engine/tween.h"
#include "ui/rich_text.h"
#include "ui/theme.h"

namespace ui {

class UIRoot;
class TextField;

struct UIContext {
  float dp = 1.0f;  // pixels per dp
  float screenWidth = 540.0f;
  float screenHeight = 960.0f;
  // Top edge, in pixels, of the bottom sheets laid out so far in this pass; < 0: none is shown.
  // Messages that appear near the bottom stay above it instead of covering the sheet's controls.
  float bottomSheetTop = -1.0f;
  // Top edge of the snackbar shown, laid out before the toasts; < 0: none. A toast stays above it.
  float snackbarTop = -1.0f;
  // Real seconds since the start, for motion that goes on between touches (a flung list).
  double time = 0.0;
  float px(float dpValue) const { return dpValue * dp; }
};

// A list keeps moving after a quick flick and slows down on its own, as phone lists do. Fed with
// the finger's movement while it drags, then asked each frame how far the list coasts.
class Fling {
 public:
  // A finger came down at `time`: whatever was coasting stops under it.
  void Begin(double time);
  // The finger moved the content by `delta` pixels at `time`.
  void Track(float delta, double time);
  // The finger lifted at `time`: coast when it was still moving fast.
  void Release(double time);
  void Stop() { _coasting = false; _velocity = 0.0f; }
  bool coasting() const { return _coasting; }
  // How far the content moves from the last step to `time` (0 when not coasting).
  float Step(double time);
  // `offset` moved on by this frame's coasting and kept within [0, max]; an end stops the list.
  float Advance(float offset, float max, double time);

  // Slower than this (pixels per second) a list is at rest; the speed falls by e in kDecaySeconds.
  static constexpr float kRestSpeed = 40.0f;
  static constexpr float kDecaySeconds = 0.33f;
  // A finger that held still this long before lifting has stopped the list.
  static constexpr double kHeldStill = 0.08;

 private:
  float _velocity = 0.0f;
  double _lastTime = 0.0;
  bool _coasting = false;
};

// ---------------------------------------------------------------------------------------------
// Controls

class Control {
 public:
  virtual ~Control() = default;

  // Preferred height in pixels for a width in pixels.
  virtual float Measure(const UIContext& ctx, float width) = 0;
  // Places the control (and its children) in screen pixels.
  virtual void Arrange(const UIContext& ctx, const eng::Rect& rect);
  virtual void Draw(eng::DrawList& list, const UIContext& ctx, int layer, float alpha) = 0;

  // Pointer: a control that returns true from PointerDown receives the moves and the release.
  // `canceled` is true when the press turned into a scroll or the view closed.
  virtual bool PointerDown(const UIContext& ctx, eng::Vec2 p);
  virtual void PointerMove(const UIContext& /*ctx*/, eng::Vec2 /*p*/) {}
  virtual void PointerUp(const UIContext& ctx, eng::Vec2 p, bool canceled);
  // The area that takes the pointer: the control grown to the 48 dp touch target.
  virtual eng::Rect HitRect(const UIContext& ctx) const;
  // A text field that wants the keyboard after a tap; others return null.
  virtual TextField* FocusTarget() { return nullptr; }
  // For views that walk the tree (focus, tests).
  virtual void Children(std::vector<Control*>& /*out*/) {}

  const eng::Rect& rect() const { return _rect; }
  bool pressed() const { return _pressed; }

  bool visible = true;
  bool interactable = true;

 protected:
  virtual void OnClick() {}
  eng::Rect _rect;
  bool _pressed = false;
};

using ControlPtr = std::shared_ptr<Control>;

inline const RichLayout kEmptyLayout{};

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
  float _layoutWidth = -1.0f;
  float _layoutDp = 0.0f;
  std::string _layoutText;
};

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

// Decides whether a field's text is acceptable. The field hands itself over with Init when the
// validator is set and asks IsTextValid after each change; the validator may be a scene component.
class TextFieldValidator {
 public:
  virtual ~TextFieldValidator() = default;
  virtual void Init(TextField& /*field*/) {}
  virtual bool IsTextValid() = 0;
};

// A single-line UTF-8 text field: floating label, caret, backspace by code point, maximum length in
// code points, a validation message under the line.
class TextField : public Control {
 public:
  TextField() = default;
  explicit TextField(std::string label, size_t maxLength = 0);

  float Measure(const UIContext& ctx, float width) override;
  void Draw(eng::DrawList& list, const UIContext& ctx, int layer, float alpha) override;
  TextField* FocusTarget() override { return interactable ? this : nullptr; }

  const std::string& text() const { return _text; }
  // Replaces the text (cleaned and cut to maxLength), puts the caret at its end, validates and calls
  // onChanged when the text differs.
  void setText(std::string_view text);
  // Inserts typed text at the caret, within maxLength.
  void Insert(std::string_view utf8);
  void Backspace();
  void DeleteForward();
  void MoveCaret(int codePoints);
  void CaretHome() { _caret = 0; }
  void CaretEnd() { _caret = _text.size(); }
  size_t caret() const { return _caret; }  // byte offset
  // Reads this frame's typed text and editing keys; called by the root while focused.
  void HandleInput(const eng::Input& input);

  bool focused() const { return _focused; }
  void setFocused(bool f) { _focused = f; }

  // Non-owning; may be a component. Init(*this) runs here; null removes it.
  void setValidator(TextFieldValidator* validator);
  // Owning form, for a validator made for this field alone: it lives as long as the field does.
  void setValidator(std::shared_ptr<TextFieldValidator> validator);
  // A validator as a function, for callers without a component.
  void setValidator(std::function<bool(const std::string&)> isValid);
  bool valid() const { return _valid; }
  // Shown in the error colour under the field while the text is invalid.
  std::string invalidMessage = "Text is invalid.";
  // Shown under the field while the text is valid; empty for none.
  std::string helperText;

  std::string label;
  size_t maxLength = 0;  // code points; 0: no limit
  std::function<void(const std::string&)> onChanged;

 private:
  void Changed();
  std::string _text;
  size_t _caret = 0;
  bool _focused = false;
  bool _valid = true;
  TextFieldValidator* _validator = nullptr;
  std::shared_ptr<TextFieldValidator> _ownedValidator;
  std::function<bool(const std::string&)> _isValid;
  float _scrollX = 0.0f;
};

// Tabs 48 dp tall with an underline under the current one, over the current page's controls.
class TabView : public Control {
 public:
  struct Page {
    std::string title;
    std::vector<ControlPtr> controls;
  };

  float Measure(const UIContext& ctx, float width) override;
  void Arrange(const UIContext& ctx, const eng::Rect& rect) override;
  void Draw(eng::DrawList& list, const UIContext& ctx, int layer, float alpha) override;
  bool PointerDown(const UIContext& ctx, eng::Vec2 p) override;
  void PointerMove(const UIContext& ctx, eng::Vec2 p) override;
  void PointerUp(const UIContext& ctx, eng::Vec2 p, bool canceled) override;
  eng::Rect HitRect(const UIContext&) const override { return _rect; }
  void Children(std::vector<Control*>& out) override;

  int AddPage(std::string title);
  Page* page(int index);
  int pageCount() const { return static_cast<int>(_pages.size()); }
  int currentPage() const { return _current; }
  // Out-of-range pages are refused (false, logged).
  bool setPage(int index);
  std::function<void(int)> onPageChanged;

 private:
  std::vector<Page> _pages;
  int _current = 0;
  float _scroll = 0.0f;
  float _contentHeight = 0.0f;
  // The press being tracked: a tab, a control of the page, or a scroll of the page.
  int _pressedTab = -1;
  Control* _pressedControl = nullptr;
  bool _scrolling = false;
  eng::Vec2 _downAt;
  eng::Vec2 _last;
  Fling _fling;
};

// ---------------------------------------------------------------------------------------------
// Views

class View : public std::enable_shared_from_this<View> {
 public:
  enum class Phase { Hidden, Showing, Shown, Hiding };
  // Stacking, low to high; within a kind, later opened is higher.
  enum class Kind { Mask = 0, Panel = 1, Drawer = 2, Dialog = 3, Snackbar = 4, Toast = 5 };

  virtual ~View();

  virtual Kind kind() const = 0;
  // A dialog that blocks the game. It covers every other view opened before it, the snackbar and
  // toasts among them; a snackbar or toast opened while it shows (the answer to a tap in it) comes
  // above it.
  virtual bool blocksGame() const { return false; }
  virtual void Layout(const UIContext& ctx) = 0;
  virtual void Draw(eng::DrawList& list, const UIContext& ctx, int layer) = 0;
  // True where the view takes pointers (and hides them from the world).
  virtual bool HitTest(const UIContext& ctx, eng::Vec2 p) const = 0;
  virtual void PointerDown(const UIContext& ctx, int id, eng::Vec2 p);
  virtual void PointerMove(const UIContext& ctx, int id, eng::Vec2 p);
  virtual void PointerUp(const UIContext& ctx, int id, eng::Vec2 p, bool canceled);
  // Controls that take pointers, topmost last.
  virtual void Controls(std::vector<Control*>& out);
  // A mouse wheel turned over the view (delta as eng::Input::scrollDelta); true when it scrolled.
  virtual bool Wheel(const UIContext& /*ctx*/, eng::Vec2 /*p*/, eng::Vec2 /*delta*/) { return false; }
  // For a sheet anchored to the bottom edge while it is shown: its top edge in pixels; else < 0.
  virtual float bottomSheetTop() const { return -1.0f; }

  // Animates in over 0.5 s; opens the view on `root` first if it is not open there.
  void Show();
  // Animates out over 0.5 s, then runs `onHidden` (if given), then the view's own onHidden, and
  // closes it when destroyOnHide. A second Hide while hiding only adds its callback.
  void Hide(std::function<void()> onHidden = {});
  // Jumps the running animation to its end (a hide under way closes the view at once).
  void ImmediatelyCompleteAnimation();

  // Marks the view shown with no animation (views whose owner animates them another way).
  void SetShownNow() {
    _phase = Phase::Shown;
    _appear = 1.0f;
  }
  Phase phase() const { return _phase; }
  bool isOpen() const { return _root != nullptr; }
  bool isShownOrShowing() const { return _phase == Phase::Shown || _phase == Phase::Showing; }
  // 0 hidden … 1 shown, eased.
  float appear() const { return _appear; }
  UIRoot* root() const { return _root; }

  bool destroyOnHide = true;
  std::function<void()> onHidden;

 protected:
  friend class UIRoot;
  // Helper for views with controls: routes a press to the topmost control under p.
  bool PressControl(const UIContext& ctx, int id, eng::Vec2 p);
  void FinishHide();

  UIRoot* _root = nullptr;
  Phase _phase = Phase::Hidden;
  float _appear = 0.0f;
  eng::TweenHandle _animation;
  std::vector<std::function<void()>> _hideCallbacks;
  struct Press {
    int id;
    Control* control;
  };
  std::vector<Press> _presses;
};

using ViewPtr = std::shared_ptr<View>;

// Alert and list dialogs share this card: title with optional icon, rich body, custom controls,
// list items, buttons at the bottom right. Buttons and items hide the dialog first and call back
// when the hide animation is over.
class Dialog : public View {
 public:
  Kind kind() const override { return Kind::Dialog; }
  bool blocksGame() const override { return modal; }
  void Layout(const UIContext& ctx) override;
  void Draw(eng::DrawList& list, const UIContext& ctx, int layer) override;
  bool HitTest(const UIContext& ctx, eng::Vec2 p) const override;
  void PointerDown(const UIContext& ctx, int id, eng::Vec2 p) override;
  void PointerMove(const UIContext& ctx, int id, eng::Vec2 p) override;
  void PointerUp(const UIContext& ctx, int id, eng::Vec2 p, bool canceled) override;
  void Controls(std::vector<Control*>& out) override;
  bool Wheel(const UIContext& ctx, eng::Vec2 p, eng::Vec2 delta) override;

  // Alert: the body and up to two buttons. Either callback may be empty.
  void InitAlert(std::string body, std::string affirmativeText, std::function<void()> onAffirmative,
                 std::string title = {}, std::string icon = {}, std::string dismissiveText = {},
                 std::function<void()> onDismissive = {});
  // Simple list: one item per option, the item's index from 0 passed to onItemClick.
  struct Option {
    std::string text;
    std::string icon;
    ListItem::Picture picture;  // in place of the icon when set
  };
  void InitSimpleList(std::vector<Option> options, std::function<void(int)> onItemClick, std::string title = {},
                      std::string icon = {});

  // Controls placed between the body and the list (text fields, switches, a header).
  void AddContent(ControlPtr control) { _content.push_back(std::move(control)); }
  const std::vector<ControlPtr>& content() const { return _content; }
  void ClearContent() { _content.clear(); }

  // The card, in pixels, as last laid out.
  const eng::Rect& card() const { return _card; }
  // The part between the title and the buttons that scrolls when its content is taller, in
  // pixels as last laid out, and how far it is scrolled (0 … maxScroll()).
  const eng::Rect& scrollArea() const { return _middle; }
  float scrollOffset() const { return _scroll; }
  float maxScroll() const { return std::max(0.0f, _middleHeight - _middle.height); }
  int itemCount() const { return static_cast<int>(_items.size()); }
  ListItem* item(int index);
  Button* affirmativeButton() { return _affirmative.get(); }
  Button* dismissiveButton() { return _dismissive.get(); }

  std::string title;
  std::string icon;
  std::string body;
  // Modal: a tap on the dimmed background does nothing; otherwise it hides the dialog and then
  // calls onBackgroundTap.
  bool modal = false;
  std::function<void()> onBackgroundTap;
  // What must stay in sight while the card shows (screen pixels), asked when the card is first laid
  // out and when the screen or the card changes size; the card moves up or down to cover as little
  // of it as it can. Unset: the card is centred.
  std::function<void(std::vector<eng::Rect>& out)> keepClear;
  // How dark the dimmed background gets once the dialog is shown (black at this opacity).
  float dimAlpha = colors::kScrim.a;
  // Buttons, items and the background call back at the press, while the dialog shrinks away, instead
  // of once it is gone, and touches go past it from then on: for a dialog whose answer starts play,
  // so that the player's next touch, however quick, lands in the game.
  bool callBackAtPress = false;

 private:
  void Press(std::function<void()> callback);
  float PlaceCard(const UIContext& ctx, float w, float h);
  float PlaceClear(const UIContext& ctx, float w, float h);
  std::vector<eng::Rect> _clear;
  eng::Rect _placedFor{-1, -1, -1, -1};
  float _placedY = 0.0f;
  std::shared_ptr<Button> _affirmative;
  std::shared_ptr<Button> _dismissive;
  std::vector<std::shared_ptr<ListItem>> _items;
  std::vector<ControlPtr> _content;
  std::function<void(int)> _onItemClick;
  std::vector<Control*> _scrollables;  // controls inside the scrolling middle, in order
  eng::Rect _card;
  eng::Rect _titleRect;
  eng::Rect _middle;  // scrolling area between title and buttons
  Fling _fling;
  float _middleHeight = 0.0f;
  float _scroll = 0.0f;
  const RichLayout* _titleLayout = &kEmptyLayout;
  const RichLayout* _bodyLayout = &kEmptyLayout;
  RichLayoutCache _titleCache;
  RichLayoutCache _bodyCache;
  float _bodyTop = 0.0f;  // offset of the body inside the middle
  bool _scrimPressed = false;
  int _scrimPointer = 0;
  struct Drag {
    int id;
    eng::Vec2 last;
    eng::Vec2 start;
    bool scrolling;
  };
  std::vector<Drag> _drags;
};

class Snackbar : public View {
 public:
  Kind kind() const override { return Kind::Snackbar; }
  void Layout(const UIContext& ctx) override;
  void Draw(eng::DrawList& list, const UIContext& ctx, int layer) override;
  bool HitTest(const UIContext& ctx, eng::Vec2 p) const override;
  void PointerDown(const UIContext& ctx, int id, eng::Vec2 p) override;
  void Controls(std::vector<Control*>& out) override;

  std::string text;
  float duration = 4.0f;  // seconds shown before it hides itself; <= 0: until hidden
  std::string actionText;
  std::function<void()> onAction;  // runs when the action is tapped, as the bar starts to hide

  const eng::Rect& bar() const { return _bar; }
  // Stops the countdown that hides it.
  void CancelTimer() { _timer.Kill(); }
  Button* actionButton() { return _action.get(); }

 private:
  friend class UIRoot;
  eng::TweenHandle _timer;
  std::shared_ptr<Button> _action;
  eng::Rect _bar;
  float _fade = 1.0f;
  const RichLayout* _layout = &kEmptyLayout;
  RichLayoutCache _cache;
};

// A short message in a small rounded box above the bottom edge; it takes no pointers.
class Toast : public View {
 public:
  Kind kind() const override { return Kind::Toast; }
  void Layout(const UIContext& ctx) override;
  void Draw(eng::DrawList& list, const UIContext& ctx, int layer) override;
  bool HitTest(const UIContext&, eng::Vec2) const override { return false; }

  std::string text;
  float duration = 2.0f;
  const eng::Rect& box() const { return _box; }
  void CancelTimer() { _timer.Kill(); }

 private:
  friend class UIRoot;
  eng::TweenHandle _timer;
  eng::Rect _box;
  const RichLayout* _layout = &kEmptyLayout;
  float _textWidth = 1.0f;
  RichLayoutCache _cache;
};

// The side menu: slides from the left edge over a scrim; a header, then its controls (usually one
// TabView). Kept when closed.
class NavigationDrawer : public View {
 public:
  NavigationDrawer();
  Kind kind() const override { return Kind::Drawer; }
  void Layout(const UIContext& ctx) override;
  void Draw(eng::DrawList& list, const UIContext& ctx, int layer) override;
  bool HitTest(const UIContext& ctx, eng::Vec2 p) const override;
  void PointerDown(const UIContext& ctx, int id, eng::Vec2 p) override;
  void Controls(std::vector<Control*>& out) override;

  void Open() { Show(); }
  void Close() { Hide(); }
  // Open, or opening.
  bool isPanelOpen() const { return isShownOrShowing(); }

  std::string headerTitle;
  std::string headerSubtitle;
  std::vector<ControlPtr> controls;
  const eng::Rect& panel() const { return _panel; }

 private:
  eng::Rect _panel;
};

// Controls placed freely on the screen: each one anchored to a point of the screen (0..1) with an
// offset and a size in dp. Optional card background per entry.
class Overlay : public View {
 public:
  struct Entry {
    ControlPtr control;
    eng::Vec2 anchor{0.5f, 0.5f};  // point of the screen, 0..1
    eng::Vec2 pivot{0.5f, 0.5f};   // point of the control placed on the anchor, 0..1
    eng::Vec2 offsetDp;            // y down
    eng::Vec2 sizeDp{48.0f, 48.0f};
    float scale = 1.0f;            // about the pivot; 0 hides it
    float alpha = 1.0f;
  };
  explicit Overlay(Kind kind = Kind::Panel) : _kind(kind) {}
  Kind kind() const override { return _kind; }
  void Layout(const UIContext& ctx) override;
  void Draw(eng::DrawList& list, const UIContext& ctx, int layer) override;
  bool HitTest(const UIContext& ctx, eng::Vec2 p) const override;
  void PointerDown(const UIContext& ctx, int id, eng::Vec2 p) override;
  void Controls(std::vector<Control*>& out) override;

  Entry& Add(ControlPtr control);
  std::vector<Entry> entries;
  // A white card drawn behind all entries, around their union, with this padding; < 0: none.
  float cardPaddingDp = -1.0f;
  // Whole-screen fill under the entries (a mask); transparent: none.
  eng::Color fill{0, 0, 0, 0};
  bool fillBlocksInput = false;
  // Shifts every entry down by this many dp (panels slide with it); the show animation of the kit
  // fades the overlay unless animateAlpha is false.
  float offsetYDp = 0.0f;
  bool animateAlpha = true;

 private:
  Kind _kind;
  eng::Rect _cardRect;
  bool _hasCard = false;
};

}  // namespace ui
