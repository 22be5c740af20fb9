#pragma once
// The real game scene, headless with real taps, against the real level service on loopback.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "game/game_scene.h"
#include "levels/home.h"
#include "levels/level.h"
#include "levels/level_button.h"
#include "levels/level_info_dialog.h"
#include "levels/levels.h"
#include "levels/navigation_fsm.h"
#include "sandbox/sandbox_panels.h"
#include "sandbox/sandbox_publish_fsm.h"
#include "server/level_server.h"
#include "services/data_manager.h"
#include "services/network_manager.h"
#include "services/resource_manager.h"
#include "services/scene_http.h"
#include "services/texts.h"
#include "simulation/body_factory.h"
#include "records/records.h"
#include "tests/network/network_fixture.h"
#include "tests/support/headless_game.h"
#include "tests/support/loopback_server.h"
#include "ui/ui_root.h"

namespace communitytest {

using nettest::OtherPlayer;
using nettest::SampleLevel;

class CommunityTest : public HeadlessGame {
 protected:
  CommunityTest() : HeadlessGame("community") {}

  void SetUp() override {
    ASSERT_FALSE(dir.empty());
    std::string error;
    server = nettest::StartTestService(dir, flagThreshold, &error);
    ASSERT_NE(server, nullptr) << error;
    root = "http://127.0.0.1:" + std::to_string(server->port());
    direct = std::make_unique<testhttp::Client>("127.0.0.1", server->port());
  }
  void TearDown() override {
    Stop();
    direct.reset();
    if (server) server->Stop();
  }

  void StartGame(const std::string& serviceRoot) {
    http = LoopbackHttpSettings();
    // The game's own time limit for a request: these tests fill the lists to their byte budget,
    // which a sanitizer build on a busy two-core machine can take several seconds to take in.
    http->totalTimeoutMs = eng::HttpSettings{}.totalTimeoutMs;
    options.serverUrl = serviceRoot;
    ASSERT_NO_FATAL_FAILURE(Build());
    recentRefreshes = popularRefreshes = 0;
    game.recentLevels->OnRefreshSuccess.Add(this, [this] { ++recentRefreshes; });
    game.popularLevels->OnRefreshSuccess.Add(this, [this] { ++popularRefreshes; });
    Frame();
    data = DataManager::instance();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(WaitUntil([this] { return !data->syncing(); }));
    // A first start opens built-in level 1 with its intro; these tests begin from the home screen.
    GoHomeByTap();
    ASSERT_EQ(game.navigation->state(), NavigationState::Home);
  }

  static LevelInfoDialog* InfoPart(const std::shared_ptr<ui::Dialog>& d) {
    if (!d) return nullptr;
    for (const auto& c : d->content())
      if (auto* info = dynamic_cast<LevelInfoDialog*>(c.get())) return info;
    return nullptr;
  }
  std::string SnackbarText() const {
    auto s = game.uiRoot->currentSnackbar();
    return s && s->isShownOrShowing() ? s->text : std::string();
  }

  // Opens the drawer at a page of the main tabs (1: the public tabs, at `publicPage`) and waits for
  // the refresh of both service lists that the opening starts.
  void OpenDrawer(int mainPage, int publicPage = 0) {
    CloseDrawerByTap();
    RunFor(0.6f);
    const int recent = recentRefreshes, popular = popularRefreshes;
    OpenDrawerByTap();
    ASSERT_TRUE(game.ui.drawer->isPanelOpen()) << "the drawer did not open";
    TapTab(game.ui.tabs.get(), mainPage);
    if (mainPage == 1) TapTab(game.ui.publicTabs.get(), publicPage);
    ASSERT_EQ(game.ui.tabs->currentPage(), mainPage);
    if (mainPage == 1) {
      ASSERT_EQ(game.ui.publicTabs->currentPage(), publicPage);
    }
    ASSERT_TRUE(WaitUntil([&] { return recentRefreshes > recent && popularRefreshes > popular; }));
    RunFor(0.6f);
  }
  void OpenPublicTab(int publicPage, std::size_t n) {
    OpenDrawer(1, publicPage);
    ASSERT_EQ(game.recentLevels->count(), static_cast<int>(n));
    ASSERT_EQ(game.popularLevels->count(), static_cast<int>(n));
  }
  // Opens a creation from the drawer the way a press of its button does: the intro is its info dialog.
  std::shared_ptr<ui::Dialog> OpenFromList(Levels* list, const std::string& id) {
    const bool mine = list == game.userPublicLevels || list == game.userLevels;
    OpenDrawer(mine ? 2 : 1, list == game.popularLevels ? 0 : list == game.recentLevels ? 1 : 2);
    for (LevelButton* b : list->levelButtons())
      if (b->levelData.id == id) {
        Tap(b->tile.get());
        RunFor(0.3f);
        return TopDialog();
      }
    ADD_FAILURE() << "no button for " << id;
    return nullptr;
  }

  static std::vector<std::string> Titles(const Levels* list) {
    std::vector<std::string> out;
    for (const LevelData& r : list->buttonRecords()) out.push_back(r.title);
    return out;
  }
  static std::vector<int> Favorites(const Levels* list) {
    std::vector<int> out;
    for (const LevelData& r : list->buttonRecords()) out.push_back(r.numFavorites);
    return out;
  }

  OtherPlayer NewOtherPlayer() { return nettest::NewOtherPlayer(*direct); }
  LevelData OtherUpload(const OtherPlayer& who, const std::string& title,
                        LevelCreationType type = LevelCreationType::Level) {
    LevelData level = SampleLevel(title, type);
    EXPECT_EQ(nettest::OtherUpload(*direct, who, level), 200) << title;
    return level;
  }
  void OtherFavorite(const OtherPlayer& who, const std::string& levelId) {
    EXPECT_EQ(nettest::OtherFavorite(*direct, who, levelId), 200);
  }
  // What the service lists, read without the game.
  std::vector<std::string> ServiceTitles(const std::string& list) {
    std::vector<std::string> out;
    auto r = direct->Get("/prod/levels/" + list);
    EXPECT_TRUE(r && r->status == 200) << (r ? std::to_string(r->status) + " " + r->body : r.error());
    if (!r || r->status != 200) return out;
    const nlohmann::json answer = nlohmann::json::parse(r->body);
    for (const auto& item : answer["Items"])
      out.push_back(nlohmann::json::parse(item["creationData"]["S"].get<std::string>())["title"].get<std::string>());
    return out;
  }

  // Distinct flags that take a creation off the lists.
  int flagThreshold = 1;
  std::unique_ptr<srv::LevelServer> server;
  std::unique_ptr<testhttp::Client> direct;
  std::string root;
  DataManager* data = nullptr;
  int recentRefreshes = 0;
  int popularRefreshes = 0;
};

// Three creations of another player, two of them favourited by others: A (0), B (2), C (1).
class PublishedByOthersTest : public CommunityTest {
 protected:
  void SetUp() override {
    CommunityTest::SetUp();
    if (HasFatalFailure()) return;
    OtherPlayer ann = NewOtherPlayer(), bob = NewOtherPlayer();
    a = OtherUpload(ann, "A");
    b = OtherUpload(ann, "B");
    c = OtherUpload(ann, "C", LevelCreationType::Exhibit);
    OtherFavorite(ann, b.id);
    OtherFavorite(bob, b.id);
    OtherFavorite(bob, c.id);
    StartGame(root);
  }
  LevelData a, b, c;
};

}  // namespace communitytest
