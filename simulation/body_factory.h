#pragma once
// Makes the bodies the player launches, from one template body.
#include "core/behavior.h"
#include "engine/event.h"

class Body;
class Universe;

class BodyFactory : public Behavior {
 public:
  Universe* universe = nullptr;
  Body* templateBody = nullptr;
  eng::Event<Body*> OnSpawned;

  Body* Spawn();
};
