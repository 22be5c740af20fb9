// What happens within one physics step, played in the sandbox: a planet launched by touch into a
// zone and a black hole that it reaches in the same step.
#include <gtest/gtest.h>

#include <algorithm>

#include "simulation/body_zone.h"
#include "tests/support/sandbox_game.h"

namespace {

using eng::Vec2;

using EventOrderTest = SandboxGame;

BodyData ZoneAt(Vec2 p, float radius) {
  BodyData d;
  d.type = BodyType::Zone;
  d.position = p;
  d.isZone = true;
  d.mass = 1.0f;
  d.radius = radius;
  d.color = {0.2f, 0.8f, 0.4f, 1.0f};
  d.fixedOrientation = true;
  return d;
}

bool Holds(const BodyZone& zone, const Body* b) {
  return std::find(zone.enteredBodies().begin(), zone.enteredBodies().end(), b) != zone.enteredBodies().end();
}

// The zone and the black hole have the same centre and size, so that the planet enters both in one
// step; which of the two contacts is handed out first depends on the order they were made in, so
// both orders are played.
TEST_F(EventOrderTest, AZoneForgetsAPlanetAHoleSwallowedInTheSameStep) {
  for (bool zoneFirst : {true, false}) {
    SCOPED_TRACE(zoneFirst ? "zone made first" : "black hole made first");
    BodyData hole = BlackHole({0, 0});
    hole.radius = 0.3f;
    std::vector<BodyData> bodies = {ZoneAt({0, 0}, 0.3f), hole};
    if (!zoneFirst) std::swap(bodies[0], bodies[1]);
    std::vector<Body*> made = Load(bodies);
    BodyZone* zone = made[zoneFirst ? 0 : 1]->zone;
    ASSERT_NE(zone, nullptr);

    // Aimed straight at the centre and let go.
    Body* planet = Hold({2.5f, 0.0f}, {4.0f, 0.0f}, 0.1f);
    ASSERT_NE(planet, nullptr);
    RunScript();
    ASSERT_TRUE(RunUntil([planet] { return planet->vanishing(); }, 3.0f)) << "the planet never reached the hole";
    RunFor(0.1f);
    EXPECT_FALSE(Holds(*zone, planet));

    // Once it is back in the pool, the next planet may be the same object: the zone never saw it.
    ASSERT_TRUE(RunUntil([planet] { return !planet->vanishing(); }, 6.0f));
    Body* next = Hold({-2.5f, 2.0f}, {-2.5f, 1.0f}, 0.1f);
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(Holds(*zone, next));
    EXPECT_FALSE(zone->checkmarkShown());
    RunScript(0.2f);
  }
}

}  // namespace
