/*
 * Assembles in code a scene that can hold a simulated universe: managers first, then the pool,
 * then the universe and its boundary.
 */
#include "simulation/headless_world.h"

#include "core/pool.h"
#include "core/stopwatch_manager.h"
#include "core/time_manager.h"
#include "engine/screen.h"
#include "services/resource_manager.h"
#include "simulation/body.h"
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
  universe = u->AddComponent<Universe>();
  boundary = u->AddComponent<UniverseBoundary>();
  boundary->universe = universe;
  // Without this link Universe::Serialize writes radius 0 and Deserialize skips the boundary's
  // radius.
  universe->boundary = boundary;
  // Comes last, once both links are set, with a time of zero.
  Frame(0.0f);
}

void HeadlessWorld::SetScreen(int width, int height) {
  eng::Screen::Of(scene).width = width;
  eng::Screen::Of(scene).height = height;
}
