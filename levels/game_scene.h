#pragma once
// Builds the game's scene: the managers, the pool, the universe with its boundary and the body
// factory. The same scene runs in the window, headless in tests and in the tools.
#include <string>

#include "engine/scene.h"

class Universe;
class UniverseBoundary;
class BodyFactory;
class Body;
class NavigationFSM;
class BodyUIFSM;
class SandboxUIFSM;
class SandboxPublishFSM;
class UserInput;

struct GameSceneOptions {
  std::string dataDir;           // empty: the default data folder
  std::string serverUrl;         // level service root; empty: none
  std::string resourceStoreUrl;  // resource store root; empty: none
  bool staging = false;
  // A throwaway game, as the solver plays by the thousand: no database file, no analytics files,
  // nothing written to the data folder.
  bool keepNothing = false;
};

struct GameScene {
  eng::GameObject* managers = nullptr;
  Universe* universe = nullptr;
  UniverseBoundary* boundary = nullptr;
  BodyFactory* factory = nullptr;
  Body* templateBody = nullptr;
  // The state machines that decide what a touch does; in their starting states until a screen moves them.
  NavigationFSM* navigation = nullptr;
  BodyUIFSM* bodyUI = nullptr;
  SandboxUIFSM* sandboxUI = nullptr;
  SandboxPublishFSM* sandboxPublish = nullptr;
  // The pointer slots: touches create, pick and launch bodies.
  UserInput* userInput = nullptr;
};

GameScene BuildGameScene(eng::Scene& scene, const GameSceneOptions& options = {});
