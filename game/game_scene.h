#pragma once
// Builds the game's scene: the managers, the pool, the universe with its boundary and the body
// factory. The same scene runs in the window, headless in tests and in the tools.
#include <string>

#include "engine/scene.h"
#include "game/game_ui.h"

namespace ui {
class UIRoot;
}
class Level;
class Home;
class DefaultLevels;
class UserLevels;
class UserPublicLevels;
class UserFavoriteLevels;
class RecentPublicLevels;
class PopularPublicLevels;
class TutorialFSM;
class FirstLevelTutorialFSM;
class SettingsManager;
class GameManager;
class ScreenshotManager;
class RatingManager;
class AboutDialog;
#include "game/sandbox_scene.h"

class Universe;
class UniverseBoundary;
class FieldVisualization;
class BodyFactory;
class Body;
class NavigationFSM;
class BodyUIFSM;
class SandboxUIFSM;
class SandboxPublishFSM;
class UserInput;
class NetworkManager;
class LevelManager;
class NewLevelsNotificationManager;
class GameFlowUI;
class LevelHint;
class LevelHud;

struct GameSceneOptions {
  std::string dataDir;           // empty: the default data folder
  std::string serverUrl;         // level service root; empty: none
  std::string levelsPath = "/prod/levels";  // the level routes below serverUrl
  std::string resourceStoreUrl;  // resource store root; empty: none
  bool staging = false;
  // A throwaway game, as the solver plays by the thousand: no database file, no analytics files,
  // nothing written to the data folder.
  bool keepNothing = false;
  // Without screens: no UI, level flow or sandbox, only the universe, its bodies and touch input.
  // Tools that run many simulations at once on worker threads use it; text and the UI are
  // main-thread only.
  bool simulationOnly = false;
};

struct GameScene {
  eng::GameObject* managers = nullptr;
  NetworkManager* network = nullptr;
  Universe* universe = nullptr;
  UniverseBoundary* boundary = nullptr;
  // The field display of the universe; the sandbox's view controls switch it.
  FieldVisualization* fieldVisualization = nullptr;
  BodyFactory* factory = nullptr;
  Body* templateBody = nullptr;
  // The state machines that decide what a touch does; in their starting states until a screen moves them.
  NavigationFSM* navigation = nullptr;
  BodyUIFSM* bodyUI = nullptr;
  SandboxUIFSM* sandboxUI = nullptr;
  SandboxPublishFSM* sandboxPublish = nullptr;
  // The pointer slots: touches create, pick and launch bodies.
  UserInput* userInput = nullptr;
  // The screens and the level flow.
  ui::UIRoot* uiRoot = nullptr;
  GameUI ui;
  Level* level = nullptr;
  Home* home = nullptr;
  DefaultLevels* defaultLevels = nullptr;
  UserLevels* userLevels = nullptr;
  UserPublicLevels* userPublicLevels = nullptr;
  UserFavoriteLevels* userFavoriteLevels = nullptr;
  RecentPublicLevels* recentLevels = nullptr;
  PopularPublicLevels* popularLevels = nullptr;
  TutorialFSM* tutorial = nullptr;
  FirstLevelTutorialFSM* firstLevelTutorial = nullptr;
  // Playing a level: the solver's hint and the level's HUD (name, launches against par, restart).
  LevelHint* levelHint = nullptr;
  LevelHud* levelHud = nullptr;
  SettingsManager* settings = nullptr;
  GameManager* gameManager = nullptr;
  ScreenshotManager* screenshots = nullptr;
  RatingManager* rating = nullptr;
  AboutDialog* about = nullptr;
  // The community: public creations, favourites, flags and deletion.
  GameFlowUI* flowUI = nullptr;
  LevelManager* levelManager = nullptr;
  NewLevelsNotificationManager* newLevelsNotification = nullptr;
  // The sandbox: its creation, editor, panels and links.
  SandboxScene sandbox;
};

GameScene BuildGameScene(eng::Scene& scene, const GameSceneOptions& options = {});
// The UI, the level flow and its managers; BuildGameScene calls it last.
void BuildScreens(eng::Scene& scene, GameScene& game);
