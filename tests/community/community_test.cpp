// The real game scene, headless with real taps, against the real level service on loopback: public
// creations of another player in the drawer, the info dialog's favourite, flag and delete, the
// new-creations notice, and the game with no service at all.
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/uuid.h"
#include "server/store.h"
#include "simulation/body.h"
#include "simulation/universe.h"

#include "tests/community/community_fixture.h"

namespace {

using communitytest::CommunityTest;
using communitytest::PublishedByOthersTest;
using nettest::OtherPlayer;
using nettest::SampleLevel;

TEST_F(PublishedByOthersTest, PublicTabShowsRecentAndPopularOrderWithFavouriteCounts) {
  OpenPublicTab(1, 3);
  EXPECT_EQ(Titles(game.recentLevels), (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(Favorites(game.recentLevels), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(Titles(game.popularLevels), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(Favorites(game.popularLevels), (std::vector<int>{2, 1, 0}));
  // The buttons show the title and the count, and the recent list's grids are what the page draws.
  LevelButton* first = game.recentLevels->levelButtons().at(0);
  EXPECT_TRUE(first->tile->titleVisible);
  EXPECT_EQ(first->tile->titleText, "C");
  EXPECT_EQ(first->tile->favoriteText, "1");

  // The random choice of a level never opens the exhibit C.
  CloseDrawerByTap();
  Tap(HomeButton("shuffle"));
  RunFor(0.6f);
  auto list = TopDialog();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->itemCount(), 2);
  Tap(list->item(1));
  RunFor(0.5f);
  EXPECT_TRUE(game.level->id == a.id || game.level->id == b.id) << game.level->id;
  EXPECT_EQ(game.level->creationType, LevelCreationType::Level);
}

TEST_F(PublishedByOthersTest, FavouriteFromTheInfoDialogUpdatesCountAndFavouritesList) {
  std::string error;
  ASSERT_TRUE(ResourceManager::instance()->ApplyConstants(R"({"favorite_post_probability": 1})", &error)) << error;
  auto dialog = OpenFromList(game.recentLevels, a.id);
  LevelInfoDialog* info = InfoPart(dialog);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(dialog->title, "A");
  EXPECT_EQ(dialog->item(0)->text, GameText("level_info_flag"));
  EXPECT_TRUE(info->favoriteButton->visible);
  EXPECT_EQ(info->favoriteButton->icon, "favorite_border");
  EXPECT_EQ(info->favoriteText->text, GameTextFormat("level_info_body_favorites", "0"));

  Tap(info->favoriteButton.get());
  EXPECT_EQ(info->favoriteButton->icon, "favorite");
  EXPECT_EQ(info->favoriteText->text, GameTextFormat("level_info_body_favorites", "1"));
  ASSERT_TRUE(WaitUntil([this] { return game.userFavoriteLevels->count() == 1; }));
  EXPECT_EQ(game.userFavoriteLevels->buttonRecords()[0].id, a.id);
  // The service counts it: A joins C at one favourite, and is older, so it stays last.
  AnswerIntroByTap();  // the info dialog left by a tap beside it, which plays the creation
  OpenPublicTab(0, 3);
  EXPECT_EQ(Favorites(game.popularLevels), (std::vector<int>{2, 1, 1}));
  EXPECT_EQ(Titles(game.popularLevels), (std::vector<std::string>{"B", "C", "A"}));

  // Twice returns mark, icon and lists to their first state.
  dialog = OpenFromList(game.popularLevels, a.id);
  info = InfoPart(dialog);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->favoriteButton->icon, "favorite");
  Tap(info->favoriteButton.get());
  EXPECT_EQ(info->favoriteButton->icon, "favorite_border");
  ASSERT_TRUE(WaitUntil([this] { return game.userFavoriteLevels->count() == 0; }));
  AnswerIntroByTap();  // the info dialog left by a tap beside it, which plays the creation
  OpenPublicTab(0, 3);
  EXPECT_EQ(Favorites(game.popularLevels), (std::vector<int>{2, 1, 0}));
}

TEST_F(PublishedByOthersTest, FlagHidesTheCreationOnlyAfterConfirmation) {
  auto dialog = OpenFromList(game.recentLevels, b.id);
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dialog->item(0)->text, GameText("level_info_flag"));
  Tap(dialog->item(0));
  auto confirm = TopDialog();
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->title, GameText("flag_level_confirm_title"));
  EXPECT_EQ(confirm->icon, "flag");
  Tap(confirm->dismissiveButton());
  EXPECT_EQ(ServiceTitles("recent"), (std::vector<std::string>{"C", "B", "A"}));

  dialog = OpenFromList(game.recentLevels, b.id);
  ASSERT_NE(dialog, nullptr);
  Tap(dialog->item(0));
  confirm = TopDialog();
  ASSERT_NE(confirm, nullptr);
  Tap(confirm->affirmativeButton());
  EXPECT_EQ(game.navigation->state(), NavigationState::Home);
  EXPECT_EQ(SnackbarText(), GameText("flag_level_flagged"));
  ASSERT_TRUE(WaitUntil([this] { return ServiceTitles("recent").size() == 2; }));
  OpenPublicTab(1, 2);
  EXPECT_EQ(Titles(game.recentLevels), (std::vector<std::string>{"C", "A"}));
  EXPECT_EQ(Titles(game.popularLevels), (std::vector<std::string>{"C", "A"}));
}

TEST_F(PublishedByOthersTest, NewCreationsSnackbarCountsAndLeadsToTheRecentList) {
  // The first refresh at start only marked the first launch as over.
  ASSERT_TRUE(WaitUntil([this] { return data->newLevelsNotificationFirstLaunchOver(); }));
  OpenPublicTab(1, 3);
  EXPECT_EQ(SnackbarText(), "New creations to explore: 3");
  // The main tabs left at their first page, so that the snackbar's action has to choose the page.
  TapTab(game.ui.tabs.get(), 0);
  ASSERT_EQ(game.ui.tabs->currentPage(), 0);
  CloseDrawerByTap();
  auto bar = game.uiRoot->currentSnackbar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->onAction);
  ASSERT_NE(bar->actionButton(), nullptr);
  Tap(bar->actionButton());
  RunFor(0.4f);
  EXPECT_TRUE(game.ui.drawer->isPanelOpen());
  EXPECT_EQ(game.ui.tabs->currentPage(), 1);
  EXPECT_EQ(game.ui.publicTabs->currentPage(), 1);
  // Nothing newer since: the next refresh says nothing.
  game.uiRoot->HideSnackbar();
  OpenPublicTab(1, 3);
  EXPECT_EQ(SnackbarText(), "");
}

