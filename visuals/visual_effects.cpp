/*
 * Runs particles and rings through two fixed pools: Emit and AddRing fill the next slots in
 * rotation, Update ages and moves what is live, and Draw turns the same state into sprites. A
 * particle is live while its age is below its life, whereas a ring carries a flag. All randomness
 * is drawn in Emit, so reordering its Random01 calls changes how bursts look.
 */
#include "visuals/visual_effects.h"

#include <algorithm>
#include <cmath>

using eng::Vec2;

// The low 24 bits over 2^24 give 0 up to just below 1. The seed must never be zero, since xorshift
// would then stay at zero.
float VisualEffects::Random01() {
  // xorshift: cheap, and the same bursts every run of a scripted game.
  _seed ^= _seed << 13;
  _seed ^= _seed >> 17;
  _seed ^= _seed << 5;
  return static_cast<float>(_seed & 0xFFFFFF) / static_cast<float>(0x1000000);
}

void VisualEffects::Emit(const Burst& b) {
  const int count = std::clamp(b.count, 0, kMaxParticles);
  for (int i = 0; i < count; ++i) {
    Particle& p = _particles[static_cast<size_t>(_nextParticle)];
    _nextParticle = (_nextParticle + 1) % kMaxParticles;
    const float angle = b.direction + (Random01() - 0.5f) * b.spread;
    const Vec2 dir{std::cos(angle), std::sin(angle)};
    // The slot may hold an older particle, even a live one, so its age and inward flag are reset
    // first.
    p = Particle{};
    p.life = b.life * (0.7f + 0.6f * Random01());
    p.size = b.size * (0.6f + 0.8f * Random01());
    p.spin = (Random01() - 0.5f) * 10.0f;
    p.angle = Random01() * 2.0f * eng::kPi;
    p.gravity = b.gravity;
    p.drag = b.drag;
    p.sprite = b.sprite;
    p.layer = b.layer;
    p.color = (b.altColor.a > 0.0f && (i % 2) == 1) ? b.altColor : b.color;
    if (b.inwardFrom > 0.0f) {
      p.inward = true;
      p.home = b.at;
      p.p = b.at + dir * (b.inwardFrom * (0.7f + 0.5f * Random01()));
      p.v = p.p;  // where it started
    } else {
      p.p = b.at;
      p.v = dir * (b.speed * (0.5f + 0.5f * Random01()));
    }
  }
}

void VisualEffects::AddRing(const RingSpec& spec) {
  Ring& r = _rings[static_cast<size_t>(_nextRing)];
  _nextRing = (_nextRing + 1) % kMaxRings;
  r.spec = spec;
  r.age = 0.0f;
  // A ring without a positive life never goes live, which keeps Draw from dividing by zero.
  r.live = spec.life > 0.0f;
}

void VisualEffects::Clear() {
  // Age is never negative, so a life of zero is enough to end a particle.
  for (Particle& p : _particles) p.life = 0.0f;
  for (Ring& r : _rings) r.live = false;
}

int VisualEffects::liveParticles() const {
  return static_cast<int>(std::count_if(_particles.begin(), _particles.end(), [](const Particle& p) { return p.age < p.life; }));
}

int VisualEffects::liveRings() const {
  return static_cast<int>(std::count_if(_rings.begin(), _rings.end(), [](const Ring& r) { return r.live; }));
}

void VisualEffects::Update() {
  const float dt = time().unscaledDeltaTime;
  for (Particle& p : _particles) {
    if (p.age >= p.life) continue;
    p.age += dt;
    p.angle += p.spin * dt;
    if (p.inward) {
      const float t = std::clamp(p.age / p.life, 0.0f, 1.0f);
      // For inward particles v holds the start position, not a velocity. Squaring t makes them
      // speed up: at half their life they have covered a quarter of the way.
      p.p = eng::Lerp(p.v, p.home, t * t);
      continue;
    }
    // Exponential decay makes the slowdown independent of frame rate.
    p.v *= std::exp(-p.drag * dt);
    p.v.y -= p.gravity * dt;
    p.p += p.v * dt;
  }
  for (Ring& r : _rings) {
    if (!r.live) continue;
    r.age += dt;
    if (r.age >= r.spec.life) r.live = false;
  }
}

void VisualEffects::Draw(eng::DrawList& list) {
  for (const Ring& r : _rings) {
    if (!r.live) continue;
    const float t = std::clamp(r.age / r.spec.life, 0.0f, 1.0f);
    // Growth is fast at first, then eases out: at t = 0.5 the ring has covered 0.875 of its range.
    const float grow = 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t);
    const float radius = eng::Lerp(r.spec.r0, r.spec.r1, grow);
    eng::Color c = r.spec.color;
    c.a *= (1.0f - t) * (1.0f - t);
    if (c.a <= 0.004f || radius <= 0.0f) continue;
    list.AddSprite(r.spec.filled ? eng::SpriteId::Glow : eng::SpriteId::Ring, r.spec.at, {2.0f * radius, 2.0f * radius}, c,
                   r.spec.layer);
  }
  for (const Particle& p : _particles) {
    if (p.age >= p.life) continue;
    const float t = std::clamp(p.age / p.life, 0.0f, 1.0f);
    eng::Color c = p.color;
    // Fades in over the first twelfth of the life, then out; t = 0.5 leaves 0.75 of the alpha.
    c.a *= std::min(1.0f, t * 12.0f) * (1.0f - t * t);
    if (c.a <= 0.004f) continue;
    // Particles with gravity keep their size; the others shrink to half.
    const float s = p.size * (p.gravity > 0.0f ? 1.0f : 1.0f - 0.5f * t);
    list.AddSprite(p.sprite, p.p, {s, p.sprite == eng::SpriteId::Square ? s * 0.55f : s}, c, p.layer, eng::Space::World,
                   p.angle);
  }
}
