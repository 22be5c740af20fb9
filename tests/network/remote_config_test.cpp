// Remote configuration from the game's first start on: the resource store of the real service, with
// a kill switch for this game version in both segments' folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/resources.h"
#include "services/settings_manager.h"
#include "services/texts.h"
#include "tests/network/network_fixture.h"

namespace nettest {
namespace {

class RemoteConfigTest : public HeadlessGame {
 protected:
  RemoteConfigTest() : HeadlessGame("remote-config") {}

  void SetUp() override {
    ASSERT_FALSE(dir.empty());
    // The shipped constants with the switch on: this version has been retired.
    auto shipped = eng::Resources::ReadText("Text/Constants");
    ASSERT_TRUE(shipped);
    nlohmann::ordered_json constants = nlohmann::ordered_json::parse(*shipped);
    constants["kill_switch_on"] = true;
    for (const char* segment : {"A", "B"}) {
      const fs::path folder = dir / "store" / ResourceManager::kBucket / ResourceManager::kAppVersion / segment;
      fs::create_directories(folder);
      std::ofstream(folder / "Constants.json") << constants.dump();
    }
    std::string error;
    server = StartTestService(dir, 3, &error, (dir / "store").string());
    ASSERT_NE(server, nullptr) << error;
    root = "http://127.0.0.1:" + std::to_string(server->port());
    http = LoopbackHttpSettings();
    options.serverUrl = root;
    options.resourceStoreUrl = root;
  }
  void TearDown() override {
    Stop();
    if (server) server->Stop();
  }

  std::unique_ptr<srv::LevelServer> server;
  std::string root;
};

TEST_F(RemoteConfigTest, ARetiredVersionsKillSwitchReachesTheFirstSessionAndEveryLaterOne) {
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    eng::LogCapture log;
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_TRUE(WaitUntil([this] { return game.gameManager->killSwitchDialogsShown() > 0; }))
        << "no kill switch; the log says: " << (log.lines().empty() ? "" : log.lines().back().text);
    auto shown = TopDialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title, GameText("kill_switch_title"));
    // Every file came from this version's folder of the player's segment, drawn before the first load.
    const std::optional<std::string> segment = DataManager::instance()->userSegment();
    ASSERT_TRUE(segment == "A" || segment == "B");
    const std::string folder =
        root + "/" + ResourceManager::kBucket + "/" + ResourceManager::kAppVersion + "/" + *segment + "/";
    EXPECT_EQ(log.Count("Loading URL: " + folder), 5);
    EXPECT_EQ(log.Count("Successfully loaded URL: " + folder + "Constants.json?v="), 1);
  }
}

}  // namespace
}  // namespace nettest
