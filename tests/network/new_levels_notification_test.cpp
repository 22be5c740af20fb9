/*
 * Tests the notice that tells the player how many creations in a list are newer than the newest
 * one already told about. A list refresh drives the notice, which compares creation times with a
 * timestamp kept in the player's data, shows a snackbar through a recording UI and moves the
 * timestamp on. The first fixture refreshes from a running level service, while the second fills
 * its list by hand and needs no waiting. A very first refresh only sets a flag, so a test wanting
 * a snackbar must refresh twice or set that flag beforehand.
 */
#include "services/new_levels_notification_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "tests/network/level_flow_fakes.h"
#include "tests/network/network_fixture.h"

using testing::ElementsAre;

namespace nettest {
namespace {

class NewLevelsTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // The scene's own notice watches the scene's list; this one watches a list the test refreshes.
    game.newLevelsNotification->setEnabled(false);
    // Puts the data back to a first launch, so that the first refresh in each test takes the
    // flag-only path.
    data->setNewLevelsNotificationFirstLaunchOver(false);
    recent.fetch = [this](NetworkManager::LevelsCallback cb) { network->GetRecentPublicLevels(std::move(cb)); };
    eng::GameObject* o = scene->CreateObject("NewLevelsNotification");
    // Inactive while it is being wired: the component must have its list and UI before it is
    // enabled and starts listening.
    o->SetActive(false);
    manager = o->AddComponent<NewLevelsNotificationManager>();
    manager->recentPublicLevels = &recent;
    manager->ui = &ui;
    o->SetActive(true);
  }

  // Refreshes the list and waits for the answer, so a test can check the snackbars right after the
  // call. It expects success, so a refresh meant to fail has to be written out by hand.
  void RefreshRecent() {
    // Empty until the callback runs, which keeps "no answer yet" apart from "answered with
    // failure".
    std::optional<bool> done;
    recent.Refresh([&done](bool ok) { done = ok; });
    ASSERT_TRUE(WaitUntil([&done] { return done.has_value(); }));
    ASSERT_EQ(done, true);
  }

