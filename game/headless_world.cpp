/*
 * Sets up a scene in which bodies can be simulated with nothing drawn. The managers and the pool
 * are created before the universe.
 */
#include "game/headless_world.h"

#include "core/pool.h"
#include "core/stopwatch_manager.h"
#include "core/time_manager.h"
#include "engine/screen.h"
#include "game/body_prefab.h"
#include "services/resource_manager.h"
#include "simulation/universe.h"
#include "simulation/universe_boundary.h"

HeadlessWorld::HeadlessWorld() {
  scene.MakeCurrent();
  RegisterBodyPrefab(scene);
  managers = scene.CreateObject("Managers");
  managers->AddComponent<ResourceManager>();
  managers->AddComponent<TimeManager>();
  managers->AddComponent<StopwatchManager>();
  scene.CreateObject("Pool")->AddComponent<Pool>();
  eng::GameObject* u = scene.CreateObject("Universe");
  // The universe reads its trail duration when it wakes, so its source is set first.
  u->SetActive(false);
  universe = u->AddComponent<Universe>();
  universe->defaultTrailDurationSource = &ResourceManager::CurrentDefaultTrailDuration;
  boundary = u->AddComponent<UniverseBoundary>();
  // Universe and boundary point at each other. Both links are made while the object is inactive,
  // so both are in place when it wakes.
  boundary->universe = universe;
  universe->boundary = boundary;
  u->SetActive(true);
  // A tick of zero length, so the caller starts from a scene that has already been through one
  // frame.
  Frame(0.0f);
}

void HeadlessWorld::SetScreen(int width, int height) {
  eng::Screen::Of(scene).width = width;
  eng::Screen::Of(scene).height = height;
}
