#pragma once
// The game's animated UI components: buttons that pop in and out by scaling, panels that slide up
// from the bottom edge, a translucent mask over the universe; ScaleUI sizes the whole UI for the
// screen; DataBind copies a scene value into another each frame; SyncTabViews keeps several tab
// views on the same tab.
//
// Each element draws through an overlay view of the scene's UIRoot, open while the element's
// object is active.
#include <functional>
#include <memory>

#include "core/behavior.h"
#include "engine/tween.h"
#include "ui/ui_root.h"
#include "ui/overlay.h"
#include "ui/tab_view.h"

class UIElement : public Behavior {
 public:
  // The running show or hide animation, or none.
  eng::TweenHandle animationTween;

  // The base versions only finish the running animation.
  virtual void Show();
  virtual void Hide(std::function<void()> onComplete = {});
  // Jumps the running animation to its end state (running its completion) and clears it.
  void ImmediatelyCompleteAnimation();

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void LateUpdate() override;

  // The overlay this element draws through; subclasses fill it.
  const std::shared_ptr<ui::Overlay>& overlay() const { return _overlay; }

 protected:
  explicit UIElement(ui::View::Kind kind = ui::View::Kind::Panel);
  // Copies the element's animated state into the overlay before it is laid out.
  virtual void Sync() {}
  eng::TweenRunner& tweens();
  ui::UIRoot* uiRoot();

  std::shared_ptr<ui::Overlay> _overlay;
};

// Show: activate, then scale to (1, 1, 1) over 0.5 s. Hide: scale to (0, 0, 1) over 0.5 s, then
// deactivate. The scale is the object's local scale; the control is drawn at it.
class UIButton : public UIElement {
 public:
  UIButton();
  void Show() override;
  void Hide(std::function<void()> onComplete = {}) override;

  // Its layout rectangle: anchor, pivot, offset and size in dp.
  ui::Overlay::Entry& layout() { return _overlay->entries.front(); }
  void setControl(ui::ControlPtr control) { layout().control = std::move(control); }

 protected:
  void Sync() override;
};

// Show: activate, then move the anchored y position to 20 over 0.5 s. Hide: move it to −160 over
// 0.5 s, then deactivate and run onComplete. The anchored y is dp above the bottom edge.
class UIPanel : public UIElement {
 public:
  static constexpr float kShownY = 20.0f;
  static constexpr float kHiddenY = -160.0f;

  UIPanel();
  void Show() override;
  void Hide(std::function<void()> onComplete = {}) override;

  float anchoredY = kShownY;
  // Its layout rectangle: the panel's controls, placed in the overlay (anchored to the bottom
  // edge by default), with a white card behind them.
  ui::Overlay::Entry& Add(ui::ControlPtr control);

 protected:
  void Sync() override;
};

// Show: fade the mask's alpha to 0.85 over 0.5 s. Hide: fade it to 0 over 0.5 s, then run
// onComplete. The mask covers the whole screen under the rest of the UI and takes no pointers.
class UIMask : public UIElement {
 public:
  static constexpr float kShownAlpha = 0.85f;

  UIMask();
  void Show() override;
  void Hide(std::function<void()> onComplete = {}) override;

  eng::Color color() const { return _color; }
  // Sets red, green and blue; the current alpha is kept.
  void setColor(eng::Color c);
  float alpha() const { return _color.a; }
  // The sprite's alpha at once (an animation of its own, such as the level transition's, drives it).
  void setAlpha(float a) { _color.a = a; }

 protected:
  void Sync() override;

 private:
  eng::Color _color{1, 1, 1, 0};
};

// Writes the value of `source` into `destination` every frame. Put it on an object that stays
// active: binding the active flag of its own object would stop it.
class DataBind : public Behavior {
 public:
  template <typename T>
  void Bind(std::function<T()> source, std::function<void(T)> destination) {
    if (!source || !destination) {
      eng::Log::error("DataBind needs both a source and a destination.");
      _copy = nullptr;
      return;
    }
    _copy = [source = std::move(source), destination = std::move(destination)] { destination(source()); };
  }
  // A destination that sets an object's active flag, and does nothing once the object is gone.
  static std::function<void(bool)> ActiveFlag(eng::GameObject& object);
  bool bound() const { return static_cast<bool>(_copy); }

  void Update() override;

 private:
  std::function<void()> _copy;
};

class SyncTabViewsState : public Singleton<SyncTabViewsState> {
 public:
  int currentPage = 0;
};

class SyncTabViews : public Behavior {
 public:
  // The tab view kept in step; currentPage starts from its page.
  void setTabView(std::shared_ptr<ui::TabView> view);
  const std::shared_ptr<ui::TabView>& tabView() const { return _tabView; }
  int currentPage = 0;

  void Update() override;

 private:
  std::shared_ptr<ui::TabView> _tabView;
};

// Sizes the UI for the screen every frame from the Constants resource (when the scene has a
// ResourceManager) or from `constants`.
class ScaleUI : public Behavior {
 public:
  void Update() override;
  // The screen's density in dots per inch (the platform's dpi(), 0 when unknown).
  float screenDpi = 0.0f;
  ui::ScaleConstants constants;
  ui::UIRoot* root = nullptr;  // default: ui::UIRoot::Of(scene)
};
