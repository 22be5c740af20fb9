#include "game/game_scene.h"

#include "core/pool.h"
#include "engine/clock.h"
#include "game/body_prefab.h"
#include "input/user_input.h"
#include "levels/level_touch_policy.h"
#include "levels/navigation_fsm.h"
#include "sandbox/body_ui_fsm.h"
#include "sandbox/sandbox_publish_fsm.h"
#include "sandbox/sandbox_ui_fsm.h"
#include "reporting/analytics_manager.h"
#include "services/data_manager.h"
#include "services/network_manager.h"
#include "core/stopwatch_manager.h"
#include "core/time_manager.h"
#include "services/resource_manager.h"
#include "simulation/body.h"
#include "simulation/body_factory.h"
#include "simulation/universe.h"
#include "simulation/universe_boundary.h"
#include "visuals/field_visualization.h"

GameScene BuildGameScene(eng::Scene& scene, const GameSceneOptions& options) {
  GameScene g;
  scene.MakeCurrent();
  RegisterBodyPrefab(scene);
  RegisterUserInputPrefab(scene);
  // Managers read their settings when they wake, so they are configured before activation.
  g.managers = scene.CreateObject("Managers");
  g.managers->SetActive(false);
  auto* data = g.managers->AddComponent<DataManager>();
  data->dataFolder = options.dataDir;
  data->persistent = !options.keepNothing;
  data->serviceBaseUrl = options.serverUrl;
  auto* resources = g.managers->AddComponent<ResourceManager>();
  resources->resourceBaseUrl = options.resourceStoreUrl;
  resources->staging = options.staging;
  auto* network = g.managers->AddComponent<NetworkManager>();
  if (!options.serverUrl.empty()) network->apiUrl = options.serverUrl + options.levelsPath;
  g.network = network;
  g.managers->AddComponent<TimeManager>();
  g.managers->AddComponent<StopwatchManager>();
  // The services' files live in the data folder; a throwaway game reports to nobody.
  if (!options.keepNothing) {
    auto* analytics = g.managers->AddComponent<AnalyticsManager>();
    if (!options.dataDir.empty()) analytics->setDataFolder(options.dataDir);
    analytics->setUserSource([] {
      AnalyticsUser u;
      if (DataManager* d = DataManager::instance()) {
        u.timeSinceInstall = d->timeSinceInstall();
        u.maxLevelUnlocked = d->maxLevelUnlocked();
        u.userSegment = d->userSegment().value_or("");
        u.identityId = d->userId().value_or("");
      }
      return u;
    });
  }
  g.managers->SetActive(true);
  scene.CreateObject("Pool")->AddComponent<Pool>();

  eng::GameObject* u = scene.CreateObject("Universe");
  // The universe reads its trail duration when it wakes, so its source is set first.
  u->SetActive(false);
  g.universe = u->AddComponent<Universe>();
  g.universe->defaultTrailDurationSource = &ResourceManager::CurrentDefaultTrailDuration;
  g.boundary = u->AddComponent<UniverseBoundary>();
  g.boundary->universe = g.universe;
  g.universe->boundary = g.boundary;
  u->SetActive(true);
  // Drawn behind the bodies; the sandbox switches it on, a universe reset switches it off.
  g.fieldVisualization = scene.CreateObject("FieldVisualization", u)->AddComponent<FieldVisualization>();
  g.fieldVisualization->setUniverse(g.universe);

  // The template is a body of the scene that is never simulated: the factory copies it.
  eng::GameObject* templ = scene.LoadPrefab("Prefabs/Body", nullptr, false);
  templ->setName("BodyTemplate");
  g.templateBody = templ->GetComponent<Body>();
  eng::GameObject* factoryObj = scene.CreateObject("BodyFactory");
  g.factory = factoryObj->AddComponent<BodyFactory>();
  g.factory->universe = g.universe;
  g.factory->templateBody = g.templateBody;
  g.factory->takeBlackHoleHint = [] {
    DataManager* data = DataManager::instance();
    if (data == nullptr || data->selectBodyTutorialSeen()) return std::string();
    data->setSelectBodyTutorialSeen(true);
    ResourceManager* resources = ResourceManager::instance();
    return resources ? resources->strings().text("tutorial_select_body") : std::string();
  };
  g.navigation = scene.CreateObject("Navigation")->AddComponent<NavigationFSM>();
  g.bodyUI = scene.CreateObject("BodyUI")->AddComponent<BodyUIFSM>();
  g.sandboxUI = scene.CreateObject("SandboxUI")->AddComponent<SandboxUIFSM>();
  g.sandboxPublish = scene.CreateObject("SandboxPublish")->AddComponent<SandboxPublishFSM>();

  // The slots are made when the component wakes, so its references are set before activation.
  eng::GameObject* inputObj = scene.CreateObject("UserInput");
  inputObj->SetActive(false);
  g.userInput = inputObj->AddComponent<UserInput>();
  g.userInput->universe = g.universe;
  g.userInput->touchPolicy = inputObj->AddComponent<LevelTouchPolicy>();
  g.userInput->bodyFactory = g.factory;
  g.userInput->timeline = inputObj->AddComponent<eng::Timeline>("Bodies");
  inputObj->SetActive(true);
  if (!options.simulationOnly) {
    BuildScreens(scene, g);
    g.sandbox = BuildSandbox(scene, g);
  }
  return g;
}