  // Creation times are whole seconds: wait for the next one so that new uploads are strictly newer.
  static void NextSecond() {
    std::time_t start = std::time(nullptr);
    while (std::time(nullptr) == start) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  FakeList recent;
  RecordingUI ui;
  NewLevelsNotificationManager* manager = nullptr;
};

TEST_F(NewLevelsTest, CountsCreationsNewerThanTheLastOneToldAbout) {
  OtherPlayer other = NewOtherPlayer();
  ASSERT_EQ(OtherUpload(other, SampleLevel("First")), 200);

  // First check ever: only the flag.
  RefreshRecent();
  EXPECT_TRUE(ui.snackbars.empty());
  EXPECT_TRUE(data->newLevelsNotificationFirstLaunchOver());
  EXPECT_EQ(data->newestCreationTimestamp(), 0);

  // Stored time still 0: everything listed is new.
  RefreshRecent();
  ASSERT_EQ(ui.snackbars.size(), 1u);
  EXPECT_EQ(ui.snackbars[0].text, "New creations to explore: 1");
  EXPECT_EQ(ui.snackbars[0].duration, 999999.0f);
  EXPECT_EQ(ui.snackbars[0].actionLabel, "<color=#0288D1>SHOW</color>");
  int told = data->newestCreationTimestamp();
  EXPECT_EQ(told, recent.records.at(0).createdTimestamp);

  // The same list again: nothing shown, nothing stored.
  RefreshRecent();
  EXPECT_EQ(ui.snackbars.size(), 1u);
  EXPECT_EQ(data->newestCreationTimestamp(), told);

  NextSecond();
  // Both uploads are newer than the stored time, even if they share one second, and "First" is
  // not, which makes the count 2.
  ASSERT_EQ(OtherUpload(other, SampleLevel("Second")), 200);
  ASSERT_EQ(OtherUpload(other, SampleLevel("Third")), 200);
  RefreshRecent();
  ASSERT_EQ(ui.snackbars.size(), 2u);
  EXPECT_EQ(ui.snackbars[1].text, "New creations to explore: 2");
  EXPECT_GT(data->newestCreationTimestamp(), told);

  // A failed refresh (the service answers 404) raises nothing.
  recent.fetch = [this](NetworkManager::LevelsCallback cb) { network->GetPublicLevels(network->apiUrl + "/nowhere", std::move(cb)); };
  std::optional<bool> done;
  recent.Refresh([&done](bool ok) { done = ok; });
  ASSERT_TRUE(WaitUntil([&done] { return done.has_value(); }));
  EXPECT_EQ(done, false);
  EXPECT_EQ(ui.snackbars.size(), 2u);
}

TEST_F(NewLevelsTest, TheActionReachesTheRecentListInTwoHalfSecondSteps) {
  ASSERT_EQ(OtherUpload(NewOtherPlayer(), SampleLevel("First")), 200);
  RefreshRecent();
  // The first refresh only sets the first-launch flag; this second one raises the snackbar.
  RefreshRecent();
  ASSERT_EQ(ui.snackbars.size(), 1u);
  // Drops whatever was recorded earlier, so that the list below holds the action's own calls
  // alone.
  ui.calls.clear();
  ui.snackbars[0].action();
  EXPECT_THAT(ui.calls, ElementsAre("drawer"));
  auto run = [this](float seconds) {
    // Ticks in steps of 0.05 s; the small tolerance keeps float rounding from adding a tick, so
    // 0.45 gives 9 ticks.
    for (float t = 0; t < seconds - 1e-4f; t += 0.05f) scene->Tick(0.05f);
  };
  run(0.45f);
  EXPECT_THAT(ui.calls, ElementsAre("drawer"));
  // Crosses the first half second: 0.45 + 0.1 = 0.55 s since the action.
  run(0.1f);
  EXPECT_THAT(ui.calls, ElementsAre("drawer", "main:1"));
  run(0.4f);
  EXPECT_THAT(ui.calls, ElementsAre("drawer", "main:1"));
  // Total time goes from 0.95 s to 1.05 s, past the second step at one second.
  run(0.1f);
  EXPECT_THAT(ui.calls, ElementsAre("drawer", "main:1", "public:1"));
}

TEST(NewLevelsCounts, NewestAndNewerThan) {
  auto at = [](std::vector<int> times) {
    std::vector<LevelData> records;
    for (int t : times) {
      LevelData l;
      l.createdTimestamp = t;
      records.push_back(l);
    }
    return records;
  };
  struct Case {
    std::vector<int> times;
    int stored;
    int newest;
    int newer;
  };
  // An empty list and one without positive times both give 0 as newest. The comparison is strict:
  // with 900 stored, {900, 100, 901} has one newer creation, 901, and 900 itself does not count.
  for (const Case& c : std::vector<Case>{{{}, 0, 0, 0},
                                         {{-5, 0}, 0, 0, 0},
                                         {{900, 100, 901}, 900, 901, 1},
                                         {{100, 200}, 200, 200, 0},
                                         {{300, 100, 200}, 0, 300, 3}}) {
    EXPECT_EQ(NewLevelsNotificationManager::MaxCreatedTimestamp(at(c.times)), c.newest);
    EXPECT_EQ(NewLevelsNotificationManager::NumCreationsNewerThan(c.stored, at(c.times)), c.newer);
  }
}

class NewLevelsLocalTest : public GameTest {
 protected:
  // A notice watching the test's own list, told about everything up to `told`.
  eng::GameObject* Watch(int told) {
    StartGame("");
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_TRUE(data->setNewLevelsNotificationFirstLaunchOver(true));
    EXPECT_TRUE(data->setNewestCreationTimestamp(told));
    eng::GameObject* o = scene->CreateObject("NewLevelsNotification");
    o->SetActive(false);
    auto* manager = o->AddComponent<NewLevelsNotificationManager>();
    manager->recentPublicLevels = &recent;
    manager->ui = &ui;
    o->SetActive(true);
    return o;
  }
  static LevelData At(int createdTimestamp, std::string id = {}) {
    LevelData l;
    l.id = std::move(id);
    l.createdTimestamp = createdTimestamp;
    return l;
  }
  // Outlive the scene, which unsubscribes from the list when it goes.
  FakeList recent;
  RecordingUI ui;
};

TEST_F(NewLevelsLocalTest, OnlyOlderCreationsShowAndStoreNothing) {
  eng::GameObject* o = Watch(500);
  LevelData older;
  older.createdTimestamp = 400;
  LevelData same;
  same.createdTimestamp = 500;
  // One time below the stored 500 and one equal to it: neither is strictly newer.
  recent.records = {older, same};
  recent.Refresh(nullptr);
  EXPECT_TRUE(ui.snackbars.empty());
  EXPECT_EQ(data->newestCreationTimestamp(), 500);

  // Disabled: not listening.
  o->SetActive(false);
  LevelData newer;
  newer.createdTimestamp = 501;
  // Added while the notice is off, so this refresh passes unseen. The stored time stays 500, and
  // the next refresh after enabling still finds 501 as new.
  recent.records.push_back(newer);
  recent.Refresh(nullptr);
  EXPECT_TRUE(ui.snackbars.empty());
  o->SetActive(true);
  recent.Refresh(nullptr);
  ASSERT_EQ(ui.snackbars.size(), 1u);
  EXPECT_EQ(ui.snackbars[0].text, "New creations to explore: 1");
  EXPECT_EQ(data->newestCreationTimestamp(), 501);
}

TEST_F(NewLevelsLocalTest, ThePlayersOwnUploadsAreNoNews) {
  Watch(500);
  const std::string first = "eu-west-1:00000000-0000-4000-8000-00000000000a";
  const std::string second = "eu-west-1:00000000-0000-4000-8000-00000000000b";
  // Ownership is recognised by id, so these must match the ids given to the records below.
  ASSERT_TRUE(data->setMyLevels({first, second}));
  // Only one of theirs is newer: nothing is said, but it counts as told about.
  recent.records = {At(400), At(600, first)};
  recent.Refresh(nullptr);
  EXPECT_TRUE(ui.snackbars.empty());
  EXPECT_EQ(data->newestCreationTimestamp(), 600);
  // Another of theirs beside another player's: the count is of the other player's alone.
  recent.records = {At(400), At(600, first), At(700, second), At(700)};
  recent.Refresh(nullptr);
  ASSERT_EQ(ui.snackbars.size(), 1u);
  EXPECT_EQ(ui.snackbars[0].text, "New creations to explore: 1");
  EXPECT_EQ(data->newestCreationTimestamp(), 700);
}

}  // namespace
}  // namespace nettest
