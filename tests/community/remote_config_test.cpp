// The designers switch an old version off: the constants that tessaly-server's resource store
// serves turn the kill switch on, and the running game blocks itself with the kill-switch dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/resources.h"
#include "game/game_scene.h"
#include "levels/level.h"
#include "levels/level_hud.h"
#include "levels/levels.h"
#include "levels/level_button.h"
#include "levels/navigation_fsm.h"
#include "server/level_server.h"
#include "services/data_manager.h"
#include "services/resource_manager.h"
#include "services/settings_manager.h"
#include "services/texts.h"
#include "tests/support/headless_game.h"
#include "tests/support/loopback_server.h"
#include "ui/ui_root.h"

namespace {

namespace fs = std::filesystem;

class RemoteConfigTest : public HeadlessGame {
 protected:
  RemoteConfigTest() : HeadlessGame("remote") {}

  // The shipped constants with the kill switch on, for every segment of this game version.
  void Publish(bool killSwitchOn) {
    auto shipped = eng::Resources::ReadText("Text/Constants.json");
    ASSERT_TRUE(shipped.has_value());
    nlohmann::ordered_json constants = nlohmann::ordered_json::parse(*shipped);
    constants["kill_switch_on"] = killSwitchOn;
    constants["kill_switch_url_android"] = "https://example.org/tessaly/latest";
    for (const char* segment : {"A", "B"}) {
      const fs::path folder = dir / "store" / ResourceManager::kBucket / ResourceManager::kAppVersion / segment;
      fs::create_directories(folder);
      std::ofstream(folder / "Constants.json") << constants.dump();
    }
  }
  void StartService() {
    srv::ServerConfig config;
    config.port = 0;
    config.database = (dir / "server.sqlite").string();
    config.textCheckDir = TESSALY_TEXT_CHECK_DIR;
    config.resourcesDir = (dir / "store").string();
    server = std::make_unique<srv::LevelServer>(config);
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
    http = LoopbackHttpSettings();
    options.resourceStoreUrl = "http://127.0.0.1:" + std::to_string(server->port());
  }
  // A player who has played before: the first run draws the segment that the store's folders
  // are picked by; the game is then started again on the same data folder.
  void LaunchAgain() {
    Launch();
    RunFor(0.2f);
    Launch();
  }
  void TearDown() override {
    Stop();
    if (server) server->Stop();
  }

  std::shared_ptr<ui::Dialog> KillSwitchDialog() const {
    const std::string title = GameText("kill_switch_title");
    for (const auto& v : game.uiRoot->views())
      if (auto d = std::dynamic_pointer_cast<ui::Dialog>(v); d && d->isOpen() && d->title == title) return d;
    return nullptr;
  }

  std::unique_ptr<srv::LevelServer> server;
};

TEST_F(RemoteConfigTest, RemoteConstantsWithTheKillSwitchOnBlockTheGame) {
  ASSERT_NO_FATAL_FAILURE(Publish(true));
  ASSERT_NO_FATAL_FAILURE(StartService());
  ASSERT_NO_FATAL_FAILURE(LaunchAgain());
  EXPECT_EQ(KillSwitchDialog(), nullptr) << "the shipped constants leave the game on";
  ASSERT_TRUE(WaitUntil([this] { return KillSwitchDialog() != nullptr; }));
  EXPECT_TRUE(ResourceManager::instance()->constants().kill_switch_on);
  RunFor(0.6f);
  auto dialog = KillSwitchDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->modal);
  EXPECT_EQ(TopDialog(), dialog) << "over the level 1 intro of a new player";

