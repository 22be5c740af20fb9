// The bodies' clock sped up in the sandbox's time panel: fast bodies keep their speed, and the path
// shown while aiming is still the flight.
#include <cmath>

#include "core/time_manager.h"
#include "tests/support/flight.h"
#include "tests/support/sandbox_game.h"

namespace {

using eng::Vec2;

class FastFlightTest : public SandboxGame {
 protected:
  // The time panel's speed chip `chip` (0.25×, 0.5×, 1×, 2×, 4×), tapped; then the clock eases there.
  void SetSpeed(size_t chip, float speed) {
    Tap(MainButton("schedule"));
    ASSERT_EQ(game.sandboxUI->state(), SandboxUIFSM::State::Time);
    ASSERT_LT(chip, game.sandbox.panels->speedChips.size());
    Tap(game.sandbox.panels->speedChips[chip].get());
    Tap(game.sandbox.panels->time->rows.back().controls.front().get());
    ASSERT_TRUE(RunUntil([speed] { return TimeManager::instance()->timeScale() == speed; }, speed + 1.0f));
  }
};

TEST_F(FastFlightTest, FastBodiesKeepTheirSpeed) {
  // Each a planet alone in a wide creation, so that nothing acts on it: its speed must not change
  // and it must cover speed × body time. Box2D alone would hold each to 2 units per step of
  // 0.02 s × the clock's speed.
  const struct {
    size_t chip;
    float clock;
    float speed;
  } cases[] = {{4, 4.0f, 30.0f}, {4, 4.0f, 60.0f}, {2, 1.0f, 120.0f}, {3, 2.0f, 260.0f}};
  size_t chipNow = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    if (c.chip != chipNow) {
      ASSERT_NO_FATAL_FAILURE(SetSpeed(c.chip, c.clock));
      chipNow = c.chip;
    }
    Body* planet = Load({Planet({-900.0f, 0.0f}, {c.speed, 0.0f})}, 1000.0f).at(0);
    const float x0 = planet->position().x;
    const float t0 = planet->timeline->time();
    RunFor(0.5f);
    ASSERT_TRUE(planet->active());
    EXPECT_NEAR(planet->velocity().x, c.speed, c.speed * 1e-5f);
    const float bodyTime = planet->timeline->time() - t0;
    EXPECT_NEAR(planet->position().x - x0, c.speed * bodyTime, c.speed * bodyTime * 0.05f);
  }
}

TEST_F(FastFlightTest, PreviewIsTheFlightAtFourTimesTheSpeed) {
  ASSERT_NO_FATAL_FAILURE(SetSpeed(4, 4.0f));
  Load({BlackHole({0, 0}, 10.0f)});
  // The finger rests before it lifts, so that the lock keeps the aim through the lift.
  Body* planet = Hold({0.0f, -2.5f}, {1.2f, -2.6f}, 0.5f);
  ASSERT_NE(planet, nullptr);
  RunFor(0.4f);
  const std::vector<Vec2> preview = planet->trajectory->points();
  ASSERT_GT(preview.size(), 200u);
  RunScript(kDt);
  ASSERT_TRUE(RunUntil([planet] { return planet->active(); }, 0.5f));
  // Four fixed steps of body time in each fixed step of the frame clock: up to 4 × 1/60 ÷ 0.02.
  const FlightMatch m = FollowFlight(
      preview, [&] { return Screen(planet->position()); }, [this] { Frame(); }, FramesIn(1.0f), 4);
  EXPECT_TRUE(m.followed) << m.what;
  EXPECT_GE(m.steps, 190u);
}

}  // namespace
