#pragma once
// A scene with the managers, the object pool and the universe that bodies need, without window or
// sound, driven frame by frame. Tests and the level solver build their worlds with it.
#include "engine/scene.h"

class Universe;
class UniverseBoundary;

class HeadlessWorld {
 public:
  static constexpr float kFrameDelta = 1.0f / 60.0f;

  // Builds the scene and makes it the current one of the calling thread.
  HeadlessWorld();
  HeadlessWorld(const HeadlessWorld&) = delete;
  HeadlessWorld& operator=(const HeadlessWorld&) = delete;

  void SetScreen(int width, int height);
  void Frame(float dt = kFrameDelta) { scene.Tick(dt); }

  eng::Scene scene;
  eng::GameObject* managers = nullptr;
  Universe* universe = nullptr;
  UniverseBoundary* boundary = nullptr;
};
