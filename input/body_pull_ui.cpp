/*
 * Runs a pull as a state machine: Active follows the finger and keeps the impulse up to date,
 * Finishing tweens the finger point back to the start and then applies the impulse, and Dormant
 * clears up. The impulse is stored on the body, so the release uses what the last Active update
 * wrote unless a locked aim replaces it. A body that is not dynamic takes a shorter path: it is
 * moved directly and gets no line or tween. Entering Dormant zeroes both screen points, so they
 * must be set again for each pull.
 */
#include "input/body_pull_ui.h"

#include <algorithm>
#include <cmath>

#include "engine/tween.h"
#include "engine/camera.h"
#include "engine/game_loop.h"
#include "simulation/body.h"
#include "simulation/tuning.h"

using eng::Vec2;
using eng::Vec3;

namespace {

// The line takes the indicator's colour at the precision of an 8-bit colour.
eng::Color Quantized(eng::Color c) {
  // Clamps, then rounds to the nearest of 256 levels: 0.5 becomes 128/255, about 0.502.
  auto q = [](float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f; };
  return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

}  // namespace

BodyPullUI* BodyPullUI::AddTo(eng::GameObject& bodyObject, Body& body) {
  eng::GameObject* child = bodyObject.scene().CreateObject("PullUI", &bodyObject);
  auto* pull = child->AddComponent<BodyPullUI>();
  pull->body = &body;
  pull->_colorSource = eng::Ref<Body>(&body);
  pull->setColor(body.color());
  // The event tells only of later changes, hence the direct setColor before it. `pull` is the key
  // by which OnDestroy removes the handler.
  body.OnColorChanged.Add(pull, [pull](Body* b) { pull->setColor(b->color()); });
  return pull;
}

Vec2 BodyPullUI::slingshotForce() const { return body ? body->aimImpulse() : Vec2{}; }

void BodyPullUI::setSlingshotForce(Vec2 impulse) {
  if (body) body->setAimImpulse(impulse);
}

namespace {
// Rises from 0 at no pull towards 1 as 1 − e^(−length/spread): with a spread of 500, a 500-pixel
// pull gives about 0.63. A spread of zero or less falls back to 500, which also avoids dividing by
// zero.
float DistanceFactor(float length, float spread) {
  if (spread <= 0.0f) spread = 500.0f;
  return 1.0f - 1.0f / std::exp(length / spread);
}
}  // namespace

float BodyPullUI::distanceFactor() const {
  return DistanceFactor((currentPosition - startPosition).magnitude(), slingshotLineWidthSpread);
}

// No pull gives 0.05 s, and 500 pixels at the default spread about 0.113 s.
float BodyPullUI::ReleaseDuration(float pullLength, float spread) {
  return 0.05f + (0.15f - 0.05f) * DistanceFactor(pullLength, spread);
}

Vec3 BodyPullUI::WorldPoint(Vec2 position) const {
  Vec2 w = eng::GameLoop::CameraOf(scene()).ScreenToWorld(position);
  return {w.x, w.y, gameObject().position().z};
}

void BodyPullUI::Awake() {
  FSM::Awake();
  ChangeState(State::Dormant);
}

// Works through the refs, not `body`, so a body that is already gone is skipped. The handlers and
// the tween capture `this` and must not outlive it.
void BodyPullUI::OnDestroy() {
  if (Body* b = _subscribedBody.get()) b->OnDestroyed.Remove(this);
  _subscribedBody.reset();
  if (Body* b = _colorSource.get()) b->OnColorChanged.Remove(this);
  _colorSource.reset();
  _releaseTween.Kill(false);
}

void BodyPullUI::BindStates() {
  RegisterState(State::Dormant, &BodyPullUI::Dormant_Enter, nullptr, &BodyPullUI::Dormant_Exit);
  // Active has no exit step because the line and the indicator must last through Finishing;
  // entering Dormant removes them.
  RegisterState(State::Active, &BodyPullUI::Active_Enter, &BodyPullUI::Active_Update);
  RegisterState(State::Finishing, &BodyPullUI::Finishing_Enter, &BodyPullUI::Finishing_Update,
                &BodyPullUI::Finishing_Exit);
}

void BodyPullUI::Dormant_Enter() {
  startPosition = {};
  currentPosition = {};
  if (body && body->dynamic()) {
    _indicatorVisible = false;
    DestroySlingshotLine();
  }
}

void BodyPullUI::Dormant_Exit() {
  if (body && body->dynamic()) _indicatorVisible = true;
}

void BodyPullUI::Active_Enter() {
  if (body == nullptr) return;
  // A body cleared away while it is held must not come back to life at the end of the pull.
  if (_subscribedBody.get() != body) {
    // The old body's handler goes first, or its destruction would end a pull on the new one.
    if (Body* old = _subscribedBody.get()) old->OnDestroyed.Remove(this);
    body->OnDestroyed.Add(this, [this](Body*) { HandleBodyDestroyed(); });
    _subscribedBody = eng::Ref<Body>(body);
  }
  Vec2 p = body->rigidbody ? body->rigidbody->position() : body->position();
  initialPosition = {p.x, p.y, 0.0f};
  if (body->dynamic()) CreateSlingshotLine();
}

void BodyPullUI::Active_Update() {
  if (body == nullptr) return;
  if (body->dynamic()) {
    UpdateSlingshot();
    UpdateSlingshotForce();
    UpdateSize();
    return;
  }
  // Adds the finger's travel since touch-down, so the body does not jump to centre itself under
  // the finger. A body at (3, 1) whose finger has moved (2, 0) world units goes to (5, 1).
  Vec3 target = initialPosition + (WorldPoint(currentPosition) - WorldPoint(startPosition));
  body->setPosition(target.xy());
  body->UpdatePositionImmediately();
}

// A dynamic body stays in this state until the tween completes; any other passes straight on to
// Dormant.
void BodyPullUI::Finishing_Enter() {
  if (body == nullptr || body->vanishing()) {
    ChangeState(State::Dormant);
    return;
  }
  if (body->dynamic()) {
    Slingshot();
    return;
  }
  body->setActive(true);
  ChangeState(State::Dormant);
}

void BodyPullUI::Finishing_Update() {
  // Moves the line and indicator only. Recomputing the force here would shrink the impulse to
  // nothing as the tween brings the point back to the start.
  if (body && body->dynamic()) UpdateSlingshot();
}

void BodyPullUI::Finishing_Exit() {
  if (body && body->dynamic()) {
    // Runs inside the release's ChangeState, so the impulse must have been applied before that
    // call.
    setSlingshotForce({});
    lockTimeRemaining = 0.0f;
    lastPosition = {};
  }
}

void BodyPullUI::CreateSlingshotLine() {
  _hasLine = true;
  _lineStyle = eng::LineStyle{};
  _lineStyle.texture = slingshotLineTexture;
  _lineStyle.width = 2.0f;
  _lineStyle.color = Quantized(_color);
  _lineStyle.type = eng::LineType::Continuous;
  _lineStyle.joins = eng::Joins::None;
  _lineStyle.space = eng::Space::Screen;
  // Under the body, so the line seems to come out of it.
  _lineStyle.layer = eng::DrawLayer::Bodies - 1;
  _linePoints = {startPosition, startPosition};
}

void BodyPullUI::DestroySlingshotLine() { _hasLine = false; }

void BodyPullUI::UpdateSlingshot() {
  if (_hasLine) {
    _linePoints = {startPosition, currentPosition};
    // Thins from 6 towards 2 as the pull grows: at a factor of 0.63 the width is about 3.5.
    _lineStyle.width = 6.0f + (2.0f - 6.0f) * distanceFactor();
  }
  gameObject().setPosition(WorldPoint(currentPosition));

  // A finger still for more than 0.35 s locks its point for 0.2 s. Only frames in which the finger
  // moves use that time up, so after 0.05 s of drift 0.15 s is left and a release still takes the
  // locked point. Unscaled time keeps this independent of the time scale.
  const float now = time().unscaledTime;
  if (currentPosition == lastPosition) {
    if (now - lastPositionChangeTime > timeToLock) {
      lockPosition = currentPosition;
      lockTimeRemaining = lockDuration;
    }
  } else {
    lastPosition = currentPosition;
    lastPositionChangeTime = now;
    lockTimeRemaining = std::max(0.0f, lockTimeRemaining - time().unscaledDeltaTime);
  }
}

void BodyPullUI::UpdateSlingshotForce() {
  if (body == nullptr) return;
  // Start minus current, so the body flies opposite to the pull. Multiplying by mass makes the
  // launch speed the same for light and heavy bodies.
  Vec3 pull = WorldPoint(startPosition) - WorldPoint(currentPosition);
  setSlingshotForce(pull.xy() * (body->mass() * tuning::kSlingshotFactor));
}

void BodyPullUI::UpdateSize() {
  eng::GameObject* parent = gameObject().parent();
  float s = parent ? parent->localScale().x : 1.0f;
  // While the body pops in from nothing its scale passes through zero; the indicator waits a frame.
  if (std::abs(s) < 1e-6f) return;
  // Divides out the parent's scale: under a parent at 0.5 the local scale is 0.05, which comes to
  // 0.025 in the world.
  gameObject().setLocalScale({radius / s, radius / s, 1.0f});
}

void BodyPullUI::Slingshot() {
  if (lockTimeRemaining > 0.0f) {
    currentPosition = lockPosition;
    // The impulse on the body still belongs to the last finger point, so it is recomputed from the
    // locked one. The tween and its duration start from there too.
    UpdateSlingshotForce();
  }
  const float duration = ReleaseDuration((currentPosition - startPosition).magnitude(), slingshotLineWidthSpread);
  _releaseTween.Kill(false);
  _releaseTween = Tweens(scene())
                      .To([this] { return currentPosition; }, [this](Vec2 v) { currentPosition = v; },
                          startPosition, duration)
                      .SetEase(eng::Ease::Linear)
                      .SetLink(life())
                      .OnComplete([this] {
                        // The order matters: the impulse is read and applied first, because
                        // ChangeState runs Finishing_Exit, which zeroes it.
                        Body* b = body;
                        if (b) b->AddForce(slingshotForce(), eng::ForceMode::Impulse);
                        if (b) OnReleased.Invoke(b);
                        ChangeState(State::Dormant);
                        if (b) b->setActive(true);
                      });
}

void BodyPullUI::HandleBodyDestroyed() {
  if (state() == State::Dormant) return;
  // Stopped first, since its completion would push the body that is being destroyed.
  _releaseTween.Kill(false);
  setSlingshotForce({});
  ChangeState(State::Dormant);
}

void BodyPullUI::Draw(eng::DrawList& list) {
  Vec3 s = gameObject().lossyScale();
  const float size = _indicatorVisible ? kIndicatorSpan * std::abs(s.x) : 0.0f;
  if (_hasLine) {
    // The line stops at the indicator's rim, so the ring around the finger stays clear.
    const float rimPx = 0.5f * size * eng::GameLoop::CameraOf(scene()).pixelsPerUnit();
    Vec2 d = _linePoints[1] - _linePoints[0];
    float length = d.magnitude();
    std::array<Vec2, 2> shown = _linePoints;
    // With a 100-pixel pull and a 20-pixel rim the line ends 80 pixels from the start. A pull
    // within the rim collapses to a point, and a hidden indicator has no rim to subtract.
    if (length > rimPx && length > 0.0f) shown[1] = _linePoints[1] - d * (rimPx / length);
    else shown[1] = shown[0];
    list.AddLine(shown, _lineStyle);
  }
  if (size <= 0.0f) return;
  const Vec2 at = gameObject().position().xy();
  eng::Color fill = _color;
  fill.a *= 0.18f;
  list.AddSprite(eng::SpriteId::SolidCircle, at, {size, size}, fill, eng::DrawLayer::Bodies + 1);
  list.AddSprite(indicatorSprite, at, {size, size}, _color, eng::DrawLayer::Bodies + 1);
}
