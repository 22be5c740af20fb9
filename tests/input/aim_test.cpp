// Aiming as a player does it: START tapped in a level's intro, a finger put down, pulled and held,
// then lifted. The preview drawn while the finger is held is compared with the flight that follows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/time_manager.h"
#include "engine/clock.h"
#include "engine/game_loop.h"
#include "input/user_input.h"
#include "levels/levels.h"
#include "levels/level_button.h"
#include "levels/navigation_fsm.h"
#include "simulation/body.h"
#include "simulation/tuning.h"
#include "simulation/universe.h"
#include "tests/support/flight.h"
#include "tests/support/headless_game.h"
#include "visuals/body_trajectory.h"

namespace {

using eng::Vec2;

class AimTest : public HeadlessGame {
 protected:
  AimTest() : HeadlessGame("aim") {}

  // A new player starts in level 1's intro; START begins it, and the bodies' clock eases back to
  // normal speed over the following second.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Launch());
    auto intro = TopDialog();
    ASSERT_TRUE(intro && intro->affirmativeButton());
    Tap(intro->affirmativeButton());
    ASSERT_EQ(game.navigation->state(), NavigationState::Level);
    ASSERT_TRUE(RunUntil([] { return TimeManager::instance()->timeScale() == 1.0f; }, 3.0f));
  }

  Vec2 Screen(Vec2 world) { return loop->camera().WorldToScreen(world); }
  static std::string Px(Vec2 p) { return eng::Format("{0} {1}", p.x, p.y); }

  // The one planet the player is holding or has launched.
  Body* Planet() {
    for (Body* b : game.universe->bodies())
      if (b->type() == BodyType::Planet && !b->vanishing()) return b;
    return nullptr;
  }

  static float Cosine(Vec2 a, Vec2 b) {
    const float n = a.magnitude() * b.magnitude();
    return n > 0.0f ? (a.x * b.x + a.y * b.y) / n : 0.0f;
  }
};

// Level 1: one black hole at the origin, nothing else moves. Records are landscape; the portrait
// screen shows them with x and y exchanged.
TEST_F(AimTest, PreviewFollowsThePullAndIsTheFlight) {
  const Vec2 touch = Screen({0.0f, -2.5f});
  // Three stages of the pull, each held for a few frames: down and right, left, then right. None of
  // them points the launch straight at the black hole, where a fall from rest would also go.
  const Vec2 fingers[] = {Screen({0.8f, -3.3f}), Screen({-1.0f, -3.0f}), Screen({1.73f, -2.5f})};
  Play(eng::Format("0 down 0 {0}\n0.2 move 0 {1}\n0.5 move 0 {2}\n0.8 move 0 {3}\n1.6 up 0\n", Px(touch),
                   Px(fingers[0]), Px(fingers[1]), Px(fingers[2])));

  // Every stage: the preview starts at the planet and heads away from the finger, slingshot style.
  const float stageEnds[] = {0.45f, 0.75f, 1.5f};
  float at = 0.0f;
  for (int stage = 0; stage < 3; ++stage) {
    RunFor(stageEnds[stage] - at);
    at = stageEnds[stage];
    Body* held = Planet();
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(held->selected()) << "stage " << stage;
    const std::vector<Vec2>& points = held->trajectory->points();
    ASSERT_GT(points.size(), 10u) << "stage " << stage;
    EXPECT_EQ(points[0], Screen(held->position())) << "stage " << stage;
    EXPECT_GT(Cosine(points[5] - points[0], touch - fingers[stage]), 0.99f) << "stage " << stage;
  }

  // The path shown on the last frame before the finger lifts (it rested there for 0.7 s).
  Body* planet = Planet();
  const std::vector<Vec2> preview = planet->trajectory->points();
  ASSERT_GT(preview.size(), 60u);
  RunScript(kDt);
  ASSERT_FALSE(planet->selected());
  ASSERT_TRUE(RunUntil([planet] { return planet->active(); }, 0.5f));

  // Each frame the planet stands on one of the preview's points, one point per physics step, and
  // bit for bit: the same integrator with the same step, and nothing else moves.
  const FlightMatch m = FollowFlight(
      preview, [&] { return Screen(planet->position()); }, [this] { Frame(); }, FramesIn(1.0f));
  EXPECT_TRUE(m.followed) << m.what;
  // One second is 50 steps of 0.02 s.
  EXPECT_GE(m.steps, 49u);
}

