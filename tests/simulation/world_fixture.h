#pragma once
// A headless scene with the managers and the universe that bodies need, driven frame by frame.
#include <gtest/gtest.h>

#include "core/pool.h"
#include "core/stopwatch_manager.h"
#include "core/time_manager.h"
#include "engine/scene.h"
#include "engine/screen.h"
#include "services/resource_manager.h"
#include "simulation/body.h"
#include "simulation/body_orbit_tracking.h"
#include "game/headless_world.h"
#include "simulation/universe.h"
#include "simulation/universe_boundary.h"

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    managers = world.managers;
    universe = world.universe;
    boundary = world.boundary;
  }

  // Landscape by default, so records map to positions unchanged.
  void SetScreen(int w, int h) { world.SetScreen(w, h); }

  void Frame(float dt = 1.0f / 60.0f) { world.Frame(dt); }
  void RunFor(float seconds, float dt = 1.0f / 60.0f) {
    int frames = static_cast<int>(seconds / dt + 0.5f);
    for (int i = 0; i < frames; ++i) Frame(dt);
  }

  static BodyData Planet(eng::Vec2 p, eng::Vec2 v, float mass = 1.0f, float effect = 0.0f) {
    BodyData d;
    d.type = BodyType::Planet;
    d.position = p;
    d.velocity = v;
    d.dynamic = true;
    d.effect = effect;
    d.mass = mass;
    d.radius = 0.12f;
    d.color = {0.5f, 0.7f, 1.0f, 1.0f};
    return d;
  }
  static BodyData BlackHole(eng::Vec2 p, float mass = 10.0f, int goal = 1) {
    BodyData d;
    d.type = BodyType::BlackHole;
    d.position = p;
    d.effect = 1.0f;
    d.absorbing = true;
    d.mass = mass;
    d.radius = 0.25f;
    d.goal = goal;
    d.color = {0, 0, 0, 1};
    return d;
  }

  // A body made and placed as the universe does when loading.
  Body* Add(const BodyData& d) {
    Body* b = Body::Create(universe);
    b->Deserialize(d);
    b->setActive(true);
    return b;
  }

  HeadlessWorld world;
  eng::Scene& scene = world.scene;
  eng::GameObject* managers = nullptr;
  Universe* universe = nullptr;
  UniverseBoundary* boundary = nullptr;
};
