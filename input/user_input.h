#pragma once
// Turns the pointers on the screen into planets, selections and slingshot pulls: one slot per
// pointer, each a small state machine that follows its finger from touch-down until it lifts.
#include <cstdint>
#include <string>
#include <vector>

#include "core/behavior.h"
#include "engine/scene.h"

class Universe;
class TouchPolicy;
class BodyFactory;
class Body;
class UserInputFSM;
namespace eng {
class Timeline;
}

class UserInput : public Behavior {
 public:
  static constexpr const char* kSlotType = "UserInputFSM";

  Universe* universe = nullptr;
  // What a touch means on the screen shown: the level flow's, or the sandbox's while it is open.
  // Without one a touch does nothing.
  TouchPolicy* touchPolicy = nullptr;
  BodyFactory* bodyFactory = nullptr;
  // Records launches, so that running the bodies' clock backwards past a launch removes the body.
  eng::Timeline* timeline = nullptr;
  int maxNumInputs = 10;

  void Awake() override;
  void OnDestroy() override;

  // Records the launch on `timeline`. The record lasts as long as the planet: once the planet is
  // destroyed its pooled object may come back as any other body, which the record must not touch.
  void AddSpawnOccurrence(Body* body);

  const std::vector<UserInputFSM*>& slots() const { return _slots; }

 private:
  void ForgetLaunch(Body* body);

  std::vector<UserInputFSM*> _slots;
  struct Launch {
    eng::Ref<Body> body;
    std::uint64_t occurrence;
  };
  std::vector<Launch> _launches;
};

// Builds the "Prefabs/UserInputFSM" slot object (the slot and its hold-to-change-size companion).
void RegisterUserInputPrefab(eng::Scene& scene);
