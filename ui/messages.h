#pragma once
// Short messages at the bottom of the screen: the snackbar with its action, and toasts.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/tween.h"
#include "ui/buttons.h"
#include "ui/rich_text.h"
#include "ui/view.h"

namespace ui {

class Snackbar : public View {
 public:
  // A duration for a message that stays until the next one replaces it or its action is taken.
  static constexpr float kUntilReplaced = 100000.0f;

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
  // What must stay in sight while the toast shows (screen pixels), asked when it is first laid out
  // on a screen: the toast keeps its place above the bottom if that covers none of it, else goes to
  // the left or right there, else to the top, wherever it covers least. Unset: centred above the bottom.
  std::function<void(std::vector<eng::Rect>& out)> keepClear;
  const eng::Rect& box() const { return _box; }
  void CancelTimer() { _timer.Kill(); }

 private:
  friend class UIRoot;
  eng::TweenHandle _timer;
  eng::Rect _box;
  std::vector<eng::Rect> _clear;
  // The place chosen for the screen it was chosen on (0: centred above the bottom).
  int _spot = 0;
  eng::Vec2 _placedFor{-1.0f, -1.0f};
  const RichLayout* _layout = &kEmptyLayout;
  float _textWidth = 1.0f;
  RichLayoutCache _cache;
};

}  // namespace ui
