/*
 * Turns scene objects into pieces of the UI. A UIElement owns an overlay, opens it on the UI root
 * while enabled, and copies its state there through Sync. Button, panel and mask each tween one
 * value of their own (scale, height, alpha), which Sync passes on; starting an animation finishes
 * the running one first. The remaining classes poll in Update, to run a copy function, keep tab
 * views on a common page or set the root's scale.
 */
#include "visuals/ui_elements.h"

#include <algorithm>

#include "engine/tween.h"
#include "services/resource_manager.h"
#include "ui/overlay.h"
#include "ui/tab_view.h"

UIElement::UIElement(ui::View::Kind kind) : _overlay(std::make_shared<ui::Overlay>(kind)) { _overlay->destroyOnHide = false; }

eng::TweenRunner& UIElement::tweens() { return Tweens(scene()); }

ui::UIRoot* UIElement::uiRoot() { return ui::UIRoot::Of(scene()); }

void UIElement::Show() { ImmediatelyCompleteAnimation(); }

void UIElement::Hide(std::function<void()>) { ImmediatelyCompleteAnimation(); }

void UIElement::ImmediatelyCompleteAnimation() {
  if (!animationTween.IsActive()) {
    animationTween = {};
    return;
  }
  eng::TweenHandle running = animationTween;
  // Emptied before Complete(), because completing a Hide runs its callback, and a callback that
  // starts a new animation would otherwise have its handle wiped.
  animationTween = {};
  running.Complete();
}

void UIElement::OnEnable() {
  Behavior::OnEnable();
  if (ui::UIRoot* root = uiRoot()) {
    root->Open(_overlay);
    _overlay->SetShownNow();
  }
  Sync();
}

void UIElement::OnDisable() {
  // An inactive element is hidden, not merely taken off the root.
  _overlay->Hide();
  _overlay->ImmediatelyCompleteAnimation();
  // Closed on the root that holds it, which need not be the one uiRoot() would find now.
  if (ui::UIRoot* root = _overlay->root()) root->Close(_overlay.get());
}

void UIElement::OnDestroy() {
  if (ui::UIRoot* root = _overlay->root()) root->Close(_overlay.get());
}

void UIElement::LateUpdate() {
  // A root made after this element was enabled picks the overlay up here.
  if (!_overlay->isOpen())
    if (ui::UIRoot* root = uiRoot()) {
      root->Open(_overlay);
      _overlay->SetShownNow();
    }
  Sync();
}

// ---------------------------------------------------------------------------------------------

UIButton::UIButton() : UIElement(ui::View::Kind::Panel) {
  _overlay->Add(std::make_shared<ui::IconButton>());
  _overlay->animateAlpha = false;
}

void UIButton::Sync() {
  const eng::Vec3 s = gameObject().localScale();
  // The smaller axis wins and negatives stop at zero: {0.5, 0.8} gives 0.5, and {-0.1, 1} gives 0.
  layout().scale = std::max(0.0f, std::min(s.x, s.y));
}

void UIButton::Show() {
  UIElement::Show();
  // Must come after the call above: finishing a running Hide deactivates the object, and this
  // switches it on again.
  gameObject().SetActive(true);
  eng::GameObject* object = &gameObject();
  animationTween = tweens()
                       .To([object] { return object->localScale(); }, [object](eng::Vec3 v) { object->setLocalScale(v); },
                           eng::Vec3{1, 1, 1}, ui::kAnimationSeconds)
                       .SetLink(object->life());
}

void UIButton::Hide(std::function<void()> onComplete) {
  UIElement::Hide();
  eng::GameObject* object = &gameObject();
  animationTween = tweens()
                       .To([object] { return object->localScale(); }, [object](eng::Vec3 v) { object->setLocalScale(v); },
                           eng::Vec3{0, 0, 1}, ui::kAnimationSeconds)
                       .SetLink(object->life())
                       .OnComplete([object, onComplete = std::move(onComplete)] {
                         object->SetActive(false);
                         if (onComplete) onComplete();
                       });
}

// ---------------------------------------------------------------------------------------------

UIPanel::UIPanel() : UIElement(ui::View::Kind::Panel) {
  _overlay->cardPaddingDp = 8.0f;
  _overlay->animateAlpha = false;
}

ui::Overlay::Entry& UIPanel::Add(ui::ControlPtr control) {
  ui::Overlay::Entry& e = _overlay->Add(std::move(control));
  e.anchor = {0.5f, 1.0f};
  e.pivot = {0.5f, 1.0f};
  return e;
}

// The two values run in opposite directions: an anchoredY of -120 becomes an offset of 120 dp.
void UIPanel::Sync() { _overlay->offsetYDp = -anchoredY; }

