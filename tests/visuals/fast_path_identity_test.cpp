// The preview and the field display read the field in batches; what they draw must be what the
// straightforward loops (BodySimulation::Step and Universe::ForceAtPosition at every point) give,
// bit for bit, on crowded universes where the previewed body pulls too.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "tests/visuals/visuals_fixture.h"

namespace {

using eng::Vec2;

bool SameBits(Vec2 a, Vec2 b) {
  return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
         std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y);
}

class FastPathIdentityTest : public VisualsTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  // Pulling and repelling planets, a few inactive, some on top of others, and black holes.
  void BuildCrowd(unsigned seed, int count) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-6.0f, 6.0f), vel(-1.0f, 1.0f), mass(0.05f, 3.0f), effect(-1.0f, 2.0f);
    std::uniform_int_distribution<int> chance(0, 15);
    for (int i = 0; i < count; ++i) {
      BodyData d = chance(rng) == 0 ? BlackHole({pos(rng), pos(rng)}, 10.0f * mass(rng))
                                    : Planet({pos(rng), pos(rng)}, {vel(rng), vel(rng)}, mass(rng), effect(rng));
      if (!crowd.empty() && chance(rng) < 2) d.position = crowd.back()->position();
      Body* b = Add(d);
      if (chance(rng) == 1) b->setActive(false);
      crowd.push_back(b);
    }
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

  std::vector<Body*> crowd;
};

TEST_P(FastPathIdentityTest, PreviewPointsAreThoseOfStepByStep) {
  BuildCrowd(GetParam(), 120);
  // A moving, pulling planet (its own pull must stay out of its path) and a held one with an aim.
  Body* moving = nullptr;
  for (Body* b : crowd)
    if (b->active() && b->type() == BodyType::Planet && b->effect() > 0.5f) {
      moving = b;
      break;
    }
  ASSERT_NE(moving, nullptr);
  moving->setSelected(true);
  Body* held = Held({0.5f, -4.0f}, 1.5f);
  const Vec2 impulse{0.8f, 3.0f};
  held->trajectory->setSlingshotForce(impulse);
  Frame(0.0f);

  for (auto [b, push] : {std::pair{moving, Vec2{}}, std::pair{held, impulse}}) {
    const auto& drawn = b->trajectory->points();
    ASSERT_GT(drawn.size(), 2u);
    std::vector<Vec2> expected = StraightforwardPreview(b, push, static_cast<size_t>(b->trajectory->length()));
    ASSERT_EQ(drawn.size(), expected.size());
    for (size_t i = 0; i < drawn.size(); ++i) ASSERT_TRUE(SameBits(drawn[i], expected[i])) << "point " << i;
  }
}

TEST_P(FastPathIdentityTest, PreviewStopsAtTheSameBlackHoleStep) {
  // Heavy holes close by: the path ends where the step-by-step loop finds the first touch.
  BuildCrowd(GetParam(), 30);
  Add(BlackHole({1.5f, 0.0f}, 40.0f));
  Body* held = Held({-1.0f, 0.0f}, 1.0f);
  held->trajectory->setSlingshotForce({0.0f, 0.5f});
  Frame(0.0f);
  std::vector<Vec2> expected = StraightforwardPreview(held, {0.0f, 0.5f}, BodyTrajectory::kFullLength);
  ASSERT_LT(expected.size(), static_cast<size_t>(BodyTrajectory::kFullLength));
  const auto& drawn = held->trajectory->points();
  ASSERT_EQ(drawn.size(), expected.size());
  for (size_t i = 0; i < drawn.size(); ++i) ASSERT_TRUE(SameBits(drawn[i], expected[i])) << "point " << i;
}

TEST_P(FastPathIdentityTest, FieldStrokesAreThoseOfOneForcePerPoint) {
  BuildCrowd(GetParam(), 150);
  field->setVisible(true);
  Frame(0.0f);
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
