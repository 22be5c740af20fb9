// The optimised gravity paths against the straightforward loop of Universe::PairForce, bit for bit,
// on random universes with repelling, neutral, inactive and coincident bodies: on every build of the
// loops this processor can run, and with the gravity step spread over any number of workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/clock.h"
#include "engine/frame_jobs.h"
#include "engine/physics.h"
#include "simulation/body_simulation.h"
#include "simulation/gravity_kernel.h"
#include "tests/simulation/world_fixture.h"
#include "tests/support/pair_loop.h"

namespace {

// GoogleTest asks for this list when it expands the suites, before a test body runs. Each suite
// therefore gets tests for exactly the paths AvailablePaths reports on the machine at hand, and a
// path it lacks adds no test instead of a failing one.
std::vector<gravity::Path> MachinePaths() {
  auto paths = gravity::AvailablePaths();
  return {paths.begin(), paths.end()};
}

// Makes the loops take one path for the life of a test.
class PathChoice {
 public:
  // The path in force is read in the initialiser list, before the body switches to the new one;
  // the other way round, the destructor would put back the path under test.
  explicit PathChoice(gravity::Path path) : _before(gravity::CurrentPath()) { _ok = gravity::UsePath(path); }
  // Puts the earlier path back even when an ASSERT leaves the test early. Copying is deleted
  // because a second object would restore a second time, perhaps after another choice had been
  // made.
  ~PathChoice() { gravity::UsePath(_before); }
  PathChoice(const PathChoice&) = delete;
  PathChoice& operator=(const PathChoice&) = delete;
  // False when UsePath refused the path. A test has to assert on this, or it would run on the
  // earlier path and pass under the wrong name.
  bool ok() const { return _ok; }

 private:
  gravity::Path _before;
  bool _ok = false;
};

struct Bits {
  std::uint32_t x, y;
  bool operator==(const Bits&) const = default;
};
Bits BitsOf(eng::Vec2 v) { return {std::bit_cast<std::uint32_t>(v.x), std::bit_cast<std::uint32_t>(v.y)}; }

// Shared ground for the gravity suites: BuildRandomUniverse fills the world and records each body
// it adds in bodies, and the comparison of applied steps walks that same list to save, read and
// restore state.
class GravityUniverse : public WorldTest {
 protected:
  // A mix of every kind of body; about one in eight inactive and one in six on top of another.
  void BuildRandomUniverse(unsigned seed, int count) {
    // One generator feeds every draw, so within a build the seed and the count settle the whole
    // universe and a failing case can be run again. Adding or dropping a draw changes everything
    // after it.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-3.0f, 3.0f), mass(0.05f, 20.0f), effect(-2.0f, 2.0f);
    // chance yields 0 to 47, so "< 8" below holds for 8 of 48 values, one in six, and "< 6" for 6
    // of 48, one in eight.
    std::uniform_int_distribution<int> kind(0, 5), chance(0, 47);
    // Bodies are stacked on purpose, so collisions are off here and again for each body: the
    // velocities compared later should come from gravity, not from contacts.
    universe->setCollisionsDisabled(true);
    for (int i = 0; i < count; ++i) {
      int k = kind(rng);
      BodyData d = k == 0 ? BlackHole({pos(rng), pos(rng)}, mass(rng)) : Planet({pos(rng), pos(rng)}, {}, mass(rng));
      if (k == 1) d.type = BodyType::InertPlanet;
      // Two of the six kinds have no pull, one with each sign of zero. The two zeros compare equal
      // but can give products of different sign, which a bitwise comparison notices. The other
      // kinds draw from -2 to 2, so pulls and pushes both occur.
      d.effect = k == 2 ? 0.0f : (k == 3 ? -0.0f : effect(rng));
      // The empty check comes first, which also keeps the remainder from dividing by zero for the
      // first body. The second draw picks whom to copy: a 30 with 7 bodies present gives 30 % 7 =
      // 2, the third body. The place is copied exactly, so the distance between the two is zero.
      if (!bodies.empty() && chance(rng) < 8) d.position = bodies[static_cast<std::size_t>(chance(rng)) % bodies.size()]->position();
      Body* b = Add(d);
      b->setColliding(false);
      if (chance(rng) < 6) b->setActive(false);
      bodies.push_back(b);
    }
  }

