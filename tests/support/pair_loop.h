#pragma once
// The gravity step as first written, for tests that check the game's own step against it: every
// moving body against every pulling one in list order, summed as the rigid body sums them.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "simulation/body.h"
#include "simulation/universe.h"

inline std::vector<Universe::Pull> PairLoopPulls(const Universe& universe) {
  std::vector<Universe::Pull> out;
  for (Body* d : universe.dynamicBodies()) {
    if (!d->active() || !(d->timeline && d->timeline->timeScale() > 0.0f)) continue;
    eng::Vec2 total{0.0f, 0.0f};
    bool any = false;
    for (Body* a : universe.affectingBodies()) {
      if (a == d || !a->active()) continue;
      total += Universe::PairForce(d->position(), d->mass(), a->position(), a->mass(), a->effect());
      any = true;
    }
    if (any) out.push_back({d, total});
  }
  return out;
}

// The same bodies in the same order, with the same forces bit for bit.
inline void ExpectSamePulls(const std::vector<Universe::Pull>& actual, const std::vector<Universe::Pull>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].body, expected[i].body) << "body " << i;
    EXPECT_EQ(bits(actual[i].force.x), bits(expected[i].force.x)) << "body " << i;
    EXPECT_EQ(bits(actual[i].force.y), bits(expected[i].force.y)) << "body " << i;
  }
}

// What the game's gravity step would hand to its bodies now, against the pair loop.
inline void ExpectStepIsThePairLoop(Universe& universe) {
  std::vector<Universe::Pull> actual;
  universe.ComputeGravity(actual);
  ExpectSamePulls(actual, PairLoopPulls(universe));
}
