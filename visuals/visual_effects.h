#pragma once
// Short-lived sparks, rings and flashes that answer what happens in the universe: a launch puffs, a
// satisfied black hole flashes, a swallowed planet leaves a ripple, a win throws confetti. They are
// decoration only: nothing in the simulation reads them.
//
// Everything lives in fixed pools, so a burst in play allocates nothing; when a pool is full the
// oldest effect makes room. Effects run on real time, so they finish even while the bodies' clock
// is slowed or paused.
#include <array>

#include "core/behavior.h"
#include "engine/draw_list.h"
#include "engine/math.h"

class VisualEffects : public Behavior {
 public:
  static constexpr int kMaxParticles = 384;
  static constexpr int kMaxRings = 48;

  struct Burst {
    eng::Vec2 at;             // world
    int count = 12;
    eng::Color color = eng::Color::White();
    // A second colour every other particle takes (confetti of two colours); alpha 0: none.
    eng::Color altColor{0, 0, 0, 0};
    float speed = 2.0f;       // world units per second, each particle between half and all of it
    float spread = 2.0f * eng::kPi;  // radians of the fan
    float direction = 0.0f;   // middle of the fan, radians
    float life = 0.7f;        // seconds
    float size = 0.09f;       // world units
    float gravity = 0.0f;     // world units per second², pulling down the screen
    float drag = 2.5f;        // per second
    // Pulls the particles towards `at` instead of away (a swallow); they start on a circle this big.
    float inwardFrom = 0.0f;
    eng::SpriteId sprite = eng::SpriteId::Spark;
    int layer = eng::DrawLayer::Overlay - 10;
  };
  // A ring from radius r0 to r1 (world units), fading out.
  struct RingSpec {
    eng::Vec2 at;
    eng::Color color = eng::Color::White();
    float r0 = 0.3f;
    float r1 = 1.0f;
    float life = 0.5f;
    // A filled flash instead of a ring.
    bool filled = false;
    int layer = eng::DrawLayer::Overlay - 10;
  };

  void Emit(const Burst& burst);
  void AddRing(const RingSpec& ring);
  void Clear();

  int liveParticles() const;
  int liveRings() const;

  void Update() override;
  void Draw(eng::DrawList& list) override;

 private:
  struct Particle {
    eng::Vec2 p;
    eng::Vec2 v;
    eng::Vec2 home;  // for inward bursts: where they converge
    float age = 0.0f;
    float life = 0.0f;
    float size = 0.0f;
    float spin = 0.0f;
    float angle = 0.0f;
    float gravity = 0.0f;
    float drag = 0.0f;
    bool inward = false;
    eng::Color color;
    eng::SpriteId sprite = eng::SpriteId::Spark;
    int layer = 0;
  };
  struct Ring {
    RingSpec spec;
    float age = 0.0f;
    bool live = false;
  };
  float Random01();

  std::array<Particle, kMaxParticles> _particles{};
  std::array<Ring, kMaxRings> _rings{};
  int _nextParticle = 0;
  int _nextRing = 0;
  uint32_t _seed = 0x9E3779B9u;
};
