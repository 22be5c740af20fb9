#include <gtest/gtest.h>

#include <cmath>

#include "world_fixture.h"

using eng::Vec2;
using eng::Vec3;

namespace {
class OrbitTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    SetScreen(960, 540);
    TimeManager::instance()->setTimeScale(0.0f);  // bodies stay where the test puts them
    hole = Add(BlackHole({0, 0}, 10.0f, 2));
    tracker = hole->orbitTracking;
  }
  Body* PlanetAt(float degrees) {
    Body* b = Add(Planet({0, 0}, {0, 0}));
    Place(b, degrees);
    return b;
  }
  static void Place(Body* b, float degrees) {
    float r = degrees * eng::kPi / 180.0f;
    b->setPosition({2.0f * std::cos(r), 2.0f * std::sin(r)});
    b->UpdatePositionImmediately();
  }
  // Walks the body once round counter-clockwise in small steps, one pass per step.
  void Circle(Body* b, float fromDegrees, float stepDegrees = 5.0f) {
    for (float a = fromDegrees; a <= fromDegrees + 360.0f; a += stepDegrees) {
      Place(b, a);
      tracker->CalculateOrbits();
    }
  }
  Body* hole = nullptr;
  BodyOrbitTracking* tracker = nullptr;
};
}  // namespace

TEST_F(OrbitTest, ClockwiseAngleIsInZeroToTwoPi) {
  struct Case { Vec3 a, b; float expected; };
  const Case cases[] = {
      {{0, 1, 0}, {1, 0, 0}, eng::kPi / 2},
      {{1, 0, 0}, {0, 1, 0}, 3 * eng::kPi / 2},
      {{1, 0, 0}, {1, 0, 0}, 0.0f},
      {{-1, 0, 0}, {1, 0, 0}, eng::kPi},
  };
  for (const Case& c : cases) EXPECT_NEAR(BodyOrbitTracking::ClockwiseAngle(c.a, c.b), c.expected, 1e-5);
}

TEST_F(OrbitTest, ArcWidensBothWaysAndReportsProgress) {
  Body* p = PlanetAt(0);
  tracker->CalculateOrbits();
  const auto& arc0 = tracker->bodyAngles().at(p);
  EXPECT_NEAR(BodyOrbitTracking::ClockwiseAngle(arc0.left, arc0.right), 0.2f * eng::kPi / 180.0f, 1e-5);
  Place(p, 90);
  tracker->CalculateOrbits();
  Place(p, -90);
  tracker->CalculateOrbits();
  const auto& arc = tracker->bodyAngles().at(p);
  EXPECT_NEAR(arc.left.y, 1.0f, 1e-5);
  EXPECT_NEAR(arc.right.y, -1.0f, 1e-5);
  tracker->CalculateOrbits();
  EXPECT_NEAR(tracker->orbitalProgress(), 0.5f, 1e-3);
}

TEST_F(OrbitTest, GoalCountsDistinctBodiesAndTheLabelShowsWhatIsLeft) {
  Body* a = PlanetAt(0);
  hole->gameObject().SetActive(true);
  Circle(a, 0);
  tracker->CalculateOrbits();
  EXPECT_EQ(tracker->orbitingBodies().size(), 1u);
  EXPECT_TRUE(a->inOrbit);
  Circle(a, 0);  // a second turn of the same body still counts once
  tracker->CalculateOrbits();
  EXPECT_EQ(tracker->numOrbitsToGoal(), 1);
  Frame();
  EXPECT_EQ(tracker->label->text, "1");
  Body* b = PlanetAt(180);
  Circle(b, 180);
  Frame();
  EXPECT_EQ(tracker->numOrbitsToGoal(), 0);
  EXPECT_EQ(tracker->label->text, "");
}

TEST_F(OrbitTest, TurnCompletesWithAboutPointTwoRadiansMissing) {
  Body* p = PlanetAt(0);
  // One-degree steps: the turn must complete before the body is back where it started.
  float completedAt = -1.0f;
  for (int deg = 0; deg <= 360; ++deg) {
    Place(p, static_cast<float>(deg));
    tracker->CalculateOrbits();
    if (completedAt < 0 && !tracker->bodyNumOrbits().empty() && tracker->bodyNumOrbits().at(p) == 1) completedAt = float(deg);
  }
  // The count rises on the pass after the arc exceeds 2π − 0.2 rad (≈ 348.5°).
  EXPECT_GT(completedAt, 348.0f);
  EXPECT_LT(completedAt, 352.0f);
}

TEST_F(OrbitTest, InertPlanetsAndForgottenBodiesNeverCount) {
  Body* inert = PlanetAt(0);
  inert->setType(BodyType::InertPlanet);
  Circle(inert, 0);
  tracker->CalculateOrbits();
  EXPECT_TRUE(tracker->orbitingBodies().empty());
  EXPECT_FALSE(inert->inOrbit);

  Body* p = PlanetAt(0);
  Circle(p, 0);
  tracker->CalculateOrbits();
  ASSERT_EQ(tracker->orbitingBodies().size(), 1u);
  p->Destroy();
  tracker->CalculateOrbits();
  EXPECT_TRUE(tracker->orbitingBodies().empty());
  EXPECT_TRUE(tracker->bodyNumOrbits().empty());
}

TEST_F(OrbitTest, LabelBlinksWithUnfinishedProgress) {
  struct Case { float bodyTime, alpha; };
  // Body time advances only while the clock runs; drive it through the timeline's own frames.
  TimeManager::instance()->setTimeScale(1.0f);
  Body* still = hole;  // the hole's timeline is the one the label reads
  for (Case c : {Case{1.0f, 0.5f}, Case{1.5f, 1.0f}, Case{2.0f, 0.5f}}) {
    while (still->timeline->time() + 1e-4f < c.bodyTime) scene.Tick(std::min(0.01f, c.bodyTime - still->timeline->time()));
    tracker->setOrbitalProgress(0.5f);  // each frame's own pass found no progress
    tracker->UpdateCounterColor();
    EXPECT_NEAR(tracker->label->color.a, c.alpha, 0.02f) << c.bodyTime;
  }
}
