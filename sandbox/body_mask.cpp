/*
 * Fades a dark layer over the universe and redraws the bodies that were brought forward on top of
 * it. Show and Hide steer one alpha value with a tween, and Draw reads that value each frame. A
 * completion given to Hide is kept until the fade ends or the next Show or Hide cuts it short.
 */
#include "sandbox/body_mask.h"

#include "engine/tween.h"
#include "engine/draw_list.h"
#include "engine/screen.h"
#include "engine/sprite.h"
#include "simulation/body.h"
#include "simulation/body_orbit_tracking.h"
#include "simulation/universe.h"
#include "ui/theme.h"

// The member is emptied before the call, so a callback that itself calls Show or Hide finds
// nothing pending and cannot run twice.
void BodyMask::RunPendingHide() {
  std::function<void()> done = std::move(_onHidden);
  _onHidden = nullptr;
  if (done) done();
}

void BodyMask::Show() {
  _target = 1.0f;
  _tween.Kill();
  RunPendingHide();
  // Starts from the current alpha, so reversing a half-done fade does not jump. Unscaled time
  // matters because holding a moving body slows the world to 0.005, where 0.25 seconds would last
  // 50.
  _tween = Tweens(scene()).To([this] { return _alpha; }, [this](float v) { _alpha = v; }, 1.0f, kSeconds).SetUnscaled().SetLink(life());
}

void BodyMask::Hide(std::function<void()> onComplete) {
  _target = 0.0f;
  _tween.Kill();
  // The earlier completion must run before the new one is stored, or it would be overwritten and
  // lost.
  RunPendingHide();
  _onHidden = std::move(onComplete);
  _tween = Tweens(scene())
               .To([this] { return _alpha; }, [this](float v) { _alpha = v; }, 0.0f, kSeconds)
               .SetUnscaled()
               .SetLink(life())
               .OnComplete([this] { RunPendingHide(); });
}

void BodyMask::Draw(eng::DrawList& list) {
  if (_alpha <= 0.001f) return;
  const eng::Screen* screen = scene().service<eng::Screen>();
  const float w = screen ? static_cast<float>(screen->width) : 4096.0f;
  const float h = screen ? static_cast<float>(screen->height) : 4096.0f;
  list.AddRect({0, 0, w, h}, 0.0f, {0, 0, 0, kAlpha * _alpha}, eng::DrawLayer::Overlay);
  if (!universe) return;
  for (Body* b : universe->bodies()) {
    // BodyUIFSM puts the edited body at depth -2, which passes this test; bodies at -1 or above
    // stay dimmed.
    if (b->gameObject().localPosition().z >= -1.0f || !b->sprite) continue;
    // The body itself, in front of the dimming, and a ring in the accent colour around it.
    const eng::Vec3 p = b->gameObject().position();
    if (drawBody) {
      drawBody(list, *b, eng::DrawLayer::Overlay + 1);
    } else {
      const eng::Vec3 s = b->gameObject().lossyScale();
      const float width = static_cast<float>(eng::SpriteRenderer::kTextureWidth) / 100.0f;
      list.AddSprite(b->sprite->image, p.xy(), {width * s.x, width * s.y}, b->sprite->color, eng::DrawLayer::Overlay + 1);
    }
    // The ring stands 0.06 outside the drawn edge: a radius of 0.12 gives 0.18, a sprite 0.36
    // across.
    const float r = (drawnRadius ? drawnRadius(*b) : b->radius()) + 0.06f;
    eng::Color ring = ui::colors::kAccent;
    ring.a = _alpha;
    list.AddSprite(eng::SpriteId::Ring, p.xy(), {r * 2.0f, r * 2.0f}, ring, eng::DrawLayer::Overlay + 2);
    // A black hole's goal count is what the author is editing: it must stay readable in front too.
    if (eng::TextLabel* label = b->orbitTracking ? b->orbitTracking->label : nullptr;
        label && label->enabled() && label->gameObject().activeInHierarchy()) {
      // The layer is only borrowed for this draw and put back afterwards.
      const int layer = label->layer;
      label->layer = eng::DrawLayer::Overlay + 3;
      label->Draw(list);
      label->layer = layer;
    }
  }
}
