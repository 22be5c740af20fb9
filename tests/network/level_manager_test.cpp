/*
 * Drives a LevelManager through its delete, flag and pick-at-random flows and checks the alerts,
 * snackbars, navigation state and lists that result. The delete and flag tests send real requests:
 * three of the lists fetch through the game's NetworkManager, and a recorder passes each alert on
 * to the game's UI so that a test can answer it by tapping. Requests finish later, so a test waits
 * for them to settle before it reads what they changed. The random tests fill the lists by hand
 * and replace the manager's random source with fixed draws.
 */
#include "levels/level_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "levels/navigation_fsm.h"
#include "tests/network/level_flow_fakes.h"
#include "tests/network/network_fixture.h"

using testing::ElementsAre;

namespace nettest {
namespace {

// Hands the manager a copy of whatever level the test last put in `data`, so a test sets `data`
// before it calls Delete or Flag.
class FakeCurrentLevel : public CurrentLevelView {
 public:
  LevelData currentLevelData() const override { return data; }
  AnalyticsParams analyticsData() const override { return {}; }
  LevelData data;
};

// `user` and `favorites` get no fetch function, so their Refresh completes at once with the
// records they already hold; `recent`, `popular` and `userPublic` ask the service.
class LevelManagerTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    recent.fetch = [this](NetworkManager::LevelsCallback cb) { network->GetRecentPublicLevels(std::move(cb)); };
    popular.fetch = [this](NetworkManager::LevelsCallback cb) { network->GetPopularPublicLevels(std::move(cb)); };
    userPublic.fetch = [this](NetworkManager::LevelsCallback cb) { network->GetUserPublicLevels(cb); };
    eng::GameObject* o = scene->CreateObject("LevelManager");
    manager = o->AddComponent<LevelManager>();
    manager->navigationFSM = game.navigation;
    manager->level = &current;
    manager->userLevels = &user;
    manager->userPublicLevels = &userPublic;
    manager->userFavoriteLevels = &favorites;
    manager->recentPublicLevels = &recent;
    manager->popularPublicLevels = &popular;
    manager->ui = &ui;
    // Without this the alerts would only be recorded, and Answer would find no dialog to tap.
    ui.shown = game.flowUI;
    // Starting in Level lets the tests tell a flow that goes Home from one that stays put.
    game.navigation->ChangeState(NavigationState::Level);
  }

  // Answers the confirmation on screen by tapping one of its buttons.
  void Answer(bool confirm) {
    RunFor(0.6f);
    auto alert = TopDialog();
    // A failed ASSERT leaves only this helper, which is why callers wrap Answer in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_NE(alert, nullptr);
    const ui::Control* button = confirm ? alert->affirmativeButton() : alert->dismissiveButton();
    ASSERT_NE(button, nullptr);
    Tap(button);
  }

  void Settle() {
    WaitUntil([this] { return SceneHttpClient(*scene).pending() == 0; });
  }
  // Fetches the recent list anew and returns its ids. A failed fetch leaves the old records in
  // place, and each call adds one to `recent.refreshes`.
  std::vector<std::string> RecentIds() {
    recent.Refresh(nullptr);
    Settle();
    std::vector<std::string> ids;
    for (const LevelData& l : recent.records) ids.push_back(l.id);
    return ids;
  }

  FakeList user, userPublic, favorites, recent, popular;
  FakeCurrentLevel current;
  RecordingUI ui;
  LevelManager* manager = nullptr;
};

