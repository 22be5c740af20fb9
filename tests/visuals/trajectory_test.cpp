#include <cmath>

#include "tests/visuals/visuals_fixture.h"

namespace {

using eng::Vec2;

class TrajectoryTest : public VisualsTest {
 protected:
  // The preview's points back in world units.
  std::vector<Vec2> WorldPoints(const BodyTrajectory& t) {
    std::vector<Vec2> out;
    for (Vec2 p : t.points()) out.push_back(camera().ScreenToWorld(p));
    return out;
  }
};

TEST_F(TrajectoryTest, PointsFollowTheSimulationFromTheBodyPlusTheLaunchImpulse) {
  Add(BlackHole({0, 0}, 10.0f));
  Body* planet = Held({3, 0}, 2.0f);
  const Vec2 impulse{0.0f, 2.0f * 2.0f * 1.15f};
  planet->trajectory->setSlingshotForce(impulse);
  Frame();
  const auto& points = planet->trajectory->points();
  ASSERT_GT(points.size(), 100u);

  BodySimulation& sim = *planet->simulation;
  sim.Reset();
  sim.AddForce(impulse);
  for (size_t i = 0; i < points.size(); ++i) {
    Vec2 expected = camera().WorldToScreen(sim.position());
    ASSERT_NEAR(points[i].x, expected.x, 1e-3f) << "point " << i;
    ASSERT_NEAR(points[i].y, expected.y, 1e-3f) << "point " << i;
    sim.Step();
  }
  // The impulse shows: the second point has moved up by the launch velocity × dt.
  Vec2 second = camera().ScreenToWorld(points[1]);
  EXPECT_NEAR(second.y, 2.0f * 1.15f * 0.02f, 1e-3f);
}

TEST_F(TrajectoryTest, PreviewOfAMovingBodyIsWhereThePhysicsTakesIt) {
  Add(BlackHole({0, 0}, 10.0f));
  // A pulling planet: it must not be pulled by its own field in the prediction either.
  Body* planet = Add(Planet({2, 0}, {0, 2}, 1.0f, 0.5f));
  planet->setSelected(true);
  Frame(0.02f);
  std::vector<Vec2> predicted = WorldPoints(*planet->trajectory);
  ASSERT_GT(predicted.size(), 10u);
  EXPECT_NEAR(predicted[0].x, planet->position().x, 1e-3f);
  for (int step = 1; step <= 5; ++step) {
    scene.Tick(0.02f);
    EXPECT_NEAR(planet->position().x, predicted[static_cast<size_t>(step)].x, 2e-3f) << "step " << step;
    EXPECT_NEAR(planet->position().y, predicted[static_cast<size_t>(step)].y, 2e-3f) << "step " << step;
  }
}

TEST_F(TrajectoryTest, ShortenedLengthTable) {
  const struct {
    int moving;
    int length;
  } cases[] = {{0, 1000}, {1, 166}, {2, 47}, {3, 25}, {10, 25}};
  for (const auto& c : cases) EXPECT_EQ(BodyTrajectory::ShortenedLength(c.moving), c.length) << c.moving;
}

TEST_F(TrajectoryTest, LengthCountsOnlyActiveMovingPlanetsDuringLevelPlay) {
  Body* held = Held({-4, 4});
  EXPECT_EQ(held->trajectory->length(), 1000);
  universe->shortenTrajectories = true;
  EXPECT_EQ(held->trajectory->length(), 1000);  // the held planet is not simulated yet
  Add(Planet({4, 4}, {0, 0}));
  EXPECT_EQ(held->trajectory->length(), 166);
  BodyData inert = Planet({4, -4}, {0, 0});
  inert.type = BodyType::InertPlanet;
  Add(inert);
  EXPECT_EQ(held->trajectory->length(), 166);
  Add(Planet({-4, -4}, {0, 0}));
  Frame();
  EXPECT_EQ(held->trajectory->length(), 47);
  EXPECT_EQ(held->trajectory->points().size(), 47u);
  universe->shortenTrajectories = false;
  Frame();
  EXPECT_EQ(held->trajectory->points().size(), 1000u);
}

TEST_F(TrajectoryTest, LineEndsAtABlackHolesRimUnlessCollisionsAreDisabled) {
  Body* hole = Add(BlackHole({0, 0}, 10.0f));
  Body* planet = Held({3, 0});
  planet->trajectory->setSlingshotForce({-3.0f * 1.15f, 0.0f});
  Frame();
  std::vector<Vec2> path = WorldPoints(*planet->trajectory);
  ASSERT_GE(path.size(), 2u);
  ASSERT_LT(path.size(), 1000u);
  const float rim = planet->radius() + hole->radius();
  for (Vec2 p : path) EXPECT_GE(p.magnitude(), rim - 1e-3f);
  // The next predicted step would be inside the rim: the line stops right there.
  BodySimulation& sim = *planet->simulation;
  sim.Reset();
  sim.AddForce(planet->trajectory->slingshotForce());
  for (size_t i = 0; i < path.size(); ++i) sim.Step();
  EXPECT_LT(sim.position().magnitude(), rim);

  universe->setCollisionsDisabled(true);
  Frame();
  std::vector<Vec2> through = WorldPoints(*planet->trajectory);
  EXPECT_GT(through.size(), path.size());
  bool inside = false;
  for (Vec2 p : through) inside = inside || p.magnitude() < rim;
  EXPECT_TRUE(inside);
}

TEST_F(TrajectoryTest, LineStopsWhereThePathLeavesTheBoundary) {
  boundary->setRadius(4.0f);
  Body* planet = Held({0, 0});
  planet->trajectory->setSlingshotForce({5.0f, 0.0f});
  Frame();
  std::vector<Vec2> path = WorldPoints(*planet->trajectory);
  ASSERT_GE(path.size(), 2u);
  // 5 units/s from the centre: radius 0.12 reaches 4 after about (4 − 0.12) ÷ 5 s = 39 steps.
  EXPECT_NEAR(static_cast<float>(path.size()), 39.0f, 1.5f);
  for (Vec2 p : path) EXPECT_LE(p.magnitude() + planet->radius(), 4.0f + 1e-3f);

  // Starting outside draws nothing at all.
  planet->setPosition({5, 0});
  Frame();
  EXPECT_TRUE(planet->trajectory->points().empty());
}

TEST_F(TrajectoryTest, SegmentsFadeOverTheFullLengthEvenWhenCutShort) {
  Add(BlackHole({0, 0}, 10.0f));
  universe->shortenTrajectories = true;
  Add(Planet({-4, 4}, {0, 0}));
  Add(Planet({-4, -4}, {0, 0}));  // two moving planets: length 47
  Body* planet = Held({1.2f, 0});
  planet->setColor({0.2f, 0.4f, 0.6f, 0.6f});
  planet->trajectory->setSlingshotForce({-1.15f, 0.0f});
  Frame();
  const auto& points = planet->trajectory->points();
  const auto& colors = planet->trajectory->segmentColors();
  ASSERT_GE(points.size(), 3u);
  ASSERT_LT(points.size(), 47u);  // cut short by the black hole
  ASSERT_EQ(colors.size(), points.size() - 1);
  const float step8 = 1.0f / 255.0f;
  EXPECT_NEAR(colors[0].a, 0.6f, step8);
  for (size_t k = 1; k < colors.size(); ++k) {
    EXPECT_NEAR(colors[k].a, 1.0f - static_cast<float>(k - 1) / 46.0f, step8) << "segment " << k;
    EXPECT_NEAR(colors[k].r, 0.2f, step8);
    EXPECT_NEAR(colors[k].b, 0.6f, step8);
  }
}

TEST_F(TrajectoryTest, HidingClearsTheLineInTheSameFrame) {
  Body* planet = Held({0, 0});
  DrawFrame();
  auto lines = LinesOn(eng::DrawLayer::Preview);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->style.space, eng::Space::Screen);
  EXPECT_EQ(lines[0]->style.width, 8.0f);
  EXPECT_EQ(lines[0]->colorCount, lines[0]->pointCount - 1);

  planet->setSelected(false);
  EXPECT_TRUE(planet->trajectory->points().empty());
  list.Clear();
  scene.Draw(list);
  EXPECT_TRUE(LinesOn(eng::DrawLayer::Preview).empty());
}

TEST_F(TrajectoryTest, SteadyFramesAllocateNothing) {
  for (int i = 0; i < 5; ++i) Add(BlackHole({static_cast<float>(i) - 2.0f, 3.0f}, 2.0f));
  Body* planet = Held({0, -2});
  planet->trajectory->setSlingshotForce({0.5f, 0.5f});
  DrawFrame();
  DrawFrame();
  BodyTrajectory& t = *planet->trajectory;
  long n = AllocationCounter::During([&] {
    for (int i = 0; i < 3; ++i) {
      t.LateUpdate();
      eng::FrameJobs::Of(scene).Run();
      list.Clear();
      t.Draw(list);
    }
  });
  EXPECT_GT(t.points().size(), 100u);
  EXPECT_EQ(n, 0);
}

}  // namespace