  // Its one control opens the store; nothing closes it, neither that nor a tap beside it.
  std::shared_ptr<ui::Button> latest;
  for (const auto& c : dialog->content())
    if (auto b = std::dynamic_pointer_cast<ui::Button>(c)) latest = b;
  ASSERT_NE(latest, nullptr);
  Tap(latest.get());
  ASSERT_FALSE(platform.openedUrls().empty());
  EXPECT_EQ(platform.openedUrls().back(), "https://example.org/tessaly/latest");
  Tap({10, 900});
  EXPECT_TRUE(dialog->isShownOrShowing());
  EXPECT_EQ(TopDialog(), dialog);
}

TEST_F(RemoteConfigTest, RemoteConstantsWithTheKillSwitchOffLeaveTheGameOn) {
  ASSERT_NO_FATAL_FAILURE(Publish(false));
  ASSERT_NO_FATAL_FAILURE(StartService());
  eng::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(LaunchAgain());
  auto loaded = [&] {
    for (const auto& line : log.lines())
      if (line.text.find("Successfully loaded URL") != std::string::npos && line.text.find("/Constants.json") != std::string::npos)
        return true;
    return false;
  };
  ASSERT_TRUE(WaitUntil(loaded));
  RunFor(0.6f);
  EXPECT_EQ(KillSwitchDialog(), nullptr);
  EXPECT_EQ(game.gameManager->killSwitchDialogsShown(), 0);
}

// The designers change a level through the resource store: the stored solution was found for the
// shipped level, so the changed one has no par and offers no hint, while the levels the store left
// as they shipped keep theirs.
TEST_F(RemoteConfigTest, ALevelTheStoreChangedHasNoParAndNoHint) {
  auto shipped = eng::Resources::ReadText("Text/Levels.json");
  ASSERT_TRUE(shipped.has_value());
  nlohmann::ordered_json levels = nlohmann::ordered_json::parse(*shipped);
  auto& moved = levels["levels"][2]["universe"]["bodies"][0]["position"];
  moved["x"] = moved["x"].get<double>() + 0.5;
  for (const char* segment : {"A", "B"}) {
    const fs::path folder = dir / "store" / ResourceManager::kBucket / ResourceManager::kAppVersion / segment;
    fs::create_directories(folder);
    std::ofstream(folder / "Levels.json") << levels.dump();
  }
  ASSERT_NO_FATAL_FAILURE(StartService());
  // Levels 1 and 2, as the store left them, won in a first run; the store's levels are read at the
  // next start.
  ASSERT_NO_FATAL_FAILURE(WinAsANewPlayerThrough(2));
  eng::LogCapture log;
  Launch();
  auto loaded = [&] {
    for (const auto& line : log.lines())
      if (line.text.find("Successfully loaded URL") != std::string::npos && line.text.find("/Levels.json") != std::string::npos)
        return true;
    return false;
  };
  ASSERT_TRUE(WaitUntil(loaded));
  RunFor(0.2f);
  ASSERT_EQ(game.navigation->state(), NavigationState::Home);
  struct Case {
    int index;
    bool par;
  };
  for (Case c : {Case{2, false}, Case{1, true}}) {
    SCOPED_TRACE(c.index);
    // From the drawer's list, then START.
    Tap(HomeButton("view_module"));
    ASSERT_TRUE(game.ui.drawer->isPanelOpen());
    Tap(game.defaultLevels->levelButtons().at(static_cast<size_t>(c.index))->tile.get());
    RunFor(0.6f);
    ASSERT_NE(TopDialog(), nullptr);
    Tap(TopDialog()->affirmativeButton());
    ASSERT_EQ(game.navigation->state(), NavigationState::Level);
    ASSERT_EQ(game.level->openedData(), ResourceManager::instance()->levels().levels.at(static_cast<size_t>(c.index)));
    const std::string& shown = game.levelHud->launchesText->text();
    EXPECT_EQ(shown.find("Par") != std::string::npos, c.par) << shown;
    EXPECT_EQ(game.level->solution() != nullptr, c.par);
    Tap(HudButton("home"));
    ASSERT_EQ(game.navigation->state(), NavigationState::Home);
  }
}

}  // namespace
