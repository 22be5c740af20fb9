/*
 * Assembles the sandbox as components on one "Sandbox" object plus a "SandboxManager" object, and
 * cross-links them with the state machines GameScene already holds. The links are plain pointers,
 * so each component is created before its address is handed on, and the panels are built last,
 * when their fields are filled. The SandboxScene handed back points at components that belong to
 * scene objects.
 */
#include "sandbox/sandbox_scene.h"

#include "engine/game_loop.h"
#include "levels/game_scene.h"
#include "levels/navigation_fsm.h"
#include "sandbox/body_editor.h"
#include "sandbox/body_mask.h"
#include "sandbox/body_toolbar.h"
#include "sandbox/body_ui_fsm.h"
#include "sandbox/creation_text_check.h"
#include "sandbox/device_links.h"
#include "sandbox/sandbox_level.h"
#include "sandbox/sandbox_manager.h"
#include "sandbox/sandbox_panels.h"
#include "sandbox/sandbox_publish_fsm.h"
#include "sandbox/sandbox_ui_fsm.h"
#include "simulation/body_factory.h"
#include "simulation/universe.h"
#include "ui/ui_root.h"
#include "visuals/field_visualization.h"

namespace {
// Keeps the device links alive as long as the scene.
class SandboxLinks : public Behavior {
 public:
  DeviceLevelStore store;
  DeviceCreationLists lists;
};
}  // namespace

// The body, sandbox and publishing machines in `game` must already exist, because their fields are
// written here without a null check.
SandboxScene BuildSandbox(eng::Scene& scene, GameScene& game) {
  SandboxScene s;
  s.uiRoot = ui::UIRoot::Of(scene);
  // A UI root already in the scene is reused as it is. Only a newly made one gets its input and a
  // scaler here.
  if (!s.uiRoot) {
    eng::GameObject* uiObj = scene.CreateObject("UI");
    s.uiRoot = uiObj->AddComponent<ui::UIRoot>();
    s.uiRoot->setInput(&eng::GameLoop::InputOf(scene));
    uiObj->AddComponent<ScaleUI>()->root = s.uiRoot;
  }
  if (game.universe && !game.universe->fieldVisualization)
    game.universe->fieldVisualization = game.universe->gameObject().AddComponent<FieldVisualization>();

  eng::GameObject* obj = scene.CreateObject("Sandbox");
  auto* links = obj->AddComponent<SandboxLinks>();
  // These point at members inside the component, so they stay valid as long as it does and must
  // not be deleted separately.
  s.store = &links->store;
  s.lists = &links->lists;

  s.level = obj->AddComponent<SandboxLevel>();
  s.level->universe = game.universe;
  s.level->bodyFactory = game.factory;
  s.level->uiRoot = s.uiRoot;
  s.level->textCheck = [](const std::string& t) { return CreationTextAcceptable(t); };
  s.level->Reset(false);
  SandboxLevel* level = s.level;
  // Captures the level pointer by value rather than `s`, which is a local and is gone once this
  // function returns.
  s.lists->open = [level](const LevelData& record) { level->Load(record); };

  s.editor = obj->AddComponent<BodyEditor>();
  s.editor->bodyFactory = game.factory;
  s.mask = obj->AddComponent<BodyMask>();
  s.mask->universe = game.universe;
  s.controls = obj->AddComponent<ControlsUI>();
  s.controls->universe = game.universe;
  s.customizeButton = obj->AddComponent<BodyCustomizeButton>();
  s.customizeButton->bodyUIFSM = game.bodyUI;
  s.customizeButton->sandboxUIFSM = game.sandboxUI;

  game.bodyUI->bodyEditor = s.editor;
  game.bodyUI->bodyMask = s.mask;
  game.bodyUI->sandboxUIFSM = game.sandboxUI;

  game.sandboxUI->bodyUIFSM = game.bodyUI;
  game.sandboxUI->publishFSM = game.sandboxPublish;
  game.sandboxUI->level = s.level;
  game.sandboxUI->universe = game.universe;

  s.manager = scene.CreateObject("SandboxManager")->AddComponent<SandboxManager>();
  s.manager->level = s.level;
  s.manager->universe = game.universe;
  s.manager->navigationFSM = game.navigation;
  s.manager->sandboxUIFSM = game.sandboxUI;
  s.manager->bodyUIFSM = game.bodyUI;
  s.manager->bodyEditor = s.editor;
  // The manager and the publishing machine below get the same store, so both work on one set of
  // records.
  s.manager->network = s.store;

  SandboxPublishFSM* publish = game.sandboxPublish;
  publish->sandboxUIFSM = game.sandboxUI;
  publish->sandboxManager = s.manager;
  publish->level = s.level;
  publish->universe = game.universe;
  publish->lists = s.lists;
  publish->network = s.store;
  publish->textCheck = [](const std::string& t) { return CreationTextAcceptable(t); };

  s.panels = obj->AddComponent<SandboxPanels>();
  s.panels->editor = s.editor;
  s.panels->bodyUI = game.bodyUI;
  s.panels->sandboxUI = game.sandboxUI;
  s.panels->controls = s.controls;
  s.panels->universe = game.universe;
  s.panels->customizeButton = s.customizeButton;
  s.panels->uiRoot = s.uiRoot;
  // Has to stay after the assignments above, since the panels can only use links that are already
  // set.
  s.panels->Build();
  return s;
}
