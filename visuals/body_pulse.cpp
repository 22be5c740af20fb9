/*
 * Turns a body's gravitational effect into expanding or contracting rings. Update checks the clock
 * each time it runs and calls Emit at most once per period; Emit takes a ring from the pool,
 * copies the start and end values into it and starts its tweens. When the scale tween completes,
 * the ring drops itself from the owner's list and goes back to the pool. The list and the ring's
 * back pointer must stay in step, since clearing relies on each ring removing itself.
 */
#include "visuals/body_pulse.h"

#include <algorithm>
#include <cmath>

#include "core/pool.h"
#include "engine/tween.h"
#include "engine/sprite.h"
#include "simulation/body.h"

using eng::Vec3;

// Handlers are keyed by this object, so the old ones are removed before new ones are added, even
// when the same body is set twice. Passing null only detaches.
void BodyPulse::setBody(Body* b) {
  if (Body* old = _subscribed.get()) {
    old->OnCreated.Remove(this);
    old->OnDestroyed.Remove(this);
  }
  _body = b;
  _subscribed = eng::Ref<Body>(b);
  if (b == nullptr) return;
  b->OnCreated.Add(this, [this](Body*) { Reset(); });
  b->OnDestroyed.Add(this, [this](Body*) { Clear(); });
}

bool BodyPulse::repelling() const { return _body != nullptr && _body->effect() < 0.0f; }

float BodyPulse::distance() const {
  float m = _body ? _body->mass() : 0.0f;
  // Mass 5 gives exactly 2, and mass 25 gives (1 - e^-1) * 4 + 2, about 4.5. Below 5 the
  // exponential exceeds 1 and the sum drops under 2, so the max holds it there.
  return std::max((1.0f - std::exp(-(m - 5.0f) * 0.05f)) * 4.0f + 2.0f, 2.0f);
}

float BodyPulse::opaqueAlpha() const { return 0.15f / std::exp(_body ? _body->radius() : 0.0f); }
float BodyPulse::initialRadius() const { return repelling() ? 1.0f : distance() + 1.0f; }
float BodyPulse::finalRadius() const { return repelling() ? distance() + 1.0f : 1.0f; }
float BodyPulse::initialAlpha() const { return repelling() ? opaqueAlpha() : 0.0f; }
float BodyPulse::finalAlpha() const { return repelling() ? 0.0f : opaqueAlpha(); }
eng::Ease BodyPulse::ease() const { return repelling() ? eng::Ease::OutQuad : eng::Ease::InQuad; }

void BodyPulse::Reset() {
  float t = scene().time().time;
  float period = 1.0f / rate;
  // With a period of 1 and t = 12.3 this stores 12.0, which makes Update wait until 13.
  lastEmissionTime = t - std::fmod(t, period);
}

void BodyPulse::Update() {
  if (_body == nullptr) return;
  if (!(_body->active() || _body->selected()) || _body->effect() == 0.0f) return;
  float t = scene().time().time;
  float period = 1.0f / rate;
  float periodStart = t - std::fmod(t, period);
  // The time is not advanced while the body is inactive, so on waking it emits one ring at once if
  // a period has passed, never a backlog.
  if (lastEmissionTime >= periodStart) return;
  Emit();
  lastEmissionTime = t;
}

void BodyPulse::Emit() {
  Pool* pool = Pool::instance();
  if (pool == nullptr) return;
  eng::GameObject* obj = pool->SpawnAndAttach(kPoolType, &gameObject(), true);
  if (obj == nullptr) return;
  auto* emission = obj->GetComponent<BodyPulseEmission>();
  if (emission == nullptr) {
    eng::Log::error("The pooled object {0} carries no BodyPulseEmission.", obj->name());
    pool->Reclaim(kPoolType, obj);
    return;
  }
  // Every field must be set before Animate, which reads them. They are snapshots: later changes in
  // mass or effect leave a playing ring's path alone.
  emission->pulse = this;
  emission->initialRadius = initialRadius();
  emission->finalRadius = finalRadius();
  emission->initialAlpha = initialAlpha();
  emission->finalAlpha = finalAlpha();
  emission->ease = ease();
  emission->duration = distance() / speed;
  _emissions.push_back(emission);
  emission->Animate();
}

void BodyPulse::Forget(BodyPulseEmission* emission) {
  _emissions.erase(std::remove(_emissions.begin(), _emissions.end(), emission), _emissions.end());
}

void BodyPulse::ClearEmissions() {
  // Each ring removes itself from the list as it goes back to the pool.
  while (!_emissions.empty()) _emissions.back()->Destroy();
}

void BodyPulseEmission::Initialize() {
  eng::GameObject& obj = gameObject();
  obj.setLocalPosition({0.0f, 0.0f, 0.0f});
  obj.setLocalScale({initialRadius, initialRadius, 1.0f});
  if (ring != nullptr) {
    eng::Color c = pulse && pulse->body() ? pulse->body()->color() : ring->color;
    ring->color = c.withAlpha(initialAlpha);
  }
}

void BodyPulseEmission::Animate() {
  Initialize();
  eng::TweenRunner& tweens = Tweens(scene());
  eng::SpriteRenderer* sprite = ring;
  if (sprite != nullptr) {
    alphaTween = tweens
                     .To([sprite] { return sprite->color.a; }, [sprite](float a) { sprite->color.a = a; }, finalAlpha,
                         duration)
                     .SetEase(ease)
                     .SetLink(life());
  }
  eng::GameObject* obj = &gameObject();
  // Completion hangs on the scale tween because the alpha tween exists only when there is a
  // sprite.
  scaleTween = tweens
                   .To([obj] { return obj->localScale(); }, [obj](Vec3 s) { obj->setLocalScale(s); },
                       Vec3{finalRadius, finalRadius, 1.0f}, duration)
                   .SetEase(ease)
                   .SetLink(life())
                   .OnComplete([this] { Destroy(); });
}

void BodyPulseEmission::Destroy() {
  if (alphaTween.IsActive()) alphaTween.Kill(false);
  if (scaleTween.IsActive()) scaleTween.Kill(false);
  alphaTween = {};
  scaleTween = {};
  // Must come before the pointer is cleared, or ClearEmissions would loop forever on a ring still
  // listed.
  if (pulse != nullptr) pulse->Forget(this);
  pulse = nullptr;
  if (Pool* pool = Pool::instance()) {
    pool->Reclaim(BodyPulse::kPoolType, &gameObject());
  } else {
    gameObject().SetActive(false);
  }
}

void BodyPulseEmission::OnDestroy() {
  // Destroyed with its body rather than taken back: the body must not hand it out again.
  if (pulse != nullptr) pulse->Forget(this);
  pulse = nullptr;
}

void RegisterBodyPulseEmissionPrefab(eng::Scene& scene) {
  scene.RegisterPrefab("Prefabs/BodyPulseEmission", [](eng::Scene& s) {
    eng::GameObject* o = s.CreateObject("BodyPulseEmission");
    // The emission comes first among the behaviours: the pool re-activates the first one it finds.
    auto* emission = o->AddComponent<BodyPulseEmission>();
    emission->ring = o->AddComponent<eng::SpriteRenderer>();
    emission->ring->image = eng::SpriteId::PulseRing;
    emission->ring->layer = eng::DrawLayer::Pulses;
    emission->ring->color = eng::Color{0, 0, 0, 0};
    return o;
  });
}
