/*
 * Checks the easing curves by calling Evaluate directly with a progress value, without any tween
 * or runner. The rules common to the curves, exact ends and clamping, are tested over one shared
 * list, while the shapes are compared with values worked out from each formula. A failure names
 * its curve through EaseName.
 */
#include "engine/ease.h"

#include <gtest/gtest.h>

#include <cmath>

using eng::Ease;
using eng::Evaluate;

namespace {

const Ease kAllEases[] = {Ease::Linear,  Ease::InQuad,    Ease::OutQuad, Ease::InOutQuad, Ease::InSine,
                          Ease::OutSine, Ease::InOutSine, Ease::OutBack, Ease::OutCubic};

TEST(Ease, EveryCurveStartsAtZeroAndEndsExactlyAtOne) {
  for (Ease e : kAllEases) {
    SCOPED_TRACE(eng::EaseName(e));
    EXPECT_EQ(Evaluate(e, 0.0f), 0.0f);
    EXPECT_EQ(Evaluate(e, 1.0f), 1.0f);
    // Out of range and NaN progress clamp to the ends.
    EXPECT_EQ(Evaluate(e, -0.5f), 0.0f);
    EXPECT_EQ(Evaluate(e, 2.0f), 1.0f);
    EXPECT_EQ(Evaluate(e, std::nanf("")), 0.0f);
    // The formulas meet their endpoints: no jump just inside the range.
    EXPECT_NEAR(Evaluate(e, 1e-4f), 0.0f, 1e-3f);
    EXPECT_NEAR(Evaluate(e, 1.0f - 1e-4f), 1.0f, 1e-3f);
  }
}

TEST(Ease, MidpointsAndShapes) {
  struct Case {
    Ease ease;
    float t;
    float expected;
  };
  // The in-out quad is two half-size parabolas: at 0.25 it gives 2 * 0.25^2 = 0.125, and at 0.75
  // it gives 1 - 2 * 0.25^2 = 0.875. The out-cubic gives 1 - 0.5^3 = 0.875 at half way.
  const Case cases[] = {
      {Ease::Linear, 0.5f, 0.5f},
      {Ease::Linear, 0.25f, 0.25f},
      {Ease::InQuad, 0.5f, 0.25f},
      {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InSine, 0.5f, 1.0f - std::sqrt(0.5f)},
      {Ease::OutSine, 0.5f, std::sqrt(0.5f)},
      {Ease::InOutQuad, 0.5f, 0.5f},
      {Ease::InOutQuad, 0.25f, 0.125f},
      {Ease::InOutQuad, 0.75f, 0.875f},
      {Ease::InOutSine, 0.5f, 0.5f},
      {Ease::OutCubic, 0.5f, 0.875f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5f) << eng::EaseName(c.ease) << " at " << c.t;
  }
}

TEST(Ease, OutBackOvershootsThenSettles) {
  // Both ends are left out of the sampling, so the peak comes from inside the curve.
  float peak = 0.0f;
  for (int i = 1; i < 100; ++i) peak = std::fmax(peak, Evaluate(Ease::OutBack, i / 100.0f));
  EXPECT_GT(peak, 1.05f);
  EXPECT_LT(peak, 1.15f);
}

}  // namespace
