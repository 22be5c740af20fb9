#pragma once
// The card behind alerts, simple lists and the game's own dialog templates.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/buttons.h"
#include "ui/fling.h"
#include "ui/rich_text.h"
#include "ui/view.h"

namespace ui {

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
  // The same at position `at` of the content (past the end: at the end), for a header put above
  // what a template already holds.
  void InsertContent(size_t at, ControlPtr control) {
    _content.insert(_content.begin() + static_cast<std::ptrdiff_t>(std::min(at, _content.size())), std::move(control));
  }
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
  // out and when the screen or the card's height changes; the card moves up or down (on a wide screen also
  // narrower, to a side) to cover as little of it as it can. Unset: the card is centred.
  std::function<void(std::vector<eng::Rect>& out)> keepClear;
  // How dark the dimmed background gets once the dialog is shown (black at this opacity).
  float dimAlpha = colors::kScrim.a;
  // Buttons, items and the background call back at the press, while the dialog shrinks away, instead
  // of once it is gone, and touches go past it from then on: for a dialog whose answer starts play,
  // so that the player's next touch, however quick, lands in the game.
  bool callBackAtPress = false;

 private:
  void Press(std::function<void()> callback);
  // Lays the card out `w` wide at `x`, its top at `top` (< 0: centred); returns its height.
  float LayoutCard(const UIContext& ctx, float w, float x, float top);
  struct Placement {
    float x = 0.0f;
    float y = -1.0f;
    float width = 0.0f;
    float height = 0.0f;
    float area = 0.0f;   // of what must stay clear, covered
    float shift = 0.0f;  // from the middle of the screen
  };
  // A control of the middle as LayoutCard places it.
  struct Placed {
    Control* c;
    float x, y, w, h;
    float give = 0.0f;  // height the control may give up when the card is short of room
  };
  float Covered(float x, float y, float w, float h) const;
  void PlaceClear(const UIContext& ctx, float w, float h, float x, Placement& best) const;
  std::vector<eng::Rect> _clear;
  eng::Vec2 _placedFor{-1, -1};
  Placement _placed;
  std::shared_ptr<Button> _affirmative;
  std::shared_ptr<Button> _dismissive;
  std::vector<std::shared_ptr<ListItem>> _items;
  std::vector<ControlPtr> _content;
  std::function<void(int)> _onItemClick;
  std::vector<Control*> _scrollables;  // controls inside the scrolling middle, in order
  // LayoutCard's working list, kept: the card is laid out twice a frame while it shows.
  std::vector<Placed> _placedScratch;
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

}  // namespace ui
