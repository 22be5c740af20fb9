#pragma once
// The scene's tween runner, ticked once per frame with scaled and unscaled time.
#include "engine/scene.h"
#include "engine/tween.h"

inline eng::TweenRunner& Tweens(eng::Scene& scene) {
  if (auto* r = scene.service<eng::TweenRunner>()) return *r;
  auto& runner = scene.AddService<eng::TweenRunner>();
  scene.AddFrameListener([&runner](float dt, float unscaled) { runner.Tick(dt, unscaled); });
  return runner;
}