// The input keeps a record of every launch (a clock run backwards past it would take the planet
// back); a planet that is gone takes its record with it, so that the records do not pile up over a
// session and none is left to act on the pooled object when it comes back as another body.
TEST_F(AimTest, LaunchRecordsGoWithTheirPlanets) {
  const eng::Timeline* launches = game.userInput->timeline;
  ASSERT_NE(launches, nullptr);
  const size_t before = launches->occurrences();
  // Four planets let go at rest around the black hole, one after the other: each falls in.
  const Vec2 spots[] = {{1.2f, 0.0f}, {0.0f, 1.2f}, {-1.2f, 0.0f}, {0.0f, -1.2f}};
  std::string taps;
  for (int i = 0; i < 4; ++i) {
    taps += eng::Format("{0} down 0 {1}\n{2} up 0\n", 0.3 * i, Px(Screen(spots[i])), 0.3 * i + 0.1);
  }
  Play(taps);
  RunScript(0.2f);
  EXPECT_GT(launches->occurrences(), before);
  ASSERT_TRUE(RunUntil([this] { return Planet() == nullptr; }, 3.0f)) << "a planet is still flying";
  EXPECT_EQ(launches->occurrences(), before);
}

// A player who has reached level 9 opens it from the drawer's list: a black hole with an inert moon
// that moves. During play the preview shortens as launched planets move; the moon does not count.
class LevelPlayTest : public AimTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LaunchAsAPlayerWhoWon(8));
    ASSERT_EQ(game.navigation->state(), NavigationState::Home);
    Tap(HudButton("menu"));
    ASSERT_GT(game.defaultLevels->levelButtons().size(), 8u);
    Tap(game.defaultLevels->levelButtons()[8]->tile.get());
    ASSERT_EQ(game.navigation->state(), NavigationState::LevelIntro);
    ASSERT_TRUE(TopDialog() && TopDialog()->affirmativeButton());
    Tap(TopDialog()->affirmativeButton());
    ASSERT_EQ(game.navigation->state(), NavigationState::Level);
  }

  // Holds a new planet at world `at` aimed to leave with velocity `v`, and answers the length of its
  // preview while held; then lets it go.
  int LengthWhileHolding(Vec2 at, Vec2 v) {
    const Vec2 finger = at - v * (1.0f / tuning::kSlingshotFactor);
    Play(eng::Format("0 down 0 {0}\n0.1 move 0 {1}\n0.4 up 0\n", Px(Screen(at)), Px(Screen(finger))));
    RunFor(0.3f);
    Body* held = nullptr;
    for (Body* b : game.universe->bodies())
      if (b->selected() && !b->active()) held = b;
    const int length = held ? held->trajectory->length() : -1;
    if (held) {
      EXPECT_LE(held->trajectory->points().size(), static_cast<size_t>(length));
    }
    RunScript(0.3f);
    return length;
  }
};

TEST_F(LevelPlayTest, PreviewShortensAsPlanetsMoveDuringPlay) {
  int moving = 0;
  for (Body* b : game.universe->activeDynamicBodies()) moving += b->type() == BodyType::InertPlanet ? 0 : 1;
  ASSERT_EQ(moving, 0);
  ASSERT_FALSE(game.universe->activeDynamicBodies().empty()) << "the moon moves";
  // Two planets launched onto orbits round the hole, one after the other, then a third held.
  EXPECT_EQ(LengthWhileHolding({0.0f, -2.5f}, {2.0f, 0.0f}), 1000);
  EXPECT_EQ(LengthWhileHolding({0.0f, -4.0f}, {1.58f, 0.0f}), 166);
  EXPECT_EQ(LengthWhileHolding({0.0f, 4.6f}, {-1.47f, 0.0f}), 47);

  // Home: the home universe's planets move, but previews are long again outside level play.
  Tap(HudButton("home"));
  ASSERT_TRUE(RunUntil([this] { return game.navigation->state() == NavigationState::Home; }, 2.0f));
  RunFor(0.6f);
  EXPECT_EQ(LengthWhileHolding({0.0f, -4.5f}, {1.0f, 0.0f}), 1000);
}

}  // namespace
