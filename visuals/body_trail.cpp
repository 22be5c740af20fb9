#include "visuals/body_trail.h"

#include "engine/game_loop.h"
#include "simulation/body.h"

// Trails age on the engine's scaled clock, so pausing the game freezes them with the bodies.

eng::Vec2 BodyTrail::position() const { return body ? body->position() : gameObject().position().xy(); }

void BodyTrail::LateUpdate() {
  double now = static_cast<double>(scene().time().time);
  _trail.Prune(now);
  if (!_visible) return;
  _trail.AddPoint(position(), now);
}

void BodyTrail::Draw(eng::DrawList& list) {
  if (!_visible) return;
  const eng::Camera2D& camera = eng::GameLoop::CameraOf(scene());
  float ppu = camera.pixelsPerUnit();
  _trail.Submit(list, camera, static_cast<double>(scene().time().time), _color.withAlpha(_color.a * kAlpha),
                kHeadWidthPx / ppu, kTailWidthPx / ppu, eng::DrawLayer::Trails);
}
