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
  // The one-time hint for the first black hole: answers its text the first time it is asked and
  // remembers that it was (the player's data), empty afterwards. Set by the scene, which knows the
  // player's data and the texts.
  std::function<std::string()> takeBlackHoleHint;
  // Shows a hint as a short toast; set by the scene once the UI layer exists.
  std::function<void(const std::string&)> showHint;
  // Asked before every spawn; false: nothing is made and Spawn gives null. Unset: always made.
  std::function<bool()> canSpawn;

  Body* Spawn();
};
