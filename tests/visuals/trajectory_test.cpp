#include <cmath>

#include "simulation/tuning.h"
#include "tests/support/flight.h"
#include "tests/visuals/allocation_counter.h"
#include "tests/support/sandbox_game.h"

namespace {

using eng::Vec2;

using TrajectoryTest = SandboxGame;

TEST_F(TrajectoryTest, PointsFollowTheSimulationFromTheBodyPlusTheLaunchImpulse) {
  Load({BlackHole({0, 0}, 10.0f)});
  // Pulled 2 units down: the launch goes up at 2 × 1.15 units/s, whatever the mass.
  const Vec2 at{3, 0};
  Body* planet = Hold(at, {3, -2});
  ASSERT_NE(planet, nullptr);
  const Vec2 impulse = planet->aimImpulse();
  EXPECT_NEAR(impulse.x, 0.0f, 1e-3f);
  EXPECT_NEAR(impulse.y, 2.0f * planet->mass() * tuning::kSlingshotFactor, 1e-3f);
  const auto& points = planet->trajectory->points();
  ASSERT_GT(points.size(), 100u);

  BodySimulation& sim = *planet->simulation;
  sim.Reset();
  sim.AddForce(impulse);
  for (size_t i = 0; i < points.size(); ++i) {
    ASSERT_EQ(points[i], camera().WorldToScreen(sim.position())) << "point " << i;
    sim.Step();
  }
  // The impulse shows: the second point has moved up by the launch velocity × dt.
  const Vec2 second = camera().ScreenToWorld(points[1]);
  EXPECT_NEAR(second.y - at.y, 2.0f * tuning::kSlingshotFactor * 0.02f, 1e-3f);
}

// The sandbox's planets pull: the launched planet's own pull is left out of its path, as the gravity
// step leaves it out of its motion, and the path shown while aiming is the flight.
TEST_F(TrajectoryTest, PreviewOfAPullingPlanetIsItsFlight) {
  Load({BlackHole({0, 0}, 10.0f)});
  // The finger rests half a second before it lifts: a lock keeps this aim through the lift.
  Body* planet = Hold({2.0f, 0.0f}, {2.0f, -1.5f}, 0.5f);
  ASSERT_NE(planet, nullptr);
  ASSERT_NE(planet->effect(), 0.0f) << "the sandbox's first preset should pull";
  RunFor(0.4f);
  const std::vector<Vec2> preview = planet->trajectory->points();
  ASSERT_GT(preview.size(), 60u);
  RunScript(kDt);
  ASSERT_TRUE(RunUntil([planet] { return planet->active(); }, 0.5f));
  const FlightMatch m = FollowFlight(
      preview, [&] { return Screen(planet->position()); }, [this] { Frame(); }, FramesIn(1.0f));
  EXPECT_TRUE(m.followed) << m.what;
  EXPECT_GE(m.steps, 49u);
}

TEST_F(TrajectoryTest, ShortenedLengthTable) {
  const struct {
    int moving;
    int length;
  } cases[] = {{0, 1000}, {1, 166}, {2, 47}, {3, 25}, {10, 25}};
  for (const auto& c : cases) EXPECT_EQ(BodyTrajectory::ShortenedLength(c.moving), c.length) << c.moving;
}

TEST_F(TrajectoryTest, LineEndsAtABlackHolesRimUnlessCollisionsAreDisabled) {
  Body* hole = Load({BlackHole({0, 0}, 10.0f)})[0];
  // Pulled away from the hole: the launch goes straight at it.
  Body* planet = Hold({3, 0}, {5, 0}, 0.2f);
  ASSERT_NE(planet, nullptr);
  std::vector<Vec2> path = WorldPoints(*planet->trajectory);
  ASSERT_GE(path.size(), 2u);
  ASSERT_LT(path.size(), 1000u);
  const float rim = planet->radius() + hole->radius();
  for (Vec2 p : path) EXPECT_GE(p.magnitude(), rim - 1e-3f);
  // The next predicted step would be inside the rim: the line stops right there.
  BodySimulation& sim = *planet->simulation;
  sim.Reset();
  sim.AddForce(planet->aimImpulse());
  for (size_t i = 0; i < path.size(); ++i) sim.Step();
  EXPECT_LT(sim.position().magnitude(), rim);
  RunScript(0.6f);

  // The same aim in a creation with collisions off: the line passes through the hole.
  UniverseData through;
  through.bodies = {BlackHole({0, 0}, 10.0f)};
  through.collisionsDisabled = true;
  Load(through);
  Body* again = Hold({3, 0}, {5, 0});
  ASSERT_NE(again, nullptr);
  std::vector<Vec2> crossing = WorldPoints(*again->trajectory);
  EXPECT_GT(crossing.size(), path.size());
  bool inside = false;
  for (Vec2 p : crossing) inside = inside || p.magnitude() < rim;
  EXPECT_TRUE(inside);
}

TEST_F(TrajectoryTest, LineStopsWhereThePathLeavesTheBoundary) {
  Load(std::vector<BodyData>{}, 4.0f);
  // 5 units/s from the centre: a pull of 5 ÷ 1.15 units.
  Body* planet = Hold({0, 0}, {-5.0f / tuning::kSlingshotFactor, 0}, 0.2f);
  ASSERT_NE(planet, nullptr);
  std::vector<Vec2> path = WorldPoints(*planet->trajectory);
  ASSERT_GE(path.size(), 2u);
  // Radius 0.12 reaches 4 after about (4 − 0.12) ÷ 5 s = 39 steps.
  EXPECT_NEAR(static_cast<float>(path.size()), 39.0f, 1.5f);
  for (Vec2 p : path) EXPECT_LE(p.magnitude() + planet->radius(), 4.0f + 1e-3f);

  // A planet held where it would already reach past the boundary is not made at all.
  RunScript(0.5f);
  EXPECT_EQ(Hold({3.95f, 0}, {3.0f, 0}), nullptr);
}

TEST_F(TrajectoryTest, SegmentsFadeOverTheFullLengthEvenWhenCutShort) {
  Load({BlackHole({0, 0}, 10.0f)});
  Body* planet = Hold({1.2f, 0}, {2.2f, 0});
  ASSERT_NE(planet, nullptr);
  const int length = planet->trajectory->length();
  const auto& points = planet->trajectory->points();
  const auto& colors = planet->trajectory->segmentColors();
  ASSERT_GE(points.size(), 3u);
  ASSERT_LT(points.size(), static_cast<size_t>(length));  // cut short by the black hole
  ASSERT_EQ(colors.size(), points.size() - 1);
  const float step8 = 1.0f / 255.0f;
  const eng::Color c = planet->color();
  EXPECT_NEAR(colors[0].a, c.a, step8);
  for (size_t k = 1; k < colors.size(); ++k) {
    EXPECT_NEAR(colors[k].a, 1.0f - static_cast<float>(k - 1) / static_cast<float>(length - 1), step8)
        << "segment " << k;
    EXPECT_NEAR(colors[k].r, c.r, step8);
    EXPECT_NEAR(colors[k].b, c.b, step8);
  }
}

TEST_F(TrajectoryTest, ReleasingClearsTheLineInTheSameFrame) {
  Load(std::vector<BodyData>{});
  Body* planet = Hold({0, 0}, {0, -1}, 0.2f);
  ASSERT_NE(planet, nullptr);
  eng::DrawList list;
  scene->Draw(list);
  std::vector<const eng::LineCmd*> previews;
  for (const eng::LineCmd& l : list.lines())
    if (l.style.layer == eng::DrawLayer::Preview) previews.push_back(&l);
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_EQ(previews[0]->style.space, eng::Space::Screen);
  EXPECT_EQ(previews[0]->style.width, 8.0f);
  EXPECT_EQ(previews[0]->colorCount, previews[0]->pointCount - 1);

  // The frame that sees the finger gone releases the planet and draws no preview.
  ASSERT_TRUE(RunUntil([planet] { return !planet->selected(); }, 0.5f));
  EXPECT_TRUE(planet->trajectory->points().empty());
  list.Clear();
  scene->Draw(list);
  for (const eng::LineCmd& l : list.lines()) EXPECT_NE(l.style.layer, eng::DrawLayer::Preview);
}

TEST_F(TrajectoryTest, SteadyFramesAllocateNothing) {
  std::vector<BodyData> holes;
  for (int i = 0; i < 5; ++i) holes.push_back(BlackHole({static_cast<float>(i) - 2.0f, 3.0f}, 2.0f));
  Load(holes);
  Body* planet = Hold({0, -2}, {-0.4f, -2.4f});
  ASSERT_NE(planet, nullptr);
  BodyTrajectory& t = *planet->trajectory;
  eng::DrawList list;
  auto frame = [&] {
    t.LateUpdate();
    eng::FrameJobs::Of(*scene).Run();
    list.Clear();
    t.Draw(list);
  };
  frame();  // the draw list grows to its size once
  long n = AllocationCounter::During([&] {
    for (int i = 0; i < 3; ++i) frame();
  });
  EXPECT_GT(t.points().size(), 100u);
  EXPECT_EQ(n, 0);
}

}  // namespace