TEST_F(CommunityTest, DeletingOwnPublishedCreationRemovesItFromServiceAndLists) {
  StartGame(root);
  LevelData mine = SampleLevel("Mine");
  std::optional<bool> uploaded;
  game.network->UploadLevel(mine, [&](bool ok) { uploaded = ok; });
  ASSERT_TRUE(WaitUntil([&] { return uploaded.has_value(); }));
  ASSERT_EQ(uploaded, true);
  data->setMyLevels({mine.id});
  game.userPublicLevels->Refresh();
  ASSERT_EQ(game.userPublicLevels->count(), 1);

  auto dialog = OpenFromList(game.userPublicLevels, mine.id);
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dialog->item(0)->text, GameText("level_info_delete"));
  Tap(dialog->item(0));
  auto confirm = TopDialog();
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->title, GameText("delete_level_confirm_title"));
  EXPECT_EQ(confirm->icon, "delete_forever");
  Tap(confirm->affirmativeButton());
  ASSERT_TRUE(WaitUntil([this] { return SnackbarText() == GameText("delete_level_success"); }));
  EXPECT_EQ(game.navigation->state(), NavigationState::Home);
  EXPECT_TRUE(ServiceTitles("recent").empty());
  ASSERT_TRUE(WaitUntil([this] { return game.recentLevels->count() == 0 && game.popularLevels->count() == 0; }));
  EXPECT_EQ(game.userPublicLevels->count(), 0);
  EXPECT_TRUE(data->userPublicLevels().levels.empty());
}

