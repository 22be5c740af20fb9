#include "visuals/body_trajectory.h"

#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/game_loop.h"
#include "simulation/body.h"
#include "simulation/body_simulation.h"
#include "simulation/universe.h"

namespace {

// Colours travel to the line at 8 bits a channel.
float Quantize8(float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f; }

eng::Color Color8(eng::Color c) { return {Quantize8(c.r), Quantize8(c.g), Quantize8(c.b), Quantize8(c.a)}; }

}  // namespace

void BodyTrajectory::setBody(Body* b) {
  if (Body* old = _subscribed.get()) {
    old->OnColorChanged.Remove(this);
    old->OnSelectedChanged.Remove(this);
  }
  _body = b;
  _subscribed = eng::Ref<Body>(b);
  if (b == nullptr) return;
  b->OnColorChanged.Add(this, [this](Body* changed) { setColor(changed->color()); });
  // Only a moving body has a path to show; a fixed one keeps the preview as it was.
  b->OnSelectedChanged.Add(this, [this](Body* changed) {
    if (changed->dynamic()) setVisible(changed->selected());
  });
  setColor(b->color());
}

void BodyTrajectory::setVisible(bool value) {
  _visible = value;
  if (!value) {
    _queued = false;
    _points.clear();
    _colors.clear();
  }
}

int BodyTrajectory::ShortenedLength(int movingPlanets) {
  float h = static_cast<float>(std::max(movingPlanets, 0)) * 0.5f;
  float steps = std::max(static_cast<float>(kFullLength) / (h * (h * 20.0f) + 1.0f), static_cast<float>(kMinShortLength));
  return static_cast<int>(steps);
}

int BodyTrajectory::length() const {
  const Universe* u = _body ? _body->universe : nullptr;
  if (u == nullptr || !u->shortenTrajectories) return kFullLength;
  return ShortenedLength(u->numActiveDynamicNonInertBodies());
}

void BodyTrajectory::CreateLine() {
  // Reserved for the longest preview, so that no frame grows the buffers.
  _points.reserve(kFullLength);
  _colors.reserve(kFullLength);
  _style.width = kWidthPx;
  _style.type = eng::LineType::Continuous;
  _style.joins = eng::Joins::Weld;
  _style.colors = eng::LineColors::PerSegment;
  _style.texture = lineTexture;
  _style.textureScale = 1.0f;
  _style.layer = eng::DrawLayer::Preview;
  _style.space = eng::Space::Screen;
}

void BodyTrajectory::UpdateLine() {
  _points.clear();
  _colors.clear();
  if (!_visible || _body == nullptr || simulation == nullptr) return;
  const Universe* universe = _body->universe;
  _camera = eng::GameLoop::CameraOf(scene());

  simulation->Reset();
  simulation->AddForce(_body->aimImpulse());
  // Nothing in the loop moves a body or changes the number of moving planets, so the field, the
  // black holes and the length are read once: the points are those of Step() and
  // CollidesWithBlackHoleAtPosition() called at every step, bit for bit.
  simulation->GatherField(_field);
  GatherHoles(universe);
  _steps = length();
  _lineColor = _color;
  _queued = true;
  eng::FrameJobs::Of(scene()).Add(this);
}

void BodyTrajectory::StepLine() {
  // Hidden after it was queued: the line stays empty, as hiding left it.
  if (!_queued) return;
  _queued = false;
  const Body* body = _body;
  const Universe* universe = body->universe;
  const eng::Camera2D& camera = _camera;
  const int steps = _steps;
  const float fadeSpan = static_cast<float>(std::max(steps - 1, 1));
  const eng::Color color = _lineColor;
  float alpha = color.a;
  for (int i = 0; i < steps; ++i) {
    eng::Vec2 p = simulation->position();
    if (TouchesHole(p)) break;
    if (body->OutsideBoundaryAtPosition(p, universe)) break;
    _points.push_back(camera.WorldToScreen(p));
    _colors.push_back(Color8(color.withAlpha(alpha)));
    alpha = 1.0f + (0.0f - 1.0f) * std::clamp(static_cast<float>(i) / fadeSpan, 0.0f, 1.0f);
    simulation->StepIn(_field);
  }
  // n points make n − 1 segments.
  if (_points.size() > 1) {
    _colors.pop_back();
  } else {
    _colors.clear();
  }
}

void BodyTrajectory::GatherHoles(const Universe* universe) {
  _holes.clear();
  if (universe == nullptr || universe->collisionsDisabled()) return;
  for (Body* other : universe->bodies()) {
    if (other == _body || !other->active() || other->type() != Body::Type::BlackHole) continue;
    _holes.push_back({other->rigidbody->position(), _body->radius() + other->radius()});
  }
}

bool BodyTrajectory::TouchesHole(eng::Vec2 p) const {
  for (const Hole& h : _holes)
    if ((p - h.position).magnitude() < h.reach) return true;
  return false;
}

void BodyTrajectory::Draw(eng::DrawList& list) {
  if (!_visible || _points.size() < 2) return;
  _style.texture = lineTexture;
  list.AddLine(_points, _style, _colors);
}
