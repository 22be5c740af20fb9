#pragma once
#include <gtest/gtest.h>

#include "engine/tween.h"

namespace tween_test {

// Frame steps are powers of two so that elapsed times add up exactly.
constexpr float kFrame = 0.125f;

class TweenFixture : public ::testing::Test {
 protected:
  eng::TweenHandle FloatTo(float& target, float end, float duration) {
    return runner.To([&target] { return target; }, [&target](float v) { target = v; }, end, duration);
  }
  eng::TweenHandle FloatTo(float end, float duration) { return FloatTo(value, end, duration); }

  void Frames(int n, float scaledDt = kFrame, float unscaledDt = kFrame) {
    for (int i = 0; i < n; ++i) runner.Tick(scaledDt, unscaledDt);
  }

  eng::TweenRunner runner;
  float value = 0.0f;
};

}  // namespace tween_test
