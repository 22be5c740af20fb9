/*
 * Spawns a copy of the template through its record, so the copy also takes the template's position
 * and velocity.
 */
#include "simulation/body_factory.h"

#include "engine/game_loop.h"
#include "simulation/body.h"
#include "simulation/universe.h"

Body* BodyFactory::Spawn() {
  if (canSpawn && !canSpawn()) return nullptr;
  Body* body = Body::Create(universe);
  if (body == nullptr) return nullptr;
  if (eng::Platform* platform = eng::GameLoop::PlatformOf(scene())) platform->audio().PlaySound("pop", 1.0f, 0.0f);
  if (templateBody) body->Deserialize(templateBody->Serialize());
  OnSpawned.Invoke(body);
  // Runs after Deserialize because the animation grows towards the scale that the template's
  // radius has set.
  body->AnimateCreation();
  if (body->type() == Body::Type::BlackHole && takeBlackHoleHint) {
    const std::string hint = takeBlackHoleHint();
    if (!hint.empty() && showHint) showHint(hint);
  }
  return body;
}