TEST_F(LevelManagerTest, ConfirmedDeleteRemovesTheOwnCreationEverywhere) {
  LevelData mine = SampleLevel("Mine");
  ASSERT_EQ(Result([&](auto cb) { network->UploadLevel(mine, cb); }), true);
  current.data = mine;

  // Dismissing sends nothing.
  eng::LogCapture log;
  manager->Delete();
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].icon, "delete_forever");
  EXPECT_EQ(ui.alerts[0].title, "Delete this creation?");
  ASSERT_NO_FATAL_FAILURE(Answer(false));
  EXPECT_EQ(SceneHttpClient(*scene).pending(), 0u);
  EXPECT_TRUE(ui.snackbars.empty());
  EXPECT_FALSE(log.Contains("level.delete"));
  EXPECT_EQ(game.navigation->state(), NavigationState::Level);
  EXPECT_THAT(RecentIds(), ElementsAre(mine.id));

  manager->Delete();
  // The recorder keeps its entries for the whole test: the dismissed alert and this one make two.
  ASSERT_EQ(ui.alerts.size(), 2u);
  ASSERT_NO_FATAL_FAILURE(Answer(true));
  ASSERT_FALSE(ui.snackbars.empty());
  // Index 0 is this attempt's first snackbar, since the dismissed one showed none; the outcome
  // comes as the last one, after the reply.
  EXPECT_EQ(ui.snackbars[0].text, "Deleting...");
  EXPECT_EQ(ui.snackbars[0].actionLabel, "Okay");
  Settle();
  EXPECT_EQ(ui.snackbars.back().text, "Deleted.");
  EXPECT_EQ(game.navigation->state(), NavigationState::Home);
  // Exactly one refresh each also shows that the dismissed attempt refreshed nothing. `recent` is
  // left out because RecentIds has already refreshed it above.
  for (FakeList* list : {&user, &userPublic, &favorites, &popular}) EXPECT_EQ(list->refreshes, 1);
  EXPECT_TRUE(userPublic.records.empty());
  // The list held `mine.id` before, and a failed fetch would have kept it, so an empty result
  // means the service answered without the level.
  EXPECT_TRUE(RecentIds().empty());
}

TEST_F(LevelManagerTest, ARefusedDeleteChangesNothing) {
  LevelData theirs = SampleLevel("Theirs");
  // Uploaded as another player, so the service refuses the delete that this game's identity asks
  // for.
  ASSERT_EQ(OtherUpload(NewOtherPlayer(), theirs), 200);
  current.data = theirs;
  manager->Delete();
  ASSERT_EQ(ui.alerts.size(), 1u);
  ASSERT_NO_FATAL_FAILURE(Answer(true));
  Settle();
  EXPECT_EQ(ui.snackbars.back().text, "Couldn't delete it. Please try again.");
  EXPECT_EQ(game.navigation->state(), NavigationState::Level);
  EXPECT_EQ(popular.refreshes, 0);
  EXPECT_THAT(RecentIds(), ElementsAre(theirs.id));
}

TEST_F(LevelManagerTest, ConfirmedFlagGoesHomeAndReachesTheService) {
  LevelData theirs = SampleLevel("Theirs");
  ASSERT_EQ(OtherUpload(NewOtherPlayer(), theirs), 200);
  current.data = theirs;
  // Dismissing reports nothing.
  eng::LogCapture log;
  manager->Flag();
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].icon, "flag");
  ASSERT_NO_FATAL_FAILURE(Answer(false));
  EXPECT_EQ(SceneHttpClient(*scene).pending(), 0u);
  EXPECT_TRUE(ui.snackbars.empty());
  EXPECT_FALSE(log.Contains("level.flag"));
  EXPECT_EQ(game.navigation->state(), NavigationState::Level);
  EXPECT_THAT(RecentIds(), ElementsAre(theirs.id));

  manager->Flag();
  ASSERT_EQ(ui.alerts.size(), 2u);
  ASSERT_NO_FATAL_FAILURE(Answer(true));
  // Home and the thanks at once, whatever the service answers.
  EXPECT_EQ(game.navigation->state(), NavigationState::Home);
  ASSERT_EQ(ui.snackbars.size(), 1u);
  EXPECT_EQ(ui.snackbars[0].text, "Thanks for telling us. We'll take a look.");
  // Lets the flag request finish before the recent list is fetched; otherwise the fetch could
  // overtake it.
  Settle();
  EXPECT_TRUE(RecentIds().empty());  // one flag is the threshold in these tests
}

