/*
 * Creates the objects that carry the sandbox's components and fills in the pointers between them
 * and the parts GameScene already holds. Each component is added before its pointer is handed on,
 * and the panels are built last, from the finished set. Control comes back in through the manager,
 * which the level, the navigation and the body factory are given at the end. The returned struct
 * holds bare pointers to components that live on scene objects.
 */
#include "game/sandbox_scene.h"

#include "engine/game_loop.h"
#include "game/body_look.h"
#include "game/game_scene.h"
#include "input/user_input.h"
#include "levels/level.h"
#include "levels/navigation_fsm.h"
#include "sandbox/body_editor.h"
#include "sandbox/body_mask.h"
#include "sandbox/body_toolbar.h"
#include "sandbox/body_ui_fsm.h"
#include "sandbox/sandbox_manager.h"
#include "sandbox/sandbox_panels.h"
#include "sandbox/sandbox_publish_fsm.h"
#include "sandbox/sandbox_touch_policy.h"
#include "sandbox/sandbox_ui_fsm.h"
#include "services/network_manager.h"
#include "simulation/body_factory.h"
#include "simulation/universe.h"
#include "ui/ui_root.h"
#include "visuals/field_visualization.h"
#include "visuals/ui_elements.h"

// `game.sandboxUI`, `game.bodyUI` and `game.sandboxPublish` are dereferenced without a null test,
// so they must exist before this call.
SandboxScene BuildSandbox(eng::Scene& scene, GameScene& game) {
  SandboxScene s;
  s.uiRoot = ui::UIRoot::Of(scene);
  if (!s.uiRoot) {
    eng::GameObject* uiObj = scene.CreateObject("UI");
    s.uiRoot = uiObj->AddComponent<ui::UIRoot>();
    s.uiRoot->setInput(&eng::GameLoop::InputOf(scene));
    uiObj->AddComponent<ScaleUI>()->root = s.uiRoot;
  }
  // Stored back into GameScene, so one visualization is shared by the game, the controls and the
  // panels. It has to exist before its pointer is copied to them below.
  if (game.universe && !game.fieldVisualization) {
    game.fieldVisualization = game.universe->gameObject().AddComponent<FieldVisualization>();
    game.fieldVisualization->setUniverse(game.universe);
  }

  eng::GameObject* obj = scene.CreateObject("Sandbox");

  s.editor = obj->AddComponent<BodyEditor>();
  s.editor->bodyFactory = game.factory;
  SandboxUIFSM* sandboxUI = game.sandboxUI;
  // Captures the machine's pointer, not `game`, and reads the state anew at each call. Start
  // counts as closed, just like Hidden.
  s.editor->sandboxOpen = [sandboxUI] {
    const SandboxUIFSM::State state = sandboxUI->state();
    return state != SandboxUIFSM::State::Start && state != SandboxUIFSM::State::Hidden;
  };
  s.editor->PrepareTemplate();
  s.mask = obj->AddComponent<BodyMask>();
  s.mask->universe = game.universe;
  // The mask reaches a body's look only through these two callbacks; a body without a BodyLook
  // draws nothing here.
  s.mask->drawBody = [](eng::DrawList& list, Body& body, int layer) {
    if (BodyLook* look = body.gameObject().GetComponent<BodyLook>()) look->DrawInFront(list, layer);
  };
  s.mask->drawnRadius = [](const Body& body) { return BodyLook::DrawnRadius(body); };
  s.controls = obj->AddComponent<ControlsUI>();
  s.controls->universe = game.universe;
  s.controls->field = game.fieldVisualization;
  s.customizeButton = obj->AddComponent<BodyCustomizeButton>();
  s.customizeButton->bodyUIFSM = game.bodyUI;
  s.customizeButton->sandboxUIFSM = game.sandboxUI;

  // The body and sandbox machines point at each other, so both must exist before either can be
  // wired.
  game.bodyUI->bodyEditor = s.editor;
  game.bodyUI->bodyMask = s.mask;
  game.bodyUI->sandboxUIFSM = game.sandboxUI;

  game.sandboxUI->bodyUIFSM = game.bodyUI;
  game.sandboxUI->publishFSM = game.sandboxPublish;
  game.sandboxUI->level = game.level;
  game.sandboxUI->universe = game.universe;

  s.manager = scene.CreateObject("SandboxManager")->AddComponent<SandboxManager>();
  s.manager->level = game.level;
  s.manager->universe = game.universe;
  s.manager->navigationFSM = game.navigation;
  s.manager->sandboxUIFSM = game.sandboxUI;
  s.manager->bodyUIFSM = game.bodyUI;
  s.manager->bodyEditor = s.editor;
  s.manager->network = game.network;
  // The policy is not installed in UserInput here: the manager receives both the policy and the
  // input.
  auto* touches = obj->AddComponent<SandboxTouchPolicy>();
  touches->bodyUIFSM = game.bodyUI;
  touches->sandboxUIFSM = game.sandboxUI;
  touches->publishFSM = game.sandboxPublish;
  s.manager->touchPolicy = touches;
  s.manager->userInput = game.userInput;

  SandboxPublishFSM* publish = game.sandboxPublish;
  publish->sandboxUIFSM = game.sandboxUI;
  publish->sandboxManager = s.manager;
  publish->level = game.level;
  publish->universe = game.universe;
  publish->userLevels = game.userLevels;
  publish->userPublicLevels = game.userPublicLevels;
  publish->recentPublicLevels = game.recentLevels;
  publish->popularPublicLevels = game.popularLevels;
  publish->network = game.network;

  s.panels = obj->AddComponent<SandboxPanels>();
  s.panels->editor = s.editor;
  s.panels->bodyUI = game.bodyUI;
  s.panels->sandboxUI = game.sandboxUI;
  s.panels->controls = s.controls;
  s.panels->universe = game.universe;
  s.panels->field = game.fieldVisualization;
  s.panels->customizeButton = s.customizeButton;
  s.panels->uiRoot = s.uiRoot;
  // Must stay after the assignments above, so that building sees every pointer set.
  s.panels->Build();

  // The level flow's ways into the sandbox: the edit option of its dialogs and a player's own
  // private creation, the home screen's create button, and the navigation's Sandbox screen.
  SandboxManager* manager = s.manager;
  if (game.level) game.level->sandbox = manager;
  if (game.navigation) game.navigation->sandbox = manager;
  // Captures the manager's pointer by value, since `s` is a local that ends with this function.
  if (game.factory) game.factory->canSpawn = [manager] { return manager->MayAddBody(); };
  return s;
}