  // The step as the rigid bodies receive it: velocities after one world step from the step's own
  // forces, against the same step from one AddForce per body of the pair loop's sums. Every body's
  // place and velocity is put back between the two.
  void ExpectAppliedStepMatchesThePairLoop() {
    // Saved before any force is added, so both runs start from the same state.
    std::vector<eng::Vec2> positions, velocities;
    for (Body* b : bodies) {
      positions.push_back(b->position());
      velocities.push_back(b->velocity());
    }
    auto stepAndRead = [&] {
      eng::PhysicsWorld::Of(scene).Step(1.0f / 50.0f);
      std::vector<Bits> out;
      for (Body* b : bodies) out.push_back(BitsOf(b->velocity()));
      return out;
    };
    auto restore = [&] {
      for (std::size_t i = 0; i < bodies.size(); ++i) {
        bodies[i]->setPosition(positions[i]);
        bodies[i]->setVelocity(velocities[i]);
      }
    };
    // The pulls are worked out from the places before anything moves, and the forces must be added
    // before stepAndRead, whose step turns them into velocities.
    for (const Universe::Pull& p : PairLoopPulls(*universe)) p.body->AddForce(p.force, eng::ForceMode::Force);
    const std::vector<Bits> expected = stepAndRead();
    // Without this, ApplyGravity would work from the places the first step left behind and the two
    // results could not be compared.
    restore();
    universe->ApplyGravity();
    const std::vector<Bits> actual = stepAndRead();
    // Leaves the universe as it was found, so a caller can make a further change and compare
    // again.
    restore();
    // The loop below indexes both lists with one counter, so a difference in length has to end the
    // function here.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << "body " << i;
  }

  // Plain pointers, so whoever destroys a body at once must also take it out of this list before
  // the list is walked again.
  std::vector<Body*> bodies;
};

// Seed × path: each path the processor has on its own.
class GravityIdentityTest : public GravityUniverse,
                            public ::testing::WithParamInterface<std::tuple<unsigned, gravity::Path>> {
 protected:
  // The _path member is built with the test object, so the path is already chosen when the base
  // class sets up the world. A fatal failure in SetUp makes GoogleTest skip the test body, so
  // nothing is measured on a path that was refused.
  void SetUp() override {
    GravityUniverse::SetUp();
    ASSERT_TRUE(_path.ok());
  }
  unsigned seed() const { return std::get<0>(GetParam()); }

 private:
  // Lives as long as the test object, so the earlier path returns after TearDown and before the
  // next test is created.
  PathChoice _path{std::get<1>(GetParam())};
};

TEST_P(GravityIdentityTest, StepForcesMatchThePairLoopBitForBit) {
  // Sizes that end in every kind of partial block of the loops.
  for (int count : {1, 2, 5, 13, 37, 120}) {
    SCOPED_TRACE(count);
    // Clears away the universe of the previous size; the list is emptied straight after, since its
    // pointers are no longer valid. On the first pass it is empty already.
    for (Body* b : bodies) b->DestroyImmediately();
    bodies.clear();
    RunFor(1.0f);
    // Adding the count gives each size its own universe: seed 17 with 37 bodies builds from 54.
    BuildRandomUniverse(seed() + static_cast<unsigned>(count), count);
    std::vector<Universe::Pull> actual;
    universe->ComputeGravity(actual);
    ExpectSamePulls(actual, PairLoopPulls(*universe));
  }
}

// Stricter on summation than a comparison of total forces: here the rigid body adds up the pairs
// itself, one AddForce at a time, and the step's own forces must still lead to the same velocity
// bits.
TEST_P(GravityIdentityTest, VelocitiesAfterOneStepMatchPerPairForces) {
  BuildRandomUniverse(seed(), 60);
  std::vector<eng::Vec2> positions, velocities;
  for (Body* b : bodies) {
    positions.push_back(b->position());
    velocities.push_back(b->velocity());
  }
  auto restore = [&] {
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      bodies[i]->setPosition(positions[i]);
      bodies[i]->setVelocity(velocities[i]);
    }
  };
  auto stepAndRead = [&] {
    eng::PhysicsWorld::Of(scene).Step(1.0f / 50.0f);
    std::vector<Bits> out;
    for (Body* b : bodies) out.push_back(BitsOf(b->velocity()));
    return out;
  };
  // The first version: one AddForce per pair.
  for (Body* d : universe->dynamicBodies()) {
    // Inactive bodies and those whose clock is missing or stopped get no force, so the reference
    // has to leave them out as well.
    if (!d->active() || !(d->timeline && d->timeline->timeScale() > 0.0f)) continue;
    // The order of this loop is part of the expected result, because rounding makes a float sum
    // depend on the order of its terms.
    for (Body* a : universe->affectingBodies()) {
      // A body is skipped as its own source by identity, not by distance, so another body at the
      // very same place still goes through PairForce.
      if (a == d || !a->active()) continue;
      d->AddForce(Universe::PairForce(d->position(), d->mass(), a->position(), a->mass(), a->effect()), eng::ForceMode::Force);
    }
  }
  std::vector<Bits> expected = stepAndRead();
  // Must come before ApplyGravity, which has to see the places the pair forces were computed from.
  restore();
  universe->ApplyGravity();
  std::vector<Bits> actual = stepAndRead();
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << "body " << i;
}

