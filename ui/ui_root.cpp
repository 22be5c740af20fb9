/*
 * Keeps the open views of a scene in opening order and drives them: Update lays out the visible
 * ones from bottom to top and then routes the input, and Draw repeats that layout as it paints.
 * The passes share one UIContext, where sheets, button rows and the snackbar leave their top edges
 * for the messages above them, so Relayout has to run before a pass begins. A press is captured by
 * the topmost view it hits, which then gets that pointer's moves and release. The last snackbar
 * and toast are kept as spares and reused once nobody else holds them.
 */
#include "ui/ui_root.h"

#include <algorithm>
#include <cmath>

#include "engine/tween.h"
#include "engine/log.h"
#include "engine/screen.h"

namespace ui {

// Density times a factor that grows with the width in dp. With the default constants, 1160 px at
// 320 dpi give d = 2 and w = 580; t = 220 / 440 = 0.5, s = 1.125, and the result is 2.25 px per
// dp.
float ComputeScaleFactor(const ScaleConstants& k, float widthPx, float dpi) {
  const float density = dpi > 0 ? dpi : k.fallbackDPI;
  // Written as !(x > 0) so that NaN is turned away along with zero and negative densities.
  if (!(k.referenceDPI > 0) || !(density > 0)) return 1.0f;
  const float d = density / k.referenceDPI;
  const float w = widthPx / d;
  const float range = k.maxScreenWidth - k.minScreenWidth;
  float t = 0.0f;
  if (range != 0) t = std::clamp((1.0f / range) * (w - k.minScreenWidth), 0.0f, 1.0f);
  else t = w >= k.maxScreenWidth ? 1.0f : 0.0f;
  const float s = k.minScaleFactor + (k.maxScaleFactor - k.minScaleFactor) * t;
  return d * s;
}

UIRoot* UIRoot::Of(eng::Scene& scene) { return scene.FindObjectOfType<UIRoot>(); }

void UIRoot::Awake() { Relayout(); }

// Views may outlive the root through handles held elsewhere, so their _root is cleared and
// isOpen() turns false for them. They are dropped without a hide animation, and their onHidden
// does not run.
void UIRoot::OnDestroy() {
  setInput(nullptr);
  for (auto& v : _views) v->_root = nullptr;
  _views.clear();
  _focused = nullptr;
}

// The old input is released first, or it would go on asking this root about its pointers and keep
// text input switched on. The input is not owned, hence the WhileAlive guard around the callback
// that captures this.
void UIRoot::setInput(eng::Input* input) {
  if (_input) {
    _input->pointerOverUI = nullptr;
    _input->setTextInputActive(false);
  }
  _input = input;
  if (_input) {
    _input->pointerOverUI = eng::WhileAlive(*this, [this](int pointerId) { return IsPointerOverUI(pointerId); }, false);
  }
}

void UIRoot::setScaleFactor(float pxPerDp) {
  // A bad factor leaves the last good one in place; a zero or NaN here would reach the size of
  // everything laid out through px().
  if (!std::isfinite(pxPerDp) || pxPerDp <= 0) return;
  _ctx.dp = pxPerDp;
}

// From here on Relayout stops reading eng::Screen, and nothing in this class switches back. Both
// sides are held to at least one pixel.
void UIRoot::setScreenSize(float width, float height) {
  _fixedScreen = true;
  _ctx.screenWidth = std::max(1.0f, width);
  _ctx.screenHeight = std::max(1.0f, height);
}

// Lays out no view itself: it refreshes the context that the next pass hands to the views.
void UIRoot::Relayout() {
  if (!_fixedScreen) {
    eng::Screen& s = eng::Screen::Of(scene());
    _ctx.screenWidth = static_cast<float>(std::max(1, s.width));
    _ctx.screenHeight = static_cast<float>(std::max(1, s.height));
  }
  // These edges are gathered during a pass, so they start empty; one left from the frame before
  // would hold a toast up after its sheet has gone.
  _ctx.bottomSheetTop = -1.0f;
  _ctx.snackbarTop = -1.0f;
  _ctx.toastFloor = -1.0f;
  _ctx.time = time().unscaledTime;
}

// Expects views from bottom to top, since a view sees just the edges noted before its turn. The
// edges are read after Layout because Layout computes them. The smallest y wins: sheets at 700 and
// 500 leave 500.
void UIRoot::LayoutInOrder(View* v) {
  v->Layout(_ctx);
  const float top = v->bottomSheetTop();
  if (top >= 0.0f) _ctx.bottomSheetTop = _ctx.bottomSheetTop < 0.0f ? top : std::min(_ctx.bottomSheetTop, top);
  const float floor = v->toastFloor();
  if (floor >= 0.0f) _ctx.toastFloor = _ctx.toastFloor < 0.0f ? floor : std::min(_ctx.toastFloor, floor);
  // The cast relies on no class but Snackbar reporting this kind. A bar that is hiding still
  // counts, so a toast above it sinks along with it.
  if (v->kind() == View::Kind::Snackbar && v->phase() != View::Phase::Hidden)
    _ctx.snackbarTop = static_cast<const Snackbar*>(v)->bar().y;
}

// Clears the edges as well, so a view that called this from its own Layout would wipe what the
// views below it have noted in that pass.
const UIContext& UIRoot::context() {
  Relayout();
  return _ctx;
}

// With Toast at 5, kStack is 7. Opening a panel, a snackbar, a blocking dialog and a toast gives
// the ranks 1, 4, 7 and 12; a second blocking dialog gets 14 and covers them all. Kinds other than
// messages keep their plain rank, so an ordinary dialog opened after a blocking one still lies
// below it.
void UIRoot::Ordered(std::vector<View*>& out) {
  // Each view's place: its kind's, in steps of one stack per game-blocking dialog opened before it.
  // A blocking dialog starts a new stack above everything opened so far; messages opened after it
  // go into that stack, over it.
  constexpr int kStack = static_cast<int>(View::Kind::Toast) + 2;
  out.clear();
  _rankScratch.clear();
  int blocking = 0;
  for (const auto& v : _views) {
    int rank = static_cast<int>(v->kind());
    if (v->blocksGame() && v->phase() != View::Phase::Hidden) {
      ++blocking;
      rank = blocking * kStack;
    } else if (v->kind() == View::Kind::Snackbar || v->kind() == View::Kind::Toast) {
      rank += blocking * kStack;
    }
    out.push_back(v.get());
    _rankScratch.push_back(rank);
  }
  // Insertion sort: stable like the order of opening within a rank, and it needs no buffer.
  for (size_t i = 1; i < out.size(); ++i) {
    View* v = out[i];
    const int rank = _rankScratch[i];
    size_t j = i;
    for (; j > 0 && rank < _rankScratch[j - 1]; --j) {
      out[j] = out[j - 1];
      _rankScratch[j] = _rankScratch[j - 1];
    }
    out[j] = v;
    _rankScratch[j] = rank;
  }
}

// Lays the visible views out first, so that hit tests use current rects, then asks from the top
// down. It has a list of its own, so a hit test made during the update or draw pass does not
// refill the list being walked there.
View* UIRoot::TopAt(eng::Vec2 p) {
  Relayout();
  std::vector<View*>& order = _hitOrder;
  Ordered(order);
  for (View* v : order)
    if (v->_phase != View::Phase::Hidden) LayoutInOrder(v);
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if ((*it)->_phase != View::Phase::Hidden && (*it)->HitTest(_ctx, p)) return *it;
  return nullptr;
}

bool UIRoot::IsOverUI(eng::Vec2 p) { return TopAt(p) != nullptr; }

bool UIRoot::IsPointerOverUI(int pointerId) {
  // A capture decides before the position does: a finger that went down on an open view stays over
  // the UI even after sliding off it. Once that view has closed, the finger's present position
  // counts.
  auto it = _captured.find(pointerId);
  if (it != _captured.end()) {
    auto v = it->second.lock();
    if (v && v->isOpen()) return true;
  }
  if (!_input) return false;
  if (pointerId == eng::kMousePointerId) {
    if (!_input->mousePresent()) return false;
    return IsOverUI(_input->mousePosition());
  }
  for (int i = 0; i < _input->touchCount(); ++i) {
    eng::Touch t = _input->GetTouch(i);
    if (t.fingerId == pointerId) return IsOverUI(t.position);
  }
  return false;
}

// A view already open here keeps its place in the stack; one open on another root is taken off
// that root first, so that it has one owner at a time.
void UIRoot::Open(const ViewPtr& view) {
  if (!view || view->_root == this) return;
  if (view->_root) view->_root->Close(view.get());
  view->_root = this;
  _views.push_back(view);
}

// Removes the view at once, with no animation and no callbacks; those belong to Hide.
void UIRoot::Close(View* view) {
  auto it = std::find_if(_views.begin(), _views.end(), [view](const ViewPtr& v) { return v.get() == view; });
  if (it == _views.end()) return;
  // The list may hold the last reference. The copy keeps the view, and a text field inside it,
  // alive until the focus has been taken away below.
  ViewPtr keep = *it;
  _views.erase(it);
  keep->_root = nullptr;
  if (_focusedOwner.lock() == keep) Focus(nullptr);
}

// The field comes as a bare pointer, so the view that owns it is looked up and remembered. A field
// found in no open view leaves the owner empty, and the next RouteInput takes the focus away
// again.
void UIRoot::Focus(TextField* field) {
  if (_focused == field) return;
  if (_focused) _focused->setFocused(false);
  _focused = field;
  _focusedOwner.reset();
  if (_focused) {
    _focused->setFocused(true);
    Relayout();
    for (auto& v : _views) {
      // Layout has to come before Controls: a dialog fills its list of controls, and a snackbar
      // makes its button, while being laid out.
      v->Layout(_ctx);
      std::vector<Control*> all;
      v->Controls(all);
      // Children adds to the list being walked, so the loop reaches nested controls at any depth;
      // an index survives the growth where an iterator might not.
      for (size_t i = 0; i < all.size(); ++i) all[i]->Children(all);
      if (std::find(all.begin(), all.end(), field) != all.end()) _focusedOwner = v;
    }
  }
  if (_input) _input->setTextInputActive(_focused != nullptr);
}

namespace {

// The topmost control under p that wants the keyboard, searching nested controls too.
TextField* FocusAt(View& view, const UIContext& ctx, eng::Vec2 p, std::vector<Control*>& all) {
  all.clear();
  view.Controls(all);
  for (size_t i = 0; i < all.size(); ++i) all[i]->Children(all);
  // Nested controls were added after their parents, so walking backwards meets them first. A
  // control without a focus target does not end the search; the ones below it are tried too.
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if ((*it)->visible && (*it)->HitRect(ctx).Contains(p))
      if (TextField* f = (*it)->FocusTarget()) return f;
  return nullptr;
}

}  // namespace

// Presses come first, then moves and releases of captured pointers, the wheel, and last the
// keyboard, so that typed text goes to the field this frame's press chose. A pointer that went
// down on the world has no capture and is ignored here until it is released, even if it slides
// over a view.
void UIRoot::RouteInput(const eng::Input& input) {
  Relayout();
  for (int i = 0; i < input.pointerCount(); ++i) {
    const eng::Pointer p = input.GetPointer(i);
    if (p.phase == eng::TouchPhase::Began) {
      View* top = TopAt(p.position);
      if (!top) {
        if (_focused) Focus(nullptr);
        continue;
      }
      // Held through the press, because what the press sets off may close the view.
      ViewPtr keep = top->shared_from_this();
      _captured[p.id] = keep;
      // Set before the press is delivered, so a field is already focused when it gets the touch. A
      // press on anything that wants no keyboard gives null and takes the focus away.
      Focus(FocusAt(*keep, _ctx, p.position, _focusScratch));
      keep->PointerDown(_ctx, p.id, p.position);
      continue;
    }
    auto it = _captured.find(p.id);
    if (it == _captured.end()) continue;
    ViewPtr v = it->second.lock();
    if (p.phase == eng::TouchPhase::Ended || p.phase == eng::TouchPhase::Canceled) {
      // Erased before the release is delivered: the callbacks it runs could change the map and
      // leave the iterator stale.
      _captured.erase(it);
      if (v && v->isOpen()) {
        v->Layout(_ctx);
        v->PointerUp(_ctx, p.id, p.position, p.phase == eng::TouchPhase::Canceled);
      }
    } else if (v && v->isOpen()) {
      v->Layout(_ctx);
      v->PointerMove(_ctx, p.id, p.position);
    }
  }
  const eng::Vec2 wheel = input.scrollDelta();
  if ((wheel.x != 0.0f || wheel.y != 0.0f) && input.mousePresent()) {
    // The view on top gets the wheel whether it scrolls or not; the views below are not asked.
    if (View* top = TopAt(input.mousePosition())) top->Wheel(_ctx, input.mousePosition(), wheel);
  }
  // Captures of pointers that are gone (a view closed under them, input reset) are dropped.
  for (auto it = _captured.begin(); it != _captured.end();) {
    bool present = false;
    for (int i = 0; i < input.pointerCount(); ++i) present = present || input.GetPointer(i).id == it->first;
    it = present ? std::next(it) : _captured.erase(it);
  }
  if (_focused) {
    auto owner = _focusedOwner.lock();
    // A view on its way out loses the keyboard as soon as it starts to hide.
    if (!owner || !owner->isOpen() || owner->phase() == View::Phase::Hidden || owner->phase() == View::Phase::Hiding) {
      Focus(nullptr);
    } else {
      _focused->HandleInput(input);
      if (input.GetKeyDown(eng::Key::Paste) && clipboardText) _focused->Insert(clipboardText());
      if (input.GetKeyDown(eng::Key::Return)) Focus(nullptr);
    }
  }
}

void UIRoot::Update() {
  // Everything is laid out each frame, so that sizes follow the screen and callers read current rects.
  Relayout();
  Ordered(_updateOrder);
  for (View* v : _updateOrder)
    if (v->_phase != View::Phase::Hidden) LayoutInOrder(v);
  if (_input) RouteInput(*_input);
}

// Visible views get layers ten apart, as in baseLayer, +10 and +20, so a view has room for layers
// of its own; hidden ones use up no step.
void UIRoot::Draw(eng::DrawList& list) {
  Relayout();
  int layer = baseLayer;
  Ordered(_drawOrder);
  for (View* v : _drawOrder) {
    if (v->_phase == View::Phase::Hidden) continue;
    LayoutInOrder(v);
    v->Draw(list, _ctx, layer);
    layer += 10;
  }
}

std::shared_ptr<Dialog> UIRoot::ShowAlert(std::string body, std::string affirmativeText, std::function<void()> onAffirmative,
                                          std::string title, std::string icon, std::string dismissiveText,
                                          std::function<void()> onDismissive) {
  auto d = std::make_shared<Dialog>();
  d->InitAlert(std::move(body), std::move(affirmativeText), std::move(onAffirmative), std::move(title), std::move(icon),
               std::move(dismissiveText), std::move(onDismissive));
  // Open has to precede Show, which refuses a view without a root. The root then holds the dialog,
  // so the caller may drop the returned handle.
  Open(d);
  d->Show();
  return d;
}

std::shared_ptr<Dialog> UIRoot::ShowSimpleList(std::vector<Dialog::Option> options, std::function<void(int)> onItemClick,
                                               std::string title, std::string icon) {
  auto d = std::make_shared<Dialog>();
  d->InitSimpleList(std::move(options), std::move(onItemClick), std::move(title), std::move(icon));
  Open(d);
  d->Show();
  return d;
}

namespace {

// Takes a replaced snackbar or toast off at once. One already hiding finishes its hide (its
// callbacks, an action's among them, still run); one still showing is dropped without its action.
template <typename T>
void Replace(UIRoot& root, const std::shared_ptr<T>& old) {
  if (!old || !old->isOpen()) return;
  old->CancelTimer();
  if (old->phase() == View::Phase::Hiding) {
    old->ImmediatelyCompleteAnimation();
    return;
  }
  old->ImmediatelyCompleteAnimation();
  auto onHidden = old->onHidden;
  root.Close(old.get());
  // Close runs no callbacks, so whoever waits for the message to go is told here, once it is off
  // the root.
  if (onHidden) onHidden();
}

}  // namespace

bool UIRoot::SpareSnackbarFree() const {
  // A count of one means that the spare pointer itself is the sole owner; weak references do not
  // count.
  return _spareSnackbar && !_spareSnackbar->isOpen() && _spareSnackbar.use_count() == 1;
}

void UIRoot::PrepareSnackbar(std::string_view text, std::string_view actionText) {
  if (_spareSnackbar && !SpareSnackbarFree()) return;
  if (!_spareSnackbar) _spareSnackbar = std::make_shared<Snackbar>();
  _spareSnackbar->text.assign(text);
  _spareSnackbar->actionText.assign(actionText);
  // Snackbar::Layout makes a missing button but does not remove one, so a button left from an
  // earlier message goes here.
  if (actionText.empty()) _spareSnackbar->_action.reset();
  Relayout();
  _spareSnackbar->Layout(_ctx);
}

std::shared_ptr<Snackbar> UIRoot::ShowSnackbar(std::string_view text, float duration, std::string_view actionText,
                                               std::function<void()> onAction) {
  // A snackbar that has gone and that nobody else holds is shown again rather than made anew, its
  // action button and laid-out text kept (asked before the current one is held below).
  const bool reuse = SpareSnackbarFree();
  auto old = _snackbar.lock();
  std::shared_ptr<Snackbar> s = reuse ? _spareSnackbar : std::make_shared<Snackbar>();
  _spareSnackbar = s;
  // A delayed hide left from the bar's last showing would cut the new message short.
  s->CancelTimer();
  s->text.assign(text);
  s->duration = duration;
  s->actionText.assign(actionText);
  // A message without an action has no button, whatever the bar showed before.
  if (actionText.empty()) s->_action.reset();
  s->onAction = std::move(onAction);
  s->onHidden = nullptr;
  s->destroyOnHide = true;
  _snackbar = s;
  // When the spare is reused, old may be that same bar; it is not open then, and Replace leaves it
  // alone.
  Replace(*this, old);
  Open(s);
  s->Show();
  // A zero, negative, infinite or NaN duration sets no timer, and the bar stays until it is
  // hidden. The delay includes the show animation: with 2 s, Hide comes at 2.5 s and the bar is
  // gone at 3 s.
  if (duration > 0 && std::isfinite(duration)) {
    // Linked to the bar, so a bar that is gone never hears its timer.
    Snackbar* raw = s.get();
    s->_timer = Tweens(scene())
                    .DelayedCall(kAnimationSeconds + duration, [raw] { raw->Hide(); })
                    .SetLink(std::weak_ptr<Snackbar>(s));
  }
  return s;
}

std::shared_ptr<Snackbar> UIRoot::currentSnackbar() const {
  auto s = _snackbar.lock();
  return s && s->isOpen() ? s : nullptr;
}

void UIRoot::HideSnackbar() {
  if (auto s = currentSnackbar()) {
    s->_timer.Kill();
    s->Hide();
  }
}

bool UIRoot::SpareToastFree() const {
  // Asked before taking a copy, which would itself be a second holder.
  return _spareToast && !_spareToast->isOpen() && _spareToast.use_count() == 1;
}

void UIRoot::PrepareToast(std::string_view text) {
  if (_spareToast && !SpareToastFree()) return;
  if (!_spareToast) _spareToast = std::make_shared<Toast>();
  _spareToast->text.assign(text);
  Relayout();
  _spareToast->Layout(_ctx);
}

std::shared_ptr<Toast> UIRoot::ShowToast(std::string_view text, float duration) {
  // The locked pointer is a temporary that ends with this statement, so the toast just taken off
  // can pass the use count test below and be shown again.
  Replace(*this, _toast.lock());
  // A toast that has gone and that nobody else holds is shown again rather than made anew: it keeps
  // its laid-out text, so that a toast coming back during play costs no allocation.
  std::shared_ptr<Toast> t = SpareToastFree() ? _spareToast : std::make_shared<Toast>();
  _spareToast = t;
  t->text.assign(text);
  t->duration = duration;
  t->keepClear = nullptr;
  // A size no screen has, so a keepClear the caller sets after this returns leads to a fresh
  // choice of place.
  t->_placedFor = {-1.0f, -1.0f};
  _toast = t;
  Open(t);
  t->Show();
  // Linked to the toast, so a toast that is gone never hears its timer.
  Toast* raw = t.get();
  // Unlike a snackbar, a toast gets a timer whatever the duration: NaN and infinity count as 2 s,
  // negative values as 0.
  t->_timer = Tweens(scene())
                  .DelayedCall(kAnimationSeconds + std::max(0.0f, std::isfinite(duration) ? duration : 2.0f),
                               [raw] { raw->Hide(); })
                  .SetLink(std::weak_ptr<Toast>(t));
  return t;
}

void UIRoot::RegisterDialog(const std::string& name, DialogBuilder builder) {
  if (!builder) {
    eng::Log::error("Dialog template {0} was registered without a builder.", name);
    return;
  }
  // Registering a name again replaces its builder.
  _templates[name] = std::move(builder);
}

bool UIRoot::HasDialog(const std::string& name) const { return _templates.count(name) > 0; }

std::shared_ptr<Dialog> UIRoot::InstantiateDialog(const std::string& name) {
  auto it = _templates.find(name);
  if (it == _templates.end()) {
    eng::Log::error("There is no dialog template named {0}.", name);
    return nullptr;
  }
  std::shared_ptr<Dialog> d = it->second(*this);
  if (!d) {
    eng::Log::error("The dialog template {0} built nothing.", name);
    return nullptr;
  }
  // Opened but still in phase Hidden, so the passes and hit tests skip it until someone calls
  // Show.
  Open(d);
  return d;
}

}  // namespace ui
