// The optimised gravity paths against the straightforward loop of Universe::PairForce, bit for bit,
// on random universes with repelling, neutral, inactive and coincident bodies.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/physics.h"
#include "simulation/body_simulation.h"
#include "tests/simulation/world_fixture.h"

namespace {

struct Bits {
  std::uint32_t x, y;
  bool operator==(const Bits&) const = default;
};
Bits BitsOf(eng::Vec2 v) { return {std::bit_cast<std::uint32_t>(v.x), std::bit_cast<std::uint32_t>(v.y)}; }

class GravityIdentityTest : public WorldTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  // A mix of every kind of body; about one in eight inactive and one in six on top of another.
  void BuildRandomUniverse(unsigned seed, int count) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-3.0f, 3.0f), mass(0.05f, 20.0f), effect(-2.0f, 2.0f);
    std::uniform_int_distribution<int> kind(0, 5), chance(0, 47);
    universe->setCollisionsDisabled(true);
    for (int i = 0; i < count; ++i) {
      int k = kind(rng);
      BodyData d = k == 0 ? BlackHole({pos(rng), pos(rng)}, mass(rng)) : Planet({pos(rng), pos(rng)}, {}, mass(rng));
      if (k == 1) d.type = BodyType::InertPlanet;
      d.effect = k == 2 ? 0.0f : (k == 3 ? -0.0f : effect(rng));
      if (!bodies.empty() && chance(rng) < 8) d.position = bodies[static_cast<std::size_t>(chance(rng)) % bodies.size()]->position();
      Body* b = Add(d);
      b->setColliding(false);
      if (chance(rng) < 6) b->setActive(false);
      bodies.push_back(b);
    }
  }

  // The gravity step as first written: every pair in list order, summed as the rigid body sums them.
  std::vector<Universe::Pull> StraightforwardPulls() const {
    std::vector<Universe::Pull> out;
    for (Body* d : universe->dynamicBodies()) {
      if (!d->active() || !(d->timeline && d->timeline->timeScale() > 0.0f)) continue;
      eng::Vec2 total{0.0f, 0.0f};
      bool any = false;
      for (Body* a : universe->affectingBodies()) {
        if (a == d || !a->active()) continue;
        total += Universe::PairForce(d->position(), d->mass(), a->position(), a->mass(), a->effect());
        any = true;
      }
      if (any) out.push_back({d, total});
    }
    return out;
  }

  std::vector<Body*> bodies;
};

TEST_P(GravityIdentityTest, StepForcesMatchThePairLoopBitForBit) {
  BuildRandomUniverse(GetParam(), 120);
  std::vector<Universe::Pull> expected = StraightforwardPulls();
  std::vector<Universe::Pull> actual;
  universe->ComputeGravity(actual);
  ASSERT_EQ(actual.size(), expected.size());
  ASSERT_FALSE(expected.empty());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].body, expected[i].body);
    EXPECT_EQ(BitsOf(actual[i].force), BitsOf(expected[i].force)) << "body " << i;
  }
}

TEST_P(GravityIdentityTest, VelocitiesAfterOneStepMatchPerPairForces) {
  BuildRandomUniverse(GetParam(), 60);
  std::vector<eng::Vec2> positions, velocities;
  for (Body* b : bodies) {
    positions.push_back(b->position());
    velocities.push_back(b->velocity());
  }
  auto restore = [&] {
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      bodies[i]->setPosition(positions[i]);
      bodies[i]->setVelocity(velocities[i]);
    }
  };
  auto stepAndRead = [&] {
    eng::PhysicsWorld::Of(scene).Step(1.0f / 50.0f);
    std::vector<Bits> out;
    for (Body* b : bodies) out.push_back(BitsOf(b->velocity()));
    return out;
  };
  // The first version: one AddForce per pair.
  for (Body* d : universe->dynamicBodies()) {
    if (!d->active() || !(d->timeline && d->timeline->timeScale() > 0.0f)) continue;
    for (Body* a : universe->affectingBodies()) {
      if (a == d || !a->active()) continue;
      d->AddForce(Universe::PairForce(d->position(), d->mass(), a->position(), a->mass(), a->effect()), eng::ForceMode::Force);
    }
  }
  std::vector<Bits> expected = stepAndRead();
  restore();
  universe->ApplyGravity();
  std::vector<Bits> actual = stepAndRead();
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << "body " << i;
}

TEST_P(GravityIdentityTest, FieldEvaluationsMatchThePairLoopBitForBit) {
  BuildRandomUniverse(GetParam(), 300);
  std::vector<eng::Vec2> points;
  for (Body* b : bodies) points.push_back(b->position());  // includes points exactly on a source
  for (int i = 0; i < 37; ++i) points.push_back({-3.0f + 0.17f * static_cast<float>(i), 1.3f - 0.05f * static_cast<float>(i)});
  const float mass = 0.7f;
  std::vector<eng::Vec2> batch(points.size());
  universe->ForcesAtPositions(points.data(), static_cast<int>(points.size()), mass, batch.data());
  for (std::size_t i = 0; i < points.size(); ++i) {
    eng::Vec2 expected{0.0f, 0.0f};
    for (Body* a : universe->affectingBodies())
      if (a->active()) expected += Universe::PairForce(points[i], mass, a->position(), a->mass(), a->effect());
    EXPECT_EQ(BitsOf(universe->ForceAtPosition(points[i], mass)), BitsOf(expected)) << "point " << i;
    EXPECT_EQ(BitsOf(batch[i]), BitsOf(expected)) << "point " << i;
  }
}

TEST_P(GravityIdentityTest, PreviewStepsInABatchFollowSingleStepsExactly) {
  BuildRandomUniverse(GetParam(), 80);
  Body* mover = Add(Planet({0.3f, -0.2f}, {0.5f, 0.1f}, 1.5f));
  BodySimulation* sim = mover->simulation;
  sim->Reset();
  sim->AddForce({0.02f, -0.01f});
  std::vector<Bits> single;
  for (int i = 0; i < 200; ++i) {
    sim->Step();
    single.push_back(BitsOf(sim->position()));
  }
  Bits singleVelocity = BitsOf(sim->velocity);
  sim->Reset();
  sim->AddForce({0.02f, -0.01f});
  std::vector<eng::Vec2> path(200);
  sim->StepMany(200, path.data());
  for (std::size_t i = 0; i < path.size(); ++i) EXPECT_EQ(BitsOf(path[i]), single[i]) << "step " << i;
  EXPECT_EQ(BitsOf(sim->velocity), singleVelocity);
}

INSTANTIATE_TEST_SUITE_P(Seeds, GravityIdentityTest, ::testing::Values(1u, 2u, 3u, 17u, 2024u));

}  // namespace