TEST_P(GravityIdentityTest, FieldEvaluationsMatchThePairLoopBitForBit) {
  BuildRandomUniverse(seed(), 300);
  std::vector<eng::Vec2> points;
  for (Body* b : bodies) points.push_back(b->position());  // includes points exactly on a source
  // Adds 37 points on a line from (-3, 1.3) to about (3.12, -0.5), mostly away from the sources.
  // With the 300 bodies that makes 337 points, an odd number for the batch to end on.
  for (int i = 0; i < 37; ++i) points.push_back({-3.0f + 0.17f * static_cast<float>(i), 1.3f - 0.05f * static_cast<float>(i)});
  const float mass = 0.7f;
  // Sized in advance, because ForcesAtPositions gets a bare pointer to write one result per point
  // through.
  std::vector<eng::Vec2> batch(points.size());
  universe->ForcesAtPositions(points.data(), static_cast<int>(points.size()), mass, batch.data());
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Nothing is skipped as "self" here: a point is not a body, so a source lying exactly on it
    // takes part in the sum like the rest.
    eng::Vec2 expected{0.0f, 0.0f};
    for (Body* a : universe->affectingBodies())
      if (a->active()) expected += Universe::PairForce(points[i], mass, a->position(), a->mass(), a->effect());
    // The single and the batched evaluation are each held to the loop, so a mistake common to both
    // would still show.
    EXPECT_EQ(BitsOf(universe->ForceAtPosition(points[i], mass)), BitsOf(expected)) << "point " << i;
    EXPECT_EQ(BitsOf(batch[i]), BitsOf(expected)) << "point " << i;
  }
}

// The reference here is the simulation's own Step, not the pair loop: 200 single steps are
// recorded, then StepMany must pass through the same 200 places and end with the same velocity.
TEST_P(GravityIdentityTest, PreviewStepsInABatchFollowSingleStepsExactly) {
  BuildRandomUniverse(seed(), 80);
  Body* mover = Add(Planet({0.3f, -0.2f}, {0.5f, 0.1f}, 1.5f));
  BodySimulation* sim = mover->simulation;
  sim->Reset();
  sim->AddForce({0.02f, -0.01f});
  std::vector<Bits> single;
  for (int i = 0; i < 200; ++i) {
    sim->Step();
    single.push_back(BitsOf(sim->position()));
  }
  // Read before the Reset that follows, which prepares the simulation for the second run.
  Bits singleVelocity = BitsOf(sim->velocity);
  sim->Reset();
  // The same push as in the first run; both runs need the same start, as one differing bit would
  // carry on through the later steps.
  sim->AddForce({0.02f, -0.01f});
  std::vector<eng::Vec2> path(200);
  sim->StepMany(200, path.data());
  for (std::size_t i = 0; i < path.size(); ++i) EXPECT_EQ(BitsOf(path[i]), single[i]) << "step " << i;
  EXPECT_EQ(BitsOf(sim->velocity), singleVelocity);
}

