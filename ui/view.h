#pragma once
// The things a UIRoot opens, lays out over the whole screen and animates in and out: the base of
// dialogs, the snackbar, toasts, the drawer and overlays.
#include <functional>
#include <memory>
#include <vector>

#include "engine/draw_list.h"
#include "engine/tween.h"
#include "ui/control.h"
#include "ui/ui_context.h"

namespace ui {

class UIRoot;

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
  // While the view is shown: the top edge, in pixels, of its controls that a toast must not cover;
  // else < 0.
  virtual float toastFloor() const { return -1.0f; }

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

 private:
  // Whether `control` is still one of this view's (a press may outlive what it pressed).
  bool StillHas(Control* control);
  // Kept lists of the controls, for presses and for StillHas apart (a press may ask StillHas):
  // a tap or a drag on a view allocates nothing.
  std::vector<Control*> _pressScratch, _stillScratch;
};

using ViewPtr = std::shared_ptr<View>;

}  // namespace ui