TEST_F(CommunityTest, PublicListsStayOnScreenWhateverOthersPublish) {
  // Thirty of the largest creations the service takes: 500 bodies, every float with all its digits.
  OtherPlayer ann = NewOtherPlayer();
  LevelData crowd = SampleLevel("Crowd");
  for (int i = 1; i < 500; ++i) {
    BodyData b;
    b.type = BodyType::InertPlanet;
    b.position = {-1.2345678f + 0.0001f * static_cast<float>(i), 2.3456789f};
    b.velocity = {0.12345678f, -0.00012345678f};
    b.mass = 1.7654321f;
    b.radius = 0.12345678f;
    b.color = {0.12345678f, 0.23456789f, 0.34567891f, 0.87654321f};
    crowd.universe.bodies.push_back(b);
  }
  std::vector<std::string> titles;
  // Written once: only the id and the title's number change from one upload to the next.
  crowd.title = "Crowd 00";
  const std::string model = nlohmann::ordered_json{{"creationData", ToJson(crowd)}, {"userId", ann.id}}.dump();
  for (int i = 0; i < 30; ++i) {
    std::string body = model;
    body.replace(body.find(crowd.id), crowd.id.size(), eng::NewUuid());
    char title[16];
    std::snprintf(title, sizeof title, "Crowd %02d", i);
    body.replace(body.find("Crowd 00"), 8, title);
    auto r = direct->Post("/prod/levels", {{"Authorization", "Bearer " + ann.token}}, body, "application/json");
    ASSERT_TRUE(r && r->status == 200) << i;
    titles.insert(titles.begin(), title);
  }
  // The drawer's public lists as the start fills them.
  StartGame(root);
  ASSERT_TRUE(WaitUntil([this] { return recentRefreshes > 0 && popularRefreshes > 0; }))
      << "the public lists did not arrive";
  for (const Levels* list : {static_cast<const Levels*>(game.recentLevels), static_cast<const Levels*>(game.popularLevels)}) {
    EXPECT_FALSE(list->lastRefreshFailed());
    // The newest creations that fit one answer, newest first.
    const std::vector<std::string> shown = Titles(list);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown, std::vector<std::string>(titles.begin(), titles.begin() + static_cast<long>(shown.size())));
  }
}

// A player's history at the service across restarts of the game on one data folder: what one run
// published, favourited and flagged is the next run's to delete, unfavourite and flag, once.
class RestartTest : public CommunityTest {
 protected:
  RestartTest() { flagThreshold = 2; }

