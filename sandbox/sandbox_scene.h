#pragma once
// Builds the sandbox into the game scene: the creation, the device links, the editor and the
// panels, wired to the three state machines the scene already holds.
#include <memory>

#include "engine/scene.h"

struct GameScene;
class SandboxLevel;
class SandboxManager;
class BodyEditor;
class BodyMask;
class ControlsUI;
class BodyCustomizeButton;
class SandboxPanels;
class DeviceLevelStore;
class DeviceCreationLists;
namespace ui {
class UIRoot;
}

struct SandboxScene {
  ui::UIRoot* uiRoot = nullptr;
  SandboxLevel* level = nullptr;
  SandboxManager* manager = nullptr;
  BodyEditor* editor = nullptr;
  BodyMask* mask = nullptr;
  ControlsUI* controls = nullptr;
  BodyCustomizeButton* customizeButton = nullptr;
  SandboxPanels* panels = nullptr;
  // Owned by the scene's "Sandbox" object; replace their pointers on the manager and publishing
  // machine to link the real level-service client and lists.
  DeviceLevelStore* store = nullptr;
  DeviceCreationLists* lists = nullptr;
};

SandboxScene BuildSandbox(eng::Scene& scene, GameScene& game);
