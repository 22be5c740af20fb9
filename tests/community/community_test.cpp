// The real game scene, headless with real taps, against the real level service on loopback: public
// creations of another player in the drawer, the info dialog's favourite, flag and delete, the
// new-creations notice, and the game with no service at all.
#include "tests/community/community_fixture.h"

namespace {

using communitytest::CommunityTest;
using communitytest::PublishedByOthersTest;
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
  game.home->OnRandomButton();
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
  dialog->Hide();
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
  dialog->Hide();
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
  game.ui.drawer->Close();
  game.ui.tabs->setPage(0);
  RunFor(0.6f);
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

TEST_F(CommunityTest, WithNoServiceThePublicListsSayWhyTheyAreEmpty) {
  StartGame("");
  game.ui.drawer->Open();
  game.ui.tabs->setPage(1);
  RunFor(1.0f);
  EXPECT_EQ(game.recentLevels->count(), 0);
  EXPECT_EQ(game.popularLevels->count(), 0);
  EXPECT_TRUE(game.recentLevels->lastRefreshFailed());
  game.ui.drawer->Close();
  RunFor(0.6f);
  game.home->OnRandomButton();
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

}  // namespace
