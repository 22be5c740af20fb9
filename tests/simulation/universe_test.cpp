/*
 * Plays the gravity simulation in a headless scene and checks orbits, forces, boundary,
 * absorption, pooling, zones and record loading. Bodies enter mostly through Add, which creates,
 * deserializes and activates them, or through the universe's own Deserialize and LoadFromText. A
 * test then advances time with Frame or RunFor, or with scene.Tick(0.02f) for a single physics
 * step, and reads the state back from the body, its components or the universe. Where bodies must
 * hold still, the TimeManager scale is set to 0 before the scene advances. Destroyed bodies stay
 * listed until their shrink and trail wait are over, so the checks on list sizes depend on how
 * much time has run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/log.h"
#include "simulation/body_simulation.h"
#include "simulation/body_zone.h"
#include "world_fixture.h"

using eng::Vec2;

namespace {
// Speed at which the softened pull equals the centripetal need: v²/r = e·M·r / s^1.5 with s = r² +
// kSoftening, hence v² = e·M·r² / s^1.5. For M = 17, e = 1 and r = 3 that is v ≈ 2.38, a turn of
// 2π·3 / 2.38 ≈ 7.9 s. The plain √(M/r) would be slightly too fast and make the orbit elliptical.
float CircularSpeed(float M, float e, float r) {
  float s = r * r + Universe::kSoftening;
  return std::sqrt(e * M * r * r / (s * std::sqrt(s)));
}
}  // namespace

TEST_F(WorldTest, PlanetOnCircularOrbitIsCountedAndKeepsItsRadius) {
  SetScreen(960, 540);
  // Mass 17 at radius 3: a turn takes about 7.9 s, so one is complete within the 10 s.
  Body* hole = Add(BlackHole({0, 0}, 17.0f, 1));
  const float r = 3.0f;
  Body* planet = Add(Planet({r, 0}, {0, CircularSpeed(17, 1, r)}));
  float minR = r, maxR = r;
  for (int i = 0; i < 600; ++i) {  // 10 s at 60 frames per second
    Frame();
    float d = planet->position().magnitude();
    minR = std::min(minR, d);
    maxR = std::max(maxR, d);
  }
  EXPECT_TRUE(planet->active());
  // The start speed is that of a circle, so a drift beyond 1 % either way (0.03 units) comes from
  // the integration or from a force law that no longer matches CircularSpeed.
  EXPECT_LT((maxR - r) / r, 0.01f);
  EXPECT_LT((r - minR) / r, 0.01f);
  ASSERT_EQ(hole->orbitTracking->orbitingBodies().size(), 1u);
  EXPECT_EQ(hole->orbitTracking->orbitingBodies()[0], planet);
  EXPECT_EQ(hole->orbitTracking->numOrbitsToGoal(), 0);
  EXPECT_EQ(hole->orbitTracking->label->text, "");
  EXPECT_TRUE(planet->inOrbit);
}

TEST_F(WorldTest, PreviewIntegratorFollowsTheRealMotion) {
  SetScreen(960, 540);
  Add(BlackHole({0, 0}, 10.0f, 1));
  Body* planet = Add(Planet({2, 0}, {0, 1.8f}));
  // The clock stands still for this first frame, so the start hooks run without moving the planet,
  // and preview and real body set out from the same state.
  TimeManager::instance()->setTimeScale(0.0f);
  Frame();  // start hooks run (the simulation resets itself there)
  TimeManager::instance()->setTimeScale(1.0f);
  BodySimulation* sim = planet->simulation;
  sim->Reset();
  for (int i = 0; i < 100; ++i) sim->Step();
  RunFor(2.0f, 0.02f);  // one fixed step per frame: 100 steps
  EXPECT_NEAR(sim->position().x, planet->position().x, 1e-3);
  EXPECT_NEAR(sim->position().y, planet->position().y, 1e-3);
}

// Softening adds 0.025 to the squared distance, so at distance 1 the force is 1 / 1.025^1.5 ≈
// 0.9636 instead of 1. It acts on the first body and points towards the second, hence the minus
// sign. Two bodies at the same point give exactly zero, not a division by zero.
TEST_F(WorldTest, UnitBodiesOneApartFeelTheSoftenedForce) {
  Vec2 f = Universe::PairForce({1, 0}, 1, {0, 0}, 1, 1);
  EXPECT_NEAR(f.x, -1.0f / std::pow(1.025f, 1.5f), 1e-6);
  EXPECT_NEAR(std::fabs(f.x), 0.9636f, 1e-4);
  EXPECT_EQ(f.y, 0.0f);
  EXPECT_EQ(Universe::PairForce({3, 4}, 1, {3, 4}, 5, 1), Vec2(0, 0));
  EXPECT_GT(Universe::PairForce({1, 0}, 1, {0, 0}, 1, -1).x, 0.0f);  // negative effect repels

  // The gravity step: two dynamic unit planets attract each other equally.
  SetScreen(960, 540);
  Body* a = Add(Planet({0, 0}, {0, 0}, 1, 1));
  Body* b = Add(Planet({1, 0}, {0, 0}, 1, 1));
  // With unit mass the force is also the acceleration, so one 0.02 s step from rest gives a speed
  // of 0.9636 · 0.02 ≈ 0.0193.
  scene.Tick(0.02f);
  EXPECT_NEAR(a->velocity().x, 0.9636f * 0.02f, 1e-5);
  EXPECT_NEAR(b->velocity().x, -0.9636f * 0.02f, 1e-5);
}

TEST_F(WorldTest, FixedAttractorFeelsNothingAndPausedClockStopsGravity) {
  SetScreen(960, 540);
  Body* hole = Add(BlackHole({0, 0}, 10.0f));
  Body* planet = Add(Planet({2, 0}, {0, 0}));
  scene.Tick(0.02f);
  EXPECT_LT(planet->velocity().x, 0.0f);
  EXPECT_EQ(hole->velocity(), Vec2(0, 0));
  EXPECT_EQ(hole->position(), Vec2(0, 0));

  TimeManager::instance()->setTimeScale(0.0f);
  Vec2 v = planet->velocity();
  Vec2 p = planet->position();
  // With the clock at 0 a tick must leave speed and position exactly as they were, hence the exact
  // comparisons below.
  scene.Tick(0.02f);
  EXPECT_EQ(planet->velocity(), v);
  EXPECT_EQ(planet->position(), p);
  TimeManager::instance()->setTimeScale(0.02f);
  scene.Tick(0.02f);
  EXPECT_LT(planet->velocity().x, v.x);  // at 2 % speed gravity still acts
}

TEST_F(WorldTest, ListsFollowEffectAndDynamicChanges) {
  Body* b = Add(Planet({1, 0}, {0, 0}, 1, 0));
  EXPECT_TRUE(std::find(universe->affectingBodies().begin(), universe->affectingBodies().end(), b) == universe->affectingBodies().end());
  // Setting a non-zero effect again must not list the body twice; a second entry would double its
  // pull.
  for (int i = 0; i < 3; ++i) b->setEffect(0.5f);
  EXPECT_EQ(std::count(universe->affectingBodies().begin(), universe->affectingBodies().end(), b), 1);
  // Negative zero compares equal to zero, so it has to take the body off the list like any other
  // zero.
  b->setEffect(-0.0f);
  EXPECT_EQ(std::count(universe->affectingBodies().begin(), universe->affectingBodies().end(), b), 0);
  int raised = 0;
  b->OnDynamicChanged.Add(this, [&](Body*) { ++raised; });
  b->setDynamic(true);
  EXPECT_EQ(raised, 1);  // raised even though nothing changed
  // The type change alone switches mobility, absorption and the visible parts, and takes the body
  // off the dynamic list, which is empty because this is the only body.
  b->setType(BodyType::BlackHole);
  EXPECT_FALSE(b->dynamic());
  EXPECT_TRUE(b->absorbing());
  EXPECT_TRUE(b->orbitTracking->visible());
  EXPECT_FALSE(b->zone->visible());
  EXPECT_TRUE(universe->dynamicBodies().empty());
}

TEST_F(WorldTest, ZoneTypeKeepsMobilityAndMakesATrigger) {
  Body* b = Add(Planet({1, 0}, {0, 0}));
  b->setType(BodyType::Zone);
  EXPECT_TRUE(b->dynamic());
  EXPECT_TRUE(b->collider->isTrigger());
  EXPECT_TRUE(b->zone->visible());
  EXPECT_FALSE(b->orbitTracking->visible());
}

// On a portrait screen a record holds x and y swapped, for position and velocity alike: (1, 2) is
// written as (2, 1). Bodies with fixedOrientation are left as they are on any screen.
TEST_F(WorldTest, PortraitScreensExchangeRecordCoordinates) {
  struct Case { int w, h; bool fixed; Vec2 recordPos, recordVel; };
  const Case cases[] = {
      {540, 960, false, {2, 1}, {4, 3}},
      {600, 600, false, {2, 1}, {4, 3}},  // square counts as portrait
      {960, 540, false, {1, 2}, {3, 4}},
      {540, 960, true, {1, 2}, {3, 4}},
  };
  for (const Case& c : cases) {
    SetScreen(c.w, c.h);
    Body* b = Add(Planet({0, 0}, {0, 0}));
    b->fixedOrientation = c.fixed;
    b->setPosition({1, 2});
    b->setVelocity({3, 4});
    BodyData d = b->Serialize();
    EXPECT_EQ(d.position, c.recordPos) << c.w << "x" << c.h;
    EXPECT_EQ(d.velocity, c.recordVel) << c.w << "x" << c.h;
    // Reading the record on the same screen must undo the swap. In the fixed case the new body can
    // only know not to swap from the record itself.
    Body* again = Add(d);
    EXPECT_EQ(again->position(), Vec2(1, 2));
    EXPECT_EQ(again->velocity(), Vec2(3, 4));
  }
}

// The sprite is 200 / 100 = 2 units wide, so its half width is 1 and the scale equals the radius.
TEST_F(WorldTest, RadiusSetsScaleFromTheSpriteWidth) {
  Body* b = Add(Planet({0, 0}, {0, 0}));
  b->setRadius(1.0f);  // 200-pixel sprite at 100 pixels per unit
  EXPECT_FLOAT_EQ(b->gameObject().localScale().x, 1.0f);
  b->setRadius(0.12f);
  EXPECT_FLOAT_EQ(b->gameObject().localScale().x, 0.12f);
  Frame();
  EXPECT_NEAR(b->collider->worldRadius(), 0.12f, 1e-6);
}

// A body is out once its far edge passes the boundary of radius 20: 19.5 + 0.5 = 20.0 still
// touches and stays, 19.6 + 0.5 = 20.1 is destroyed. The fixed black hole at 30 is left alone.
TEST_F(WorldTest, BoundaryKeepsTouchingBodiesAndDestroysThoseBeyond) {
  SetScreen(960, 540);
  BodyData inside = Planet({19.5f, 0}, {0, 0});
  inside.radius = 0.5f;
  BodyData outside = Planet({19.6f, 0}, {0, 0});
  outside.radius = 0.5f;
  Body* a = Add(inside);
  Body* b = Add(outside);
  Body* fixedFar = Add(BlackHole({30, 0}));
  TimeManager::instance()->setTimeScale(0.0f);  // keep them where they are
  scene.Tick(0.02f);
  EXPECT_TRUE(a->active());
  EXPECT_FALSE(b->active());
  EXPECT_TRUE(b->vanishing());
  EXPECT_TRUE(fixedFar->active());
  EXPECT_FALSE(a->OutsideBoundaryAtPosition({19.5f, 0}, universe));
  EXPECT_TRUE(a->OutsideBoundaryAtPosition({19.6f, 0}, universe));
}

TEST_F(WorldTest, BlackHoleAbsorbsAndTheBodyGoesBackToThePoolOnce) {
  SetScreen(960, 540);
  Add(BlackHole({0, 0}));
  // At 5 units/s the planet covers 0.1 per tick and touches the hole at 0.25 + 0.12 = 0.37, so ten
  // ticks are ample.
  Body* planet = Add(Planet({0.5f, 0}, {-5, 0}));
  for (int i = 0; i < 10 && planet->active(); ++i) scene.Tick(0.02f);
  EXPECT_FALSE(planet->active());
  EXPECT_TRUE(planet->vanishing());
  EXPECT_EQ(universe->bodies().size(), 2u);  // still listed while it vanishes
  // Without a trail to wait for, only the shrink of about half a second delays the return to the
  // pool.
  planet->setTrailDuration(0.0f);
  RunFor(0.6f);
  EXPECT_EQ(universe->bodies().size(), 1u);
  EXPECT_EQ(Pool::instance()->subpool("Body")->size(), 1);
  EXPECT_FALSE(planet->gameObject().activeSelf());
}

// A second Destroy restarts the countdown. The first would end after about 0.5 s of shrink and 1 s
// of trail, at 1.5 s, yet the body is still listed at 1.7 s. It is gone by 2.4 s and is in the
// pool once, not twice.
TEST_F(WorldTest, SecondDestroyDuringTheTrailWaitCancelsTheFirst) {
  Body* b = Add(Planet({1, 0}, {0, 0}));
  b->setTrailDuration(1.0f);
  b->Destroy();
  RunFor(0.7f);  // shrink over, trail wait running
  ASSERT_TRUE(b->postDestroyTween.IsActive());
  b->Destroy();
  RunFor(1.0f);  // the first wait would have ended by now
  EXPECT_EQ(universe->bodies().size(), 1u);
  RunFor(0.7f);
  EXPECT_EQ(universe->bodies().size(), 0u);
  EXPECT_EQ(Pool::instance()->subpool("Body")->size(), 1);
}

// The 50 s trail is skipped but the shrink is not: the body is still listed at 0.45 s and gone at
// 0.55 s.
TEST_F(WorldTest, DestroyImmediatelyReturnsAfterTheShrink) {
  Body* b = Add(Planet({1, 0}, {0, 0}));
  b->setTrailDuration(50.0f);
  b->DestroyImmediately();
  RunFor(0.45f);
  EXPECT_EQ(universe->bodies().size(), 1u);
  RunFor(0.1f);
  EXPECT_EQ(universe->bodies().size(), 0u);
}

// The limit is the sum of the radii, 0.25 + 0.12 = 0.37, so 0.36 hits and 0.38 misses. The hole
// asked about its own position must not find itself.
TEST_F(WorldTest, CollisionWithBlackHoleIgnoresInactiveSelfAndDisabledCollisions) {
  Body* hole = Add(BlackHole({0, 0}));  // radius 0.25
  Body* p = Add(Planet({5, 0}, {0, 0}));  // radius 0.12
  EXPECT_TRUE(p->CollidesWithBlackHoleAtPosition({0.36f, 0}, universe));
  EXPECT_FALSE(p->CollidesWithBlackHoleAtPosition({0.38f, 0}, universe));
  EXPECT_FALSE(hole->CollidesWithBlackHoleAtPosition({0, 0}, universe));
  universe->setCollisionsDisabled(true);
  EXPECT_FALSE(p->CollidesWithBlackHoleAtPosition({0, 0}, universe));
  universe->setCollisionsDisabled(false);
  hole->setActive(false);
  EXPECT_FALSE(p->CollidesWithBlackHoleAtPosition({0, 0}, universe));
}

TEST_F(WorldTest, SerializeSkipsInactiveBodiesAndLoadingResetsCounters) {
  SetScreen(960, 540);
  UniverseData data;
  for (int i = 0; i < 5; ++i) data.bodies.push_back(Planet({float(i), 1}, {0, 0}));
  // A boundary radius of 0 in a record means the default of 20, not a boundary of no size.
  data.boundary.radius = 0;
  universe->Deserialize(data);
  EXPECT_EQ(universe->numInitialBodies, 5);
  EXPECT_EQ(universe->numBodiesCreated, 0);
  EXPECT_FLOAT_EQ(boundary->radius(), 20.0f);
  Body* aimed = Body::Create(universe);  // inactive, like one being aimed
  aimed->Deserialize(Planet({9, 9}, {0, 0}));
  Add(Planet({1, 1}, {0, 0}));
  // Loaded bodies count as initial, later ones as created, and the aimed one counts although it is
  // inactive.
  EXPECT_EQ(universe->numBodiesCreated, 2);
  universe->bodies()[0]->Destroy();
  UniverseData out = universe->Serialize();
  // Seven bodies are listed, five loaded and two created; the aimed one and the one just destroyed
  // are inactive, which leaves five in the record.
  EXPECT_EQ(out.bodies.size(), 5u);
  data.boundary.radius = 35;
  universe->Deserialize(data);
  EXPECT_FLOAT_EQ(boundary->radius(), 35.0f);
}

// Only the plain planet goes, and the initial count is brought down to the two that remain.
TEST_F(WorldTest, ClearPlanetsKeepsInertPlanetsAndBlackHoles) {
  Add(Planet({1, 0}, {0, 0}));
  BodyData inert = Planet({2, 0}, {0, 0});
  inert.type = BodyType::InertPlanet;
  Add(inert);
  Add(BlackHole({0, 3}));
  universe->ClearPlanets();
  EXPECT_EQ(universe->numInitialBodies, 2);
}

// The order of the list matters: the first body gets the new duration, while the inactive second
// one ends the pass, so the active third keeps its old value.
TEST_F(WorldTest, TrailDurationStopsAtTheFirstInactiveBody) {
  Body* a = Add(Planet({1, 0}, {0, 0}));
  Body* b = Add(Planet({2, 0}, {0, 0}));
  Body* c = Add(Planet({3, 0}, {0, 0}));
  b->setActive(false);
  universe->setTrailDuration(7.0f);
  EXPECT_FLOAT_EQ(a->trailDuration(), 7.0f);
  EXPECT_NE(b->trailDuration(), 7.0f);
  EXPECT_NE(c->trailDuration(), 7.0f);
  universe->setTrailDurationInfinity(true);
  EXPECT_TRUE(universe->trailDurationInfinity());
  EXPECT_FLOAT_EQ(universe->trailDuration(), 100000.0f);
}

TEST_F(WorldTest, ZoneRemembersEntriesAndShowsACheckmarkOnceOneOrbits) {
  SetScreen(960, 540);
  Body* hole = Add(BlackHole({0, 0}, 10.0f, 1));
  BodyData zoneData = Planet({2, 0}, {0, 0});
  zoneData.type = BodyType::Zone;
  zoneData.dynamic = false;
  zoneData.isZone = true;
  zoneData.radius = 0.4f;
  Body* zone = Add(zoneData);
  zone->setDynamic(false);
  // It starts 0.3 from the zone's centre, inside its radius of 0.4, at about 2.2 units/s. A turn
  // takes some 5.6 s, so it has left the zone after 0.5 s and comes through again within the 7 s
  // that follow.
  Body* planet = Add(Planet({2, -0.3f}, {0, CircularSpeed(10, 1, 2)}));
  RunFor(0.5f);
  ASSERT_EQ(zone->zone->enteredBodies().size(), 1u);
  EXPECT_FALSE(zone->zone->checkmarkShown());
  RunFor(7.0f);
  EXPECT_TRUE(planet->inOrbit);
  EXPECT_EQ(zone->zone->enteredBodies().size(), 1u);  // entered again, registered once
  EXPECT_TRUE(zone->zone->checkmarkShown());
  (void)hole;
  // Destroying the planet must also drop it from the zone, and the checkmark it earned goes with
  // it.
  planet->Destroy();
  Frame();
  EXPECT_TRUE(zone->zone->enteredBodies().empty());
  EXPECT_FALSE(zone->zone->checkmarkShown());
}

TEST_F(WorldTest, BadUniverseTextIsRefusedAndTheUniverseStays) {
  SetScreen(960, 540);
  ASSERT_TRUE(universe->LoadFromText(
      R"({"bodies":[{"type":1,"position":{"x":0,"y":0},"mass":10,"radius":0.25,"effect":1,"goal":1}],"boundary":{"radius":12}})"));
  // The text form serves as a snapshot: a refused record must not change even part of what a save
  // would hold.
  const std::string before = ToJsonText(universe->Serialize());
  // The cases cover broken syntax, wrong JSON types, a number too large for a double (1e999), and
  // masses or radii that are zero or negative.
  const char* bad[] = {
      "{",
      "[]",
      R"({"bodies":{}})",
      R"({"bodies":[{"mass":"heavy"}]})",
      R"({"bodies":[{"mass":1e999,"radius":1}]})",
      R"({"bodies":[{"mass":1,"radius":-1}]})",
      R"({"bodies":[{"mass":0,"radius":1}]})",
      R"({"bodies":[{"mass":1,"radius":0}]})",
      R"({"boundary":{"radius":"far"}})",
  };
  eng::LogCapture log;
  for (const char* text : bad) {
    log.Clear();
    EXPECT_FALSE(universe->LoadFromText(text)) << text;
    EXPECT_EQ(log.Count("Universe record refused: "), 1) << text;
    EXPECT_EQ(ToJsonText(universe->Serialize()), before) << text;
  }
  // A record of 5000 bodies is refused as a whole, not cut down to a size that fits.
  std::string huge = R"({"bodies":[)";
  for (int i = 0; i < 5000; ++i) huge += std::string(i ? "," : "") + R"({"mass":1,"radius":1})";
  huge += "]}";
  EXPECT_FALSE(universe->LoadFromText(huge));
  EXPECT_EQ(ToJsonText(universe->Serialize()), before);
}

TEST_F(WorldTest, ShippedRecordsLoadAndEveryLevelBuildsItsUniverse) {
  // Capturing starts before Load, so that complaints logged while loading are seen.
  eng::LogCapture log;
  ResourceManager* rm = ResourceManager::instance();
  rm->Load();
  EXPECT_FALSE(log.Contains("is not valid"));
  EXPECT_FALSE(log.Contains("Resource not found"));
  ASSERT_GE(rm->levels().levels.size(), 12u);
  EXPECT_GE(rm->presets().bodies.size(), 8u);
  EXPECT_GT(rm->constants().default_trail_duration, 0.0f);
  for (const LevelData& level : rm->levels().levels) {
    universe->Deserialize(level.universe);
    RunFor(0.6f);  // the previous level's bodies finish vanishing
    // Bodies of the previous level no longer count by now, and a level whose own bodies were
    // absorbed or left the boundary within 0.6 s would fail here.
    EXPECT_EQ(universe->numActiveBodies(), static_cast<int>(level.universe.bodies.size())) << level.id;
    EXPECT_EQ(universe->Serialize().bodies.size(), level.universe.bodies.size()) << level.id;
  }
}