  const ui::Control* HomeButton(const std::string& icon) {
    for (const auto& e : game.ui.homePanel->entries)
      if (auto b = std::dynamic_pointer_cast<ui::IconButton>(e.control); b && b->icon == icon) return b.get();
    return nullptr;
  }
  const ui::Control* SandboxButton(const std::string& icon) {
    for (const auto& row : game.sandbox.panels->main->rows)
      for (const auto& c : row.controls)
        if (auto b = std::dynamic_pointer_cast<ui::IconButton>(c); b && b->icon == icon) return b.get();
    return nullptr;
  }
  // The create button, a black hole from the presets placed with the finger, done, save, publish as
  // an exhibit with a typed title and author; back home once it is up. The published creation's id.
  std::string PublishExhibitByTouch(const std::string& title) {
    Tap(HomeButton("brush"));
    if (game.navigation->state() != NavigationState::Sandbox) return "";
    if (auto intro = TopDialog(); intro && intro->affirmativeButton()) Tap(intro->affirmativeButton());
    Tap(game.sandbox.panels->customizeIcon.get());
    auto presets = TopDialog();
    if (!presets || presets->itemCount() <= 3) return "";
    Tap(presets->item(3));
    Tap(eng::Vec2{270, 420});
    Tap(SandboxButton("done"));
    if (!TopDialog()) return "";
    Tap(TopDialog()->item(0));  // saved as a copy
    if (!TopDialog()) return "";
    Tap(TopDialog()->item(0));  // an exhibit
    Tap(TopDialog()->affirmativeButton());
    auto info = TopDialog();
    if (!info || game.sandboxPublish->state() != SandboxPublishFSM::State::EditInfo) return "";
    Type(info->content().at(0).get(), title);
    Type(info->content().at(2).get(), "Ada");
    Tap(info->affirmativeButton());
    if (!WaitUntil([this] { return game.navigation->state() == NavigationState::LevelIntro; })) return "";
    const std::string id = game.level->id;
    GoHomeByTap();
    if (game.navigation->state() != NavigationState::Home) return "";
    return id;
  }
  // The info dialog's flag, confirmed.
  void FlagFromList(Levels* list, const std::string& id) {
    auto dialog = OpenFromList(list, id);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->item(0)->text, GameText("level_info_flag"));
    Tap(dialog->item(0));
    auto confirm = TopDialog();
    ASSERT_NE(confirm, nullptr);
    Tap(confirm->affirmativeButton());
    EXPECT_TRUE(WaitUntil([this] { return SnackbarText() == GameText("flag_level_flagged"); }));
  }
  // The info dialog's favourite button, and the count the service then has.
  void ToggleFavouriteFromList(Levels* list, const std::string& id, const char* iconAfter, long long countAfter) {
    auto dialog = OpenFromList(list, id);
    LevelInfoDialog* info = InfoPart(dialog);
    ASSERT_NE(info, nullptr);
    Tap(info->favoriteButton.get());
    EXPECT_EQ(info->favoriteButton->icon, iconAfter);
    EXPECT_TRUE(WaitUntil([&] { return ServiceFavorites(id) == countAfter; }))
        << "the service counts " << ServiceFavorites(id) << " favourites";
    AnswerIntroByTap();  // the info dialog left by a tap beside it, which plays the creation
    RunFor(0.6f);
  }
  // The service's favourite count of a listed creation; -1 when it is not listed.
  long long ServiceFavorites(const std::string& id) {
    auto r = direct->Get("/prod/levels/recent");
    if (!r || r->status != 200) return -1;
    const nlohmann::json answer = nlohmann::json::parse(r->body);
    for (const auto& item : answer["Items"])
      if (item["id"]["S"] == id) return std::stoll(item["numFavorites"]["N"].get<std::string>());
    return -1;
  }
};

TEST_F(RestartTest, WhatOneRunDidTheNextRunMayUndoAndFlagsCountOnce) {
  const LevelData theirs = OtherUpload(NewOtherPlayer(), "Theirs");
  ASSERT_NO_FATAL_FAILURE(StartGame(root));
  const std::optional<std::string> me = data->userId();
  ASSERT_TRUE(me);
  const std::string mine = PublishExhibitByTouch("Mine");
  ASSERT_FALSE(mine.empty()) << "publishing by touch did not get through";
  ASSERT_NO_FATAL_FAILURE(ToggleFavouriteFromList(game.recentLevels, theirs.id, "favorite", 1));
  ASSERT_NO_FATAL_FAILURE(FlagFromList(game.recentLevels, theirs.id));
  EXPECT_EQ(ServiceTitles("recent"), (std::vector<std::string>{"Mine", "Theirs"}));

  Stop();
  ASSERT_NO_FATAL_FAILURE(StartGame(root));
  EXPECT_EQ(data->userId(), me);
  // A second flag by the same player is the same flag: one of the two needed, so it stays listed.
  ASSERT_NO_FATAL_FAILURE(FlagFromList(game.recentLevels, theirs.id));
  EXPECT_EQ(ServiceTitles("recent"), (std::vector<std::string>{"Mine", "Theirs"}));
  // The favourite of the first run is undone at the service, not only on the device.
  ASSERT_NO_FATAL_FAILURE(ToggleFavouriteFromList(game.popularLevels, theirs.id, "favorite_border", 0));
  // The creation published in the first run is still this player's to delete.
  auto dialog = OpenFromList(game.userPublicLevels, mine);
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dialog->item(0)->text, GameText("level_info_delete"));
  Tap(dialog->item(0));
  auto confirm = TopDialog();
  ASSERT_NE(confirm, nullptr);
  Tap(confirm->affirmativeButton());
  ASSERT_TRUE(WaitUntil([this] { return SnackbarText() == GameText("delete_level_success"); }))
      << "the snackbar says \"" << SnackbarText() << "\"";
  EXPECT_EQ(ServiceTitles("recent"), (std::vector<std::string>{"Theirs"}));
  EXPECT_TRUE(data->userPublicLevels().levels.empty());
}

