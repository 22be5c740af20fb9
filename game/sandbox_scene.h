#pragma once
// Builds the sandbox into the game scene: the editor and the panels, wired to the three state
// machines, the level controller (which holds the creation), the network manager and the lists.
#include <memory>

#include "engine/scene.h"

struct GameScene;
class SandboxManager;
class BodyEditor;
class BodyMask;
class ControlsUI;
class BodyCustomizeButton;
class SandboxPanels;
namespace ui {
class UIRoot;
}

struct SandboxScene {
  ui::UIRoot* uiRoot = nullptr;
  SandboxManager* manager = nullptr;
  BodyEditor* editor = nullptr;
  BodyMask* mask = nullptr;
  ControlsUI* controls = nullptr;
  BodyCustomizeButton* customizeButton = nullptr;
  SandboxPanels* panels = nullptr;
};

SandboxScene BuildSandbox(eng::Scene& scene, GameScene& game);
