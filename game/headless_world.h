#pragma once
// A scene with the managers, the object pool and the universe that bodies need, without window or
// sound, driven frame by frame. Tests and the level solver build their worlds with it.
#include "engine/game_loop.h"
#include "engine/scene.h"

class Universe;
class UniverseBoundary;

class HeadlessWorld {
 public:
  // Builds the scene and makes it the current one of the calling thread.
  HeadlessWorld();
  HeadlessWorld(const HeadlessWorld&) = delete;
  HeadlessWorld& operator=(const HeadlessWorld&) = delete;

  void SetScreen(int width, int height);
  void Frame(float dt = eng::kFrameSeconds) { scene.Tick(dt); }

  eng::Scene scene;
  eng::GameObject* managers = nullptr;
  Universe* universe = nullptr;
  UniverseBoundary* boundary = nullptr;
};