void UIPanel::Show() {
  UIElement::Show();
  gameObject().SetActive(true);
  animationTween = tweens()
                       .To([this] { return anchoredY; }, [this](float v) { anchoredY = v; }, kShownY, ui::kAnimationSeconds)
                       .SetLink(life());
}

void UIPanel::Hide(std::function<void()> onComplete) {
  UIElement::Hide();
  eng::GameObject* object = &gameObject();
  animationTween = tweens()
                       .To([this] { return anchoredY; }, [this](float v) { anchoredY = v; }, kHiddenY, ui::kAnimationSeconds)
                       .SetLink(life())
                       .OnComplete([object, onComplete = std::move(onComplete)] {
                         object->SetActive(false);
                         if (onComplete) onComplete();
                       });
}

// ---------------------------------------------------------------------------------------------

UIMask::UIMask() : UIElement(ui::View::Kind::Mask) {
  _overlay->animateAlpha = false;
  _overlay->fillBlocksInput = false;
}

// Alpha belongs to Show and Hide, so the one passed in is dropped: opaque red set while the mask
// stands at 0.3 gives red at 0.3.
void UIMask::setColor(eng::Color c) { _color = {c.r, c.g, c.b, _color.a}; }

void UIMask::Sync() { _overlay->fill = _color; }

void UIMask::Show() {
  UIElement::Show();
  animationTween = tweens()
                       .To([this] { return _color.a; }, [this](float v) { _color.a = v; }, kShownAlpha, ui::kAnimationSeconds)
                       .SetLink(life());
}

// Unlike the button and the panel, the mask leaves its object active at alpha 0.
void UIMask::Hide(std::function<void()> onComplete) {
  UIElement::Hide();
  animationTween = tweens()
                       .To([this] { return _color.a; }, [this](float v) { _color.a = v; }, 0.0f, ui::kAnimationSeconds)
                       .SetLink(life())
                       .OnComplete([onComplete = std::move(onComplete)] {
                         if (onComplete) onComplete();
                       });
}

// ---------------------------------------------------------------------------------------------

std::function<void(bool)> DataBind::ActiveFlag(eng::GameObject& object) {
  std::weak_ptr<int> alive = object.life();
  eng::GameObject* target = &object;
  return [alive, target](bool value) {
    // The life check must come first, as target dangles once the object is gone. Comparing the
    // flag avoids repeated SetActive calls when the binding runs every frame.
    if (!alive.expired() && target->activeSelf() != value) target->SetActive(value);
  };
}

void DataBind::Update() {
  if (_copy) _copy();
}

// ---------------------------------------------------------------------------------------------

void SyncTabViews::setTabView(std::shared_ptr<ui::TabView> view) {
  _tabView = std::move(view);
  // Only the view's page is noted here; if the shared state holds another valid page, the next
  // Update moves the view to it.
  if (_tabView) currentPage = _tabView->currentPage();
}

void SyncTabViews::Update() {
  if (!_tabView) return;
  SyncTabViewsState* state = SyncTabViewsState::instance();
  if (!state) return;
  // While the shared page is unchanged, a difference comes from this view. With all at 0 and the
  // view turned to 2, the state becomes 2, and another SyncTabViews still at 0 follows. If both
  // changed, a valid shared page wins.
  if (currentPage == state->currentPage) {
    if (_tabView->currentPage() != currentPage) state->currentPage = _tabView->currentPage();
  } else if (state->currentPage >= 0 && state->currentPage < _tabView->pageCount()) {
    _tabView->setPage(state->currentPage);
  }
  // Read back from the view, so a shared page this view lacks is not taken over and is tried again
  // next time.
  currentPage = _tabView->currentPage();
}

void ScaleUI::Update() {
  ui::UIRoot* target = root ? root : ui::UIRoot::Of(scene());
  if (!target) return;
  if (auto* rm = scene().FindObjectOfType<ResourceManager>()) {
    const auto& c = rm->constants();
    // The six values are taken together or not at all; without a positive reference DPI the
    // present ones stay.
    if (c.scale_referenceDPI > 0) {
      constants.minScreenWidth = c.scale_minScreenWidth;
      constants.maxScreenWidth = c.scale_maxScreenWidth;
      constants.minScaleFactor = c.scale_minScaleFactor;
      constants.maxScaleFactor = c.scale_maxScaleFactor;
      constants.referenceDPI = c.scale_referenceDPI;
      constants.fallbackDPI = c.scale_fallbackDPI;
    }
  }
  target->setScaleFactor(ui::ComputeScaleFactor(constants, target->context().screenWidth, screenDpi));
}
