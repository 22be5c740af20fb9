#pragma once
// Makes the bodies the player launches, from one template body.
#include "core/behavior.h"
#include <functional>
#include <string>

#include "engine/event.h"

class Body;
class Universe;

class BodyFactory : public Behavior {
 public:
  Universe* universe = nullptr;
  Body* templateBody = nullptr;
  eng::Event<Body*> OnSpawned;
  // Shows the one-time hint for the first black hole as a short toast; set by the scene once the
  // UI layer exists.
  std::function<void(const std::string&)> showHint;
  // Asked before every spawn; false: nothing is made and Spawn gives null. Unset: always made.
  std::function<bool()> canSpawn;

  Body* Spawn();
};