TEST_F(CommunityTest, WithNoServiceThePublicListsSayWhyTheyAreEmpty) {
  StartGame("");
  OpenDrawerByTap();
  TapTab(game.ui.tabs.get(), 1);
  ASSERT_EQ(game.ui.tabs->currentPage(), 1);
  RunFor(1.0f);
  EXPECT_EQ(game.recentLevels->count(), 0);
  EXPECT_EQ(game.popularLevels->count(), 0);
  EXPECT_TRUE(game.recentLevels->lastRefreshFailed());
  CloseDrawerByTap();
  Tap(HomeButton("shuffle"));
  RunFor(0.6f);
  auto list = TopDialog();
  ASSERT_NE(list, nullptr);
  Tap(list->item(0));
  EXPECT_EQ(SnackbarText(), GameText("random_dialog_none"));
}

TEST_F(CommunityTest, HintsOfTheBodyFactoryAreToasts) {
  StartGame("");
  ASSERT_TRUE(game.factory->showHint);
  game.factory->showHint("Too close to the black hole");
  RunFor(0.1f);
  bool shown = false;
  for (const auto& v : game.uiRoot->views())
    if (auto t = std::dynamic_pointer_cast<ui::Toast>(v); t && t->isShownOrShowing())
      shown = shown || t->text == "Too close to the black hole";
  EXPECT_TRUE(shown);
}

// Creations from outside are checked before play. A planet without its mass (a missing member reads
// as 0) would fill the preview with NaN: such a creation says so and does not open, whether it comes
// from the level service (a row an older service stored before it checked uploads) or from the
// player's own stored list (written by an earlier version).
TEST_F(CommunityTest, ACreationThatCannotBePlayedSaysSoAndDoesNotOpen) {
  LevelData bad = SampleLevel("Massless");
  BodyData planet;
  planet.type = BodyType::Planet;
  planet.position = {-2.0f, 0.0f};
  planet.dynamic = true;
  planet.mass = 1.0f;
  planet.radius = 0.12f;
  bad.universe.bodies.push_back(planet);
  nlohmann::ordered_json record = ToJson(bad);
  record["universe"]["bodies"][1].erase("mass");
  const std::string text = record.dump();
  {
    std::string error;
    std::unique_ptr<srv::Store> store = srv::OpenStore((dir / "server.sqlite").string(), 1, &error);
    ASSERT_NE(store, nullptr) << error;
    srv::StoredCreation row;
    row.id = bad.id;
    row.ownerId = "an-older-installation";
    row.creationType = static_cast<int>(LevelCreationType::Level);
    row.visibility = static_cast<int>(LevelVisibility::Public);
    row.creationData = text;
    row.createdMillis = 1000;
    ASSERT_EQ(store->AddCreation(row), srv::StoreStatus::Ok);
  }
  {
    // The earlier run's stored creations, the same record among them.
    eng::Scene earlier;
    eng::GameLoop earlierLoop(earlier, platform);
    GameSceneOptions local = options;
    BuildGameScene(earlier, local);
    ASSERT_TRUE(DataManager::instance()->Set("UserCreatedLevels", "{\"levels\":[" + text + "]}"));
  }
  StartGame(root);
  const std::string refusal = GameText("level_unplayable");
  ASSERT_FALSE(refusal.empty());

  for (Levels* list : {static_cast<Levels*>(game.recentLevels), static_cast<Levels*>(game.userLevels)}) {
    SCOPED_TRACE(list == game.userLevels ? "stored" : "service");
    const size_t bodiesBefore = game.universe->bodies().size();
    OpenFromList(list, bad.id);
    EXPECT_EQ(game.navigation->state(), NavigationState::Home);
    EXPECT_EQ(SnackbarText(), refusal);
    EXPECT_EQ(game.universe->bodies().size(), bodiesBefore);
    for (Body* b : game.universe->bodies()) {
      EXPECT_TRUE(std::isfinite(b->position().x) && std::isfinite(b->position().y));
      EXPECT_GT(b->mass(), 0.0f);
    }
  }
}

}  // namespace
