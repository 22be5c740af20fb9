/*
 * Feeds a trail from the body it follows: the body's events set colour, visibility and lifetime,
 * LateUpdate drops old points and adds the current position, and Draw submits the rest.
 */
#include "visuals/body_trail.h"

#include "engine/game_loop.h"
#include "simulation/body.h"

// Trails age on the engine's scaled clock, so pausing the game freezes them with the bodies.

void BodyTrail::setBody(Body* b) {
  // Unsubscribing first means that setting the same body again still leaves one handler per event.
  if (Body* old = _body.get()) {
    old->OnColorChanged.Remove(this);
    old->OnDynamicChanged.Remove(this);
    old->OnTrailDurationChanged.Remove(this);
    old->OnCreated.Remove(this);
  }
  _body = eng::Ref<Body>(b);
  if (b == nullptr) return;
  b->OnColorChanged.Add(this, [this](Body* changed) { setColor(changed->color()); });
  b->OnDynamicChanged.Add(this, [this](Body* changed) { setVisible(changed->dynamic()); });
  b->OnTrailDurationChanged.Add(this, [this](Body* changed) { setDuration(changed->trailDuration()); });
  b->OnCreated.Add(this, [this](Body*) { Clear(); });
  setColor(b->color());
  setVisible(b->dynamic());
  setDuration(b->trailDuration());
}

eng::Vec2 BodyTrail::position() const {
  const Body* b = _body.get();
  return b ? b->position() : gameObject().position().xy();
}

void BodyTrail::LateUpdate() {
  double now = static_cast<double>(scene().time().time);
  // Pruned before the visibility test, so a hidden trail keeps ageing.
  _trail.Prune(now);
  if (!_visible) return;
  _trail.AddPoint(position(), now);
}

void BodyTrail::Draw(eng::DrawList& list) {
  if (!_visible) return;
  const eng::Camera2D& camera = eng::GameLoop::CameraOf(scene());
  float ppu = camera.pixelsPerUnit();
  // Widths become world units: at 50 pixels per unit the head is 5 / 50 = 0.1.
  _trail.Submit(list, camera, static_cast<double>(scene().time().time), _color.withAlpha(_color.a * kAlpha),
                kHeadWidthPx / ppu, kTailWidthPx / ppu, eng::DrawLayer::Trails);
}
