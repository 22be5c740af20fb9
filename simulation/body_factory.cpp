#include "simulation/body_factory.h"

#include "engine/game_loop.h"
#include "services/data_manager.h"
#include "services/resource_manager.h"
#include "simulation/body.h"
#include "simulation/universe.h"

Body* BodyFactory::Spawn() {
  if (canSpawn && !canSpawn()) return nullptr;
  Body* body = Body::Create(universe);
  if (body == nullptr) return nullptr;
  if (eng::Platform* platform = eng::GameLoop::PlatformOf(scene())) platform->audio().PlaySound("pop", 1.0f, 0.0f);
  if (templateBody) body->Deserialize(templateBody->Serialize());
  OnSpawned.Invoke(body);
  body->AnimateCreation();
  if (body->type() == Body::Type::BlackHole) {
    DataManager* data = DataManager::instance();
    if (data && !data->selectBodyTutorialSeen()) {
      ResourceManager* resources = ResourceManager::instance();
      if (showHint && resources) showHint(resources->strings().text("tutorial_select_body"));
      data->setSelectBodyTutorialSeen(true);
    }
  }
  return body;
}