// These lists have no fetch function, so the draws work on exactly the records added here.
class OpenRandomTest : public GameTest {
 protected:
  void SetUp() override {
    StartGame("");
    manager = scene->CreateObject("LevelManager")->AddComponent<LevelManager>();
    manager->recentPublicLevels = &recent;
    manager->popularPublicLevels = &popular;
    manager->ui = &ui;
    auto add = [](FakeList& list, const std::string& id, LevelCreationType type) {
      LevelData l;
      l.id = id;
      l.creationType = type;
      list.records.push_back(l);
    };
    for (const char* id : {"p1", "p2", "p3"}) add(popular, id, LevelCreationType::Level);
    add(popular, "pe", LevelCreationType::Exhibit);
    add(recent, "re", LevelCreationType::Exhibit);
    // Added after "re", so it sits at index 1, which the last test relies on when it erases that
    // entry.
    add(recent, "r1", LevelCreationType::Level);
  }
  FakeList recent, popular;
  RecordingUI ui;
  LevelManager* manager = nullptr;
};

TEST_F(OpenRandomTest, ListsWeighByTheirMatchingCreations) {
  // `listDraw` chooses the list and `pickDraw` the entry among its matching creations: with three
  // levels in popular, 0.34 * 3 = 1.02 gives index 1, "p2", and 0.99 * 3 = 2.97 gives index 2,
  // "p3".
  struct Case {
    LevelCreationType type;
    double listDraw;
    double pickDraw;
    const char* popularOpened;
    const char* recentOpened;
  };
  // Levels: 3 in popular, 1 in recent, so popular below 0.75; exhibits: 1 and 1, popular below 0.5.
  for (const Case& c : std::vector<Case>{{LevelCreationType::Level, 0.74, 0.0, "p1", ""},
                                         {LevelCreationType::Level, 0.74, 0.99, "p3", ""},
                                         {LevelCreationType::Level, 0.74, 0.34, "p2", ""},
                                         {LevelCreationType::Level, 0.75, 0.99, "", "r1"},
                                         {LevelCreationType::Exhibit, 0.49, 0.5, "pe", ""},
                                         {LevelCreationType::Exhibit, 0.5, 0.0, "", "re"}}) {
    // The fakes append to `opened`, so ids from the previous case must go first.
    popular.opened.clear();
    recent.opened.clear();
    std::vector<double> draws{c.listDraw, c.pickDraw};
    std::size_t next = 0;
    // The list is drawn before the entry. `at` throws if the manager asks for a third number, so
    // an extra draw fails the test. The lambda refers to this iteration's locals and is replaced
    // in the next.
    manager->random = [&] { return draws.at(next++); };
    manager->OpenRandom(c.type);
    // Comparing whole vectors also catches a second opening, or one in the wrong list.
    EXPECT_EQ(popular.opened, std::string(c.popularOpened).empty() ? std::vector<std::string>{}
                                                                   : std::vector<std::string>{c.popularOpened});
    EXPECT_EQ(recent.opened, std::string(c.recentOpened).empty() ? std::vector<std::string>{}
                                                                 : std::vector<std::string>{c.recentOpened});
  }
}

TEST_F(OpenRandomTest, NothingOfTheKindSaysSo) {
  popular.records.clear();
  // Removes "r1" and leaves the exhibit "re": the list is not empty, yet holds nothing of the kind
  // asked for.
  recent.records.erase(recent.records.begin() + 1);
  manager->OpenRandom(LevelCreationType::Level);
  ASSERT_EQ(ui.snackbars.size(), 1u);
  EXPECT_EQ(ui.snackbars[0].text, "Nothing of that kind to pick yet. Try again later.");
  EXPECT_TRUE(recent.opened.empty());
}

}  // namespace
}  // namespace nettest
