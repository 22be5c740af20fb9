#include "simulation/body_factory.h"

#include "simulation/body.h"
#include "simulation/universe.h"

Body* BodyFactory::Spawn() {
  Body* body = Body::Create(universe);
  if (body == nullptr) return nullptr;
  if (templateBody) body->Deserialize(templateBody->Serialize());
  OnSpawned.Invoke(body);
  body->AnimateCreation();
  return body;
}
