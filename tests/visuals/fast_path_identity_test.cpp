// The preview and the field display read the field in batches; what they draw must be what the
// straightforward loops (BodySimulation::Step and Universe::ForceAtPosition at every point) give,
// bit for bit, on crowded universes where the previewed body pulls too.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "tests/support/sandbox_game.h"

namespace {

using eng::Vec2;

bool SameBits(Vec2 a, Vec2 b) {
  return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
         std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y);
}

class FastPathIdentityTest : public SandboxGame, public ::testing::WithParamInterface<unsigned> {
 protected:
  // Where the test's finger goes down: no body of the crowd may be under it.
  static constexpr Vec2 kTouch{0.5f, -4.0f};

  // Pulling and repelling planets, some on top of others, and black holes, then `extra`. A first
  // crowd loaded and replaced at once is still vanishing: inactive bodies among the active ones.
  void BuildCrowd(unsigned seed, int count, const std::vector<BodyData>& extra = {}) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-6.0f, 6.0f), vel(-1.0f, 1.0f), mass(0.05f, 3.0f), effect(-1.0f, 2.0f);
    std::uniform_int_distribution<int> chance(0, 15);
    auto crowdOf = [&](int n) {
      std::vector<BodyData> bodies;
      for (int i = 0; i < n; ++i) {
        Vec2 p{pos(rng), pos(rng)};
        const bool hole = chance(rng) == 0;
        // Clear of the touch point, and black holes further still, so that nothing there is
        // swallowed while the finger taps.
        if ((p - kTouch).magnitude() < (hole ? 2.5f : 1.0f)) p = p + Vec2{0.0f, hole ? 4.0f : 2.0f};
        BodyData d = hole ? BlackHole(p, 10.0f * mass(rng)) : Planet(p, {vel(rng), vel(rng)}, mass(rng), effect(rng));
        if (!bodies.empty() && chance(rng) < 2) d.position = bodies.back().position;
        bodies.push_back(d);
      }
      return bodies;
    };
    Load(crowdOf(count / 8));
    std::vector<BodyData> bodies = crowdOf(count);
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    crowd = Load(bodies);
  }

  // The preview as first written: one Step per point, the black holes asked at every point.
  std::vector<Vec2> StraightforwardPreview(Body* b, Vec2 impulse, size_t maxPoints) {
    std::vector<Vec2> out;
    BodySimulation& sim = *b->simulation;
    sim.Reset();
    sim.AddForce(impulse);
    for (size_t i = 0; i < maxPoints; ++i) {
      Vec2 p = sim.position();
      if (b->CollidesWithBlackHoleAtPosition(p, universe)) break;
      if (b->OutsideBoundaryAtPosition(p, universe)) break;
      out.push_back(camera().WorldToScreen(p));
      sim.Step();
    }
    return out;
  }

  void ExpectStraightforward(Body* b) {
    const auto& drawn = b->trajectory->points();
    ASSERT_GT(drawn.size(), 2u);
    std::vector<Vec2> expected = StraightforwardPreview(b, b->aimImpulse(), static_cast<size_t>(b->trajectory->length()));
    ASSERT_EQ(drawn.size(), expected.size());
    for (size_t i = 0; i < drawn.size(); ++i) ASSERT_TRUE(SameBits(drawn[i], expected[i])) << "point " << i;
  }

  std::vector<Body*> crowd;
};

TEST_P(FastPathIdentityTest, PreviewOfAHeldPlanetIsThatOfStepByStep) {
  BuildCrowd(GetParam(), 120);
  Body* held = Hold(kTouch, kTouch + Vec2{-0.3f, -1.2f});
  ASSERT_NE(held, nullptr);
  ASSERT_NE(held->aimImpulse(), Vec2{});
  ExpectStraightforward(held);
}

TEST_P(FastPathIdentityTest, PreviewOfASelectedPullingPlanetIsThatOfStepByStep) {
  // A moving, pulling planet away from the others, selected by a tap with the selected body's path
  // switched on: its own pull must stay out of its path.
  TapViewSwitch(game.sandbox.panels->pathSwitch.get());
  BuildCrowd(GetParam(), 120, {Planet(kTouch, {0.3f, 0.2f}, 1.0f, 1.5f)});
  Body* moving = crowd.back();
  ASSERT_EQ(moving->effect(), 1.5f);
  Tap(Screen(moving->position()));
  ASSERT_EQ(game.bodyUI->selectedBody(), moving);
  Frame();
  ASSERT_TRUE(moving->trajectory->visible());
  ExpectStraightforward(moving);
}

TEST_P(FastPathIdentityTest, PreviewStopsAtTheSameBlackHoleStep) {
  // Heavy holes close by: the path ends where the step-by-step loop finds the first touch.
  BuildCrowd(GetParam(), 30, {BlackHole(kTouch + Vec2{2.5f, 0.0f}, 40.0f)});
  Body* held = Hold(kTouch, kTouch + Vec2{0.0f, -0.4f});
  ASSERT_NE(held, nullptr);
  std::vector<Vec2> expected = StraightforwardPreview(held, held->aimImpulse(), BodyTrajectory::kFullLength);
  ASSERT_LT(expected.size(), static_cast<size_t>(BodyTrajectory::kFullLength));
  const auto& drawn = held->trajectory->points();
  ASSERT_EQ(drawn.size(), expected.size());
  for (size_t i = 0; i < drawn.size(); ++i) ASSERT_TRUE(SameBits(drawn[i], expected[i])) << "point " << i;
}

TEST_P(FastPathIdentityTest, FieldStrokesAreThoseOfOneForcePerPoint) {
  BuildCrowd(GetParam(), 150);
  TapViewSwitch(game.sandbox.panels->fieldSwitch.get(), true);
  ASSERT_TRUE(field->visible());
  const auto& drawn = field->points();
  std::vector<Vec2> expected;
  const float maxSqr = field->segmentMaxLength * field->segmentMaxLength;
  for (float x = -field->xRange; x <= field->xRange; x += field->xInterval)
    for (float y = -field->yRange; y <= field->yRange; y += field->yInterval) {
      Vec2 f = universe->ForceAtPosition({x, y}, field->referenceMass);
      float sqr = f.x * f.x + f.y * f.y;
      if (sqr > maxSqr) f = f * (field->segmentMaxLength / std::sqrt(sqr));
      expected.push_back({x, y});
      expected.push_back({x + f.x, y + f.y});
    }
  ASSERT_EQ(drawn.size(), expected.size());
  for (size_t i = 0; i < drawn.size(); ++i) ASSERT_TRUE(SameBits(drawn[i], expected[i])) << "point " << i;
}

INSTANTIATE_TEST_SUITE_P(RandomUniverses, FastPathIdentityTest, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace
