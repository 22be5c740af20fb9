#include "engine/trail.h"

#include <gtest/gtest.h>

#include <cmath>

using eng::Camera2D;
using eng::Color;
using eng::DrawList;
using eng::Trail;
using eng::Vec2;

namespace {

class TrailTest : public ::testing::Test {
 protected:
  TrailTest() : camera(540, 960) { trail.setDuration(1.0f); }
  // Samples a body moving right at 1 unit/s, 60 times a second, from t0 to t1.
  void Move(double t0, double t1) {
    for (double t = t0; t <= t1 + 1e-9; t += 1.0 / 60.0) trail.AddPoint({static_cast<float>(t), 0}, t);
  }
  Camera2D camera;
  Trail trail;
  DrawList list;
};

TEST_F(TrailTest, FadesWithAgeAndDropsWhatIsOlderThanTheDuration) {
  Move(0.0, 2.0);
  trail.Submit(list, camera, 2.0, Color{1, 0, 0, 0.8f}, 0.2f, 0.0f, -300);
  ASSERT_EQ(list.lines().size(), 1u);
  const auto& line = list.lines()[0];
  auto pts = list.LinePoints(line);
  auto cols = list.LineColorsOf(line);
  ASSERT_EQ(cols.size(), pts.size());
  EXPECT_NEAR(pts.front().x, 2.0f, 1e-4f);  // newest first
  EXPECT_GE(pts.back().x, 0.99f);           // nothing older than a second
  EXPECT_NEAR(cols.front().a, 0.8f, 1e-3f);
  EXPECT_LT(cols.back().a, 0.05f);
  for (size_t i = 1; i < cols.size(); ++i) EXPECT_LE(cols[i].a, cols[i - 1].a + 1e-6f);
  EXPECT_NEAR(line.style.width, 0.2f * camera.pixelsPerUnit(), 1e-3f);
  EXPECT_EQ(line.style.endWidth, 0.0f);
  EXPECT_EQ(line.style.layer, -300);
}

TEST_F(TrailTest, CloseSamplesMoveTheNewestPointInsteadOfAddingOne) {
  trail.setMinVertexDistance(0.1f);
  for (int i = 0; i <= 100; ++i) trail.AddPoint({0.01f * i, 0}, 0.01 * i);
  // About one kept point per 0.1 units of travel, plus the live head.
  EXPECT_GE(trail.pointCount(), 10u);
  EXPECT_LE(trail.pointCount(), 12u);
  trail.Submit(list, camera, 1.0, Color::White(), 0.1f, 0.1f, 0);
  EXPECT_NEAR(list.LinePoints(list.lines()[0]).front().x, 1.0f, 1e-5f);
}

TEST_F(TrailTest, NothingIsDrawnWithNoDurationOrAfterClearing) {
  Move(0.0, 0.5);
  trail.setDuration(0.0f);
  trail.Submit(list, camera, 0.5, Color::White(), 0.1f, 0.1f, 0);
  EXPECT_TRUE(list.lines().empty());
  trail.setDuration(-3.0f);
  EXPECT_EQ(trail.duration(), 0.0f);
  trail.setDuration(5.0f);
  trail.Clear();
  trail.Submit(list, camera, 0.5, Color::White(), 0.1f, 0.1f, 0);
  EXPECT_TRUE(list.lines().empty());
  trail.AddPoint({NAN, 0}, 0.6);
  EXPECT_EQ(trail.pointCount(), 0u);
}

TEST_F(TrailTest, ATrailOfSteadyLengthStopsGrowingAndKeepsItsBuffers) {
  // Three seconds of a fast body, a new point every frame: once the first seconds are past, the
  // trail neither grows its buffers nor loses its points' order.
  trail.setDuration(3.0f);
  double t = 0.0;
  auto run = [&](double seconds) {
    for (double end = t + seconds; t < end; t += 1.0 / 60.0) {
      trail.AddPoint({static_cast<float>(std::cos(t)) * 3, static_cast<float>(std::sin(t)) * 3}, t);
      trail.Prune(t);
    }
  };
  run(4.0);
  const size_t held = trail.capacity();
  EXPECT_GE(trail.pointCount(), 170u);
  for (int i = 0; i < 20; ++i) {
    run(1.0);
    trail.Submit(list, camera, t, Color::White(), 0.1f, 0.05f, 0);
  }
  EXPECT_EQ(trail.capacity(), held);
  // Newest first, each point a frame older than the one before it: the ring reads in order.
  auto pts = list.LinePoints(list.lines().back());
  ASSERT_GE(pts.size(), 100u);
  for (size_t i = 1; i < pts.size(); ++i) EXPECT_LT(eng::Distance(pts[i], pts[i - 1]), 0.06f) << i;
  trail.Clear();
  EXPECT_EQ(trail.capacity(), held);
}

TEST_F(TrailTest, AnEndlessTrailIsBounded) {
  trail.setDuration(100000.0f);
  for (int i = 0; i < 3 * static_cast<int>(Trail::kMaxPoints); ++i) {
    trail.AddPoint({std::cos(i * 0.01f) * 3, std::sin(i * 0.01f) * 3}, i / 60.0);
  }
  EXPECT_EQ(trail.pointCount(), Trail::kMaxPoints);
  trail.Prune(1e9);
  EXPECT_EQ(trail.pointCount(), 0u);
}

}  // namespace
