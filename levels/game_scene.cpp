/*
 * Assembles the simulation's objects in the given scene and wires them by raw pointer: the
 * universe and its boundary point at each other, and the factory gets the universe and the
 * template body it spawns from. The returned struct hands the caller those same pointers.
 */
#include "levels/game_scene.h"

#include "core/pool.h"
#include "core/stopwatch_manager.h"
#include "core/time_manager.h"
#include "services/resource_manager.h"
#include "simulation/body.h"
#include "simulation/body_factory.h"
#include "simulation/universe.h"
#include "simulation/universe_boundary.h"

GameScene BuildGameScene(eng::Scene& scene, const GameSceneOptions&) {
  GameScene g;
  scene.MakeCurrent();
  // The prefab must be registered before LoadPrefab asks for it below.
  RegisterBodyPrefab(scene);
  g.managers = scene.CreateObject("Managers");
  g.managers->AddComponent<ResourceManager>();
  g.managers->AddComponent<TimeManager>();
  g.managers->AddComponent<StopwatchManager>();
  scene.CreateObject("Pool")->AddComponent<Pool>();

  eng::GameObject* u = scene.CreateObject("Universe");
  g.universe = u->AddComponent<Universe>();
  g.boundary = u->AddComponent<UniverseBoundary>();
  g.boundary->universe = g.universe;
  g.universe->boundary = g.boundary;

  // The template is a body of the scene that is never simulated: the factory copies it.
  eng::GameObject* templ = scene.LoadPrefab("Prefabs/Body", nullptr, false);
  templ->setName("BodyTemplate");
  g.templateBody = templ->GetComponent<Body>();
  eng::GameObject* factoryObj = scene.CreateObject("BodyFactory");
  g.factory = factoryObj->AddComponent<BodyFactory>();
  g.factory->universe = g.universe;
  // Level::Deserialize writes a level's body settings into the factory's template, so this body
  // decides what later spawns are like.
  g.factory->templateBody = g.templateBody;
  return g;
}