// GoogleTest accepts only letters, digits and underscores in these names, so dashes in a path's
// name are replaced; a path "a-b" with seed 17 would become "seed17_a_b".
std::string PathTestName(const ::testing::TestParamInfo<std::tuple<unsigned, gravity::Path>>& info) {
  std::string name = std::string("seed") + std::to_string(std::get<0>(info.param)) + "_" + gravity::PathName(std::get<1>(info.param));
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(SeedsAndPaths, GravityIdentityTest,
                         ::testing::Combine(::testing::Values(1u, 2u, 3u, 17u, 2024u), ::testing::ValuesIn(MachinePaths())),
                         PathTestName);

// Large enough that the step is split over the workers; the forces must depend neither on their
// number nor on the path each worker's loop takes.
class GravityWorkersTest : public GravityUniverse, public ::testing::WithParamInterface<std::tuple<int, gravity::Path>> {};

TEST_P(GravityWorkersTest, StepForcesAndVelocitiesMatchThePairLoopWithAnyNumberOfWorkers) {
  // A local object instead of a member, so the earlier path is back as soon as the body returns,
  // also when an assertion ends it.
  PathChoice choice(std::get<1>(GetParam()));
  ASSERT_TRUE(choice.ok());
  // Set before the first ComputeGravity, so both the computed forces and the applied step run with
  // this number of workers.
  eng::FrameJobs::Of(scene).setThreads(std::get<0>(GetParam()));
  BuildRandomUniverse(77, 700);
  std::vector<Universe::Pull> actual;
  universe->ComputeGravity(actual);
  std::vector<Universe::Pull> expected = PairLoopPulls(*universe);
  // Two empty lists would match, so this makes sure there is something to compare.
  ASSERT_FALSE(expected.empty());
  ExpectSamePulls(actual, expected);

  // The step itself, as the rigid bodies receive it.
  ExpectAppliedStepMatchesThePairLoop();
}

INSTANTIATE_TEST_SUITE_P(WorkersAndPaths, GravityWorkersTest,
                         ::testing::Combine(::testing::Values(1, 2, 3, 4, 8), ::testing::ValuesIn(MachinePaths())),
                         [](const ::testing::TestParamInfo<std::tuple<int, gravity::Path>>& info) {
                           std::string name = std::to_string(std::get<0>(info.param)) + "_workers_" +
                                              gravity::PathName(std::get<1>(info.param));
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// Between two steps the game changes what decides which bodies move and what the step reads of them;
// each change, made as the game makes it, must show in the very next step, on one thread or several.
class GravityChangesTest : public GravityUniverse, public ::testing::WithParamInterface<int> {};

// One universe goes through all the changes in turn, and each builds on those before it: the
// puller's effect becomes -1.5, then 0, and then it turns into a black hole. After each change
// both the forces and the applied velocities are checked against the pair loop.
TEST_P(GravityChangesTest, EachChangeBetweenStepsShowsInTheNextStep) {
  eng::FrameJobs::Of(scene).setThreads(GetParam());
  BuildRandomUniverse(5, 700);
  auto firstWhere = [this](auto&& pick) {
    for (Body* b : bodies)
      if (pick(b)) return b;
    // The cast is needed because the return type is deduced, and both returns must have the same
    // type.
    return static_cast<Body*>(nullptr);
  };
  auto pulled = [](Body* b) { return b->active() && b->dynamic(); };
  // An effect of -0.0f compares equal to zero, so such a body does not count as pulling.
  auto pulling = [](Body* b) { return b->active() && b->effect() != 0.0f; };
  Body* mover = firstWhere([&](Body* b) { return pulled(b) && !pulling(b); });
  Body* puller = firstWhere([&](Body* b) { return pulled(b) && pulling(b) && b != mover; });
  Body* hole = firstWhere([](Body* b) { return b->active() && b->type() == BodyType::BlackHole; });
  Body* resting = firstWhere([](Body* b) { return !b->active(); });
  // firstWhere gives null when no body fits, so this stops the test before a change uses a missing
  // one.
  ASSERT_TRUE(mover && puller && hole && resting);
  eng::GlobalClock& bodiesClock = eng::Clocks::Of(scene).Get("Bodies");
  struct Change {
    const char* name;
    std::function<void()> make;
  };
  // The entries run in this order and some undo the one before, such as inactive and active again.
  // Each captures the local pointers by reference, so they must run while this test body is alive.
  const Change changes[] = {
      {"a moving body made inactive", [&] { mover->setActive(false); }},
      {"and active again", [&] { mover->setActive(true); }},
      {"an inactive body made active", [&] { resting->setActive(true); }},
      {"a mass changed", [&] { mover->setMass(7.5f); }},
      {"a pulling body's mass changed", [&] { puller->setMass(0.25f); }},
      {"a black hole's mass changed", [&] { hole->setMass(40.0f); }},
      {"a mass made 0", [&] { mover->setMass(0.0f); }},
      {"a pull changed", [&] { puller->setEffect(-1.5f); }},
      {"a pull switched off", [&] { puller->setEffect(0.0f); }},
      {"a moving body fixed in place", [&] { mover->setDynamic(false); }},
      {"and set free", [&] { mover->setDynamic(true); }},
      {"a planet turned into a black hole", [&] { puller->setType(BodyType::BlackHole); }},
      {"a body moved", [&] { mover->setPosition(hole->position() + eng::Vec2{0.5f, 0.0f}); }},
      {"one body's clock stopped", [&] { mover->timeline->setLocalTimeScale(0.0f); }},
      {"and its clock back to normal", [&] { mover->timeline->Reset(); }},
      {"the bodies' clock slowed", [&] { bodiesClock.setLocalTimeScale(0.25f); }},
      {"the bodies' clock stopped", [&] { bodiesClock.setLocalTimeScale(0.0f); }},
      {"the bodies' clock running again", [&] { bodiesClock.setLocalTimeScale(1.0f); }},
      {"a body vanishing", [&] { hole->Destroy(); }},
      {"a body removed at once", [&] {
         // Taken out of the list first, since the next comparison reads each body in it. No later
         // entry may use mover.
         std::erase(bodies, mover);
         mover->DestroyImmediately();
       }},
      {"a new pulling body", [&] {
         Body* b = Add(Planet({0.1f, 0.2f}, {}, 3.0f, 1.0f));
         b->setColliding(false);
         // Joins the list so that its velocity is compared too.
         bodies.push_back(b);
       }},
  };
  std::vector<Universe::Pull> actual;
  // Computed once before any change, so that whatever the step keeps between calls is already
  // filled when the changes begin. Reusing one vector also requires each call to replace the
  // earlier pulls instead of adding to them.
  universe->ComputeGravity(actual);
  ExpectSamePulls(actual, PairLoopPulls(*universe));
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    c.make();
    universe->ComputeGravity(actual);
    ExpectSamePulls(actual, PairLoopPulls(*universe));
    ExpectAppliedStepMatchesThePairLoop();
  }
}

INSTANTIATE_TEST_SUITE_P(Workers, GravityChangesTest, ::testing::Values(1, 4),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "_workers"; });

// The cases the vector loops leave to the long way round, on every path.
class GravityEdgeTest : public GravityUniverse, public ::testing::WithParamInterface<gravity::Path> {
 protected:
  void SetUp() override {
    GravityUniverse::SetUp();
    ASSERT_TRUE(_path.ok());
  }

 private:
  PathChoice _path{GetParam()};
};

// Each case is built from nothing and checked through ComputeGravity alone. A lone body has no
// source but itself, and an infinite or NaN coordinate runs through the differences and distances
// of each pair it belongs to.
TEST_P(GravityEdgeTest, BodiesAtNonFinitePlacesAndLoneSourcesMatchThePairLoop) {
  universe->setCollisionsDisabled(true);
  struct Case {
    const char* name;
    std::vector<eng::Vec2> places;  // every body pulls and moves
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases = {
      {"one body, pulled by nothing but itself", {{0.5f, 0.5f}}},
      {"two bodies", {{0.0f, 0.0f}, {1.0f, 0.0f}}},
      {"one body at infinity", {{0.0f, 0.0f}, {1.0f, 0.0f}, {inf, 2.0f}}},
      {"one body at an undefined place", {{0.0f, 0.0f}, {nan, 1.0f}, {-1.0f, 0.5f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Body* b : bodies) b->DestroyImmediately();
    bodies.clear();
    RunFor(1.0f);
    for (eng::Vec2 p : c.places) {
      Body* b = Add(Planet(p, {}, 1.0f, 1.0f));
      b->setColliding(false);
      b->setPosition(p);
      bodies.push_back(b);
    }
    std::vector<Universe::Pull> actual;
    universe->ComputeGravity(actual);
    ExpectSamePulls(actual, PairLoopPulls(*universe));
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, GravityEdgeTest, ::testing::ValuesIn(MachinePaths()),
                         [](const ::testing::TestParamInfo<gravity::Path>& info) {
                           std::string name = gravity::PathName(info.param);
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// Fixes the contract PathChoice relies on: the list starts with Portable and ends with the path in
// use by default, and a refused choice changes nothing. The check of the default holds because the
// other tests put their path back.
TEST(GravityPaths, TheFastestPathIsTakenAndOnlyAvailablePathsCanBeChosen) {
  const auto paths = gravity::AvailablePaths();
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.front(), gravity::Path::Portable);
  EXPECT_EQ(gravity::CurrentPath(), paths.back());
  for (gravity::Path p : {gravity::Path::Portable, gravity::Path::X86_64_V3, gravity::Path::X86_64_V4}) {
    const bool available = std::find(paths.begin(), paths.end(), p) != paths.end();
    const gravity::Path before = gravity::CurrentPath();
    // Where Portable is the sole path, the other two must return false and leave Portable in
    // force.
    EXPECT_EQ(gravity::UsePath(p), available) << gravity::PathName(p);
    EXPECT_EQ(gravity::CurrentPath(), available ? p : before) << gravity::PathName(p);
    // Back to the default, so each path is tried from the same starting point.
    gravity::UsePath(before);
  }
}

}  // namespace
