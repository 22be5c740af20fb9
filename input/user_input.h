#pragma once
// Turns the pointers on the screen into planets, selections and slingshot pulls: one slot per
// pointer, each a small state machine that follows its finger from touch-down until it lifts.
#include <string>
#include <vector>

#include "core/behavior.h"

class Universe;
class NavigationFSM;
class SandboxUIFSM;
class SandboxPublishFSM;
class BodyUIFSM;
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
  NavigationFSM* navigationFSM = nullptr;
  SandboxUIFSM* sandboxUIFSM = nullptr;
  // The sandbox's publishing machine: play-testing a creation touches like a level.
  SandboxPublishFSM* publishFSM = nullptr;
  BodyUIFSM* bodyUIFSM = nullptr;
  BodyFactory* bodyFactory = nullptr;
  // Records launches, so that running the bodies' clock backwards past a launch removes the body.
  eng::Timeline* timeline = nullptr;
  int maxNumInputs = 10;

  void Awake() override;

  void AddSpawnOccurrence(Body* body);

  const std::vector<UserInputFSM*>& slots() const { return _slots; }

 private:
  std::vector<UserInputFSM*> _slots;
};

// Builds the "Prefabs/UserInputFSM" slot object (the slot and its hold-to-change-size companion).
void RegisterUserInputPrefab(eng::Scene& scene);
