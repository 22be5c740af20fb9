// Other players' creations in the player's lists, walked by touch against the real level service:
// a favourite keeps the creation as it was opened, and a button the pool hands out again shows only
// what its new record shows.
#include <algorithm>
#include <cmath>
#include <fstream>

#include "engine/resources.h"
#include "engine/uuid.h"
#include "levels/level_button.h"
#include "sandbox/sandbox_panels.h"
#include "sandbox/sandbox_publish_fsm.h"
#include "simulation/body.h"
#include "simulation/universe.h"
#include "tests/community/community_fixture.h"
#include "visuals/ui_elements.h"

namespace {

using communitytest::PublishedByOthersTest;

class LevelListsTest : public PublishedByOthersTest {
 protected:
  void SetUp() override {
    PublishedByOthersTest::SetUp();
    if (HasFatalFailure()) return;
    // Every favourite change reaches the service, so each one calls back after its answer.
    std::string error;
    ASSERT_TRUE(ResourceManager::instance()->ApplyConstants(R"({"favorite_post_probability": 1})", &error)) << error;
  }

  static const ui::Control* EntryWithIcon(const ui::Overlay& o, const std::string& icon) {
    for (const auto& e : o.entries)
      if (auto b = std::dynamic_pointer_cast<ui::IconButton>(e.control); b && b->icon == icon) return b.get();
    return nullptr;
  }
  // The heart of the info dialog shown on top.
  void TapTheHeart() {
    LevelInfoDialog* info = InfoPart(TopDialog());
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->favoriteButton->visible);
    Tap(info->favoriteButton.get());
  }
  const ui::Control* HomeButton(const std::string& icon) const { return EntryWithIcon(*game.ui.homePanel, icon); }
  const ui::Control* SandboxMainButton(const std::string& icon) const {
    for (const auto& row : game.sandbox.panels->main->rows)
      for (const auto& c : row.controls)
        if (auto button = std::dynamic_pointer_cast<ui::IconButton>(c); button && button->icon == icon) return button.get();
    return nullptr;
  }
  // From the home screen: a new creation with a body of preset `preset` at `p`, saved on the device.
  void CreateAndSaveByTouch(int preset, eng::Vec2 p) {
    Tap(HomeButton("brush"));
    ASSERT_EQ(game.navigation->state(), NavigationState::Sandbox);
    if (auto sandboxIntro = TopDialog(); sandboxIntro && sandboxIntro->affirmativeButton()) Tap(sandboxIntro->affirmativeButton());
    Tap(game.sandbox.panels->customizeIcon.get());
    auto presets = TopDialog();
    ASSERT_TRUE(presets && presets->itemCount() > preset);
    Tap(presets->item(preset));
    Tap(p);
    Tap(SandboxMainButton("done"));
    auto save = TopDialog();
    ASSERT_TRUE(save && save->itemCount() > 0);
    Tap(save->item(0));
    ASSERT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::Finalize);
  }
  // Then published as an exhibit titled `title`; the id it went up under.
  std::string PublishExhibitByTouch(const std::string& title) {
    CreateAndSaveByTouch(3, {270, 420});
    if (HasFatalFailure()) return {};
    Tap(TopDialog()->item(0));
    Tap(TopDialog()->affirmativeButton());
    auto info = TopDialog();
    EXPECT_TRUE(info && info->content().size() >= 3);
    if (!info || info->content().size() < 3) return {};
    Type(info->content().at(0).get(), title);
    Type(info->content().at(2).get(), "Ada");
    Tap(info->affirmativeButton());
    EXPECT_TRUE(WaitUntil([this] { return game.navigation->state() == NavigationState::LevelIntro; }));
    return game.level->visibility == LevelVisibility::Public ? game.level->id : std::string();
  }
  // Opens the drawer at a main tab (and public tab) and presses the button of creation `id` in `list`.
  void PressInDrawer(Levels* list, int mainPage, int publicPage, const std::string& id) {
    OpenDrawerByTap();
    ASSERT_TRUE(game.ui.drawer->isPanelOpen());
    TapTab(game.ui.tabs.get(), mainPage);
    if (mainPage == 1) TapTab(game.ui.publicTabs.get(), publicPage);
    ASSERT_EQ(game.ui.tabs->currentPage(), mainPage);
    RunFor(0.7f);
    for (LevelButton* button : list->levelButtons())
      if (button->levelData.id == id) {
        Tap(button->tile.get());
        RunFor(0.3f);
        return;
      }
    ADD_FAILURE() << "no button for " << id;
  }
  // The texts drawn inside `r` in the last frame.
  std::vector<std::string> TextsIn(const eng::Rect& r) const {
    std::vector<std::string> out;
    const eng::DrawList& frame = platform.lastFrame();
    for (const eng::TextCmd& t : frame.texts())
      if (r.Contains(t.position)) out.emplace_back(frame.TextOf(t));
    return out;
  }
};

// Played for a while, with a planet of the player's own in flight, then liked from the info
// button: the liked list and the store hold the creation as the service gave it, and so does the
// game after a restart.
TEST_F(LevelListsTest, AFavouriteIsTheCreationAsItWasOpened) {
  auto intro = OpenFromList(game.recentLevels, b.id);
  ASSERT_NE(intro, nullptr);
  LevelData opened;
  for (const LevelButton* button : game.recentLevels->levelButtons())
    if (button->levelData.id == b.id) opened = button->levelData;
  ASSERT_EQ(opened.numFavorites, 2);
  Tap({10, 900});  // beside the dialog: play
  ASSERT_EQ(game.navigation->state(), NavigationState::Level);
  Play("0 down 0 100 300\n0.1 move 0 100 330\n0.2 move 0 100 360\n0.3 up 0\n");
  RunScript(1.0f);
  ASSERT_GT(game.universe->numActiveBodies(), static_cast<int>(opened.universe.bodies.size())) << "a planet in flight";

  Tap(EntryWithIcon(*game.ui.infoButton, "info_outline"));
  ASSERT_NO_FATAL_FAILURE(TapTheHeart());
  ASSERT_TRUE(WaitUntil([this] { return game.userFavoriteLevels->count() == 1; }));
  const LevelData liked = game.userFavoriteLevels->buttonRecords()[0];
  EXPECT_EQ(liked.universe, opened.universe);
  EXPECT_EQ(liked.bodyTemplate, opened.bodyTemplate);
  EXPECT_EQ(liked.visibility, LevelVisibility::Public);
  // The count the player sees follows the tap; the record the level gives out carries none.
  EXPECT_EQ(game.level->numFavorites, 3);
  EXPECT_EQ(game.level->Serialize().numFavorites, 0);

  StartGame(root);
  ASSERT_EQ(game.userFavoriteLevels->count(), 1);
  EXPECT_EQ(game.userFavoriteLevels->buttonRecords()[0].universe, opened.universe);
}

// A public creation's button goes back to the pool when it leaves the liked list; the next list
// that takes it, the player's saved creations, shows its number and nothing of the old title.
TEST_F(LevelListsTest, AButtonFromThePoolShowsOnlyItsNewRecord) {
  eng::GameObject* likedButton = nullptr;
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(OpenFromList(game.recentLevels, a.id), nullptr);
    ASSERT_NO_FATAL_FAILURE(TapTheHeart());
    ASSERT_TRUE(WaitUntil([&] { return game.userFavoriteLevels->count() == (i == 0 ? 1 : 0); }));
    if (i == 0) {
      ASSERT_TRUE(game.userFavoriteLevels->levelButtons()[0]->tile->titleVisible);
      likedButton = &game.userFavoriteLevels->levelButtons()[0]->gameObject();
    }
    Tap({10, 900});
  }

  // A creation of the player's own, saved from the sandbox.
  Tap(game.ui.hud->entries.at(1).control.get());  // the HUD's home button
  ASSERT_EQ(game.navigation->state(), NavigationState::Home);
  const ui::Control* create = nullptr;
  for (const auto& e : game.ui.homePanel->entries)
    if (auto button = std::dynamic_pointer_cast<ui::IconButton>(e.control); button && button->icon == "brush")
      create = button.get();
  Tap(create);
  ASSERT_EQ(game.navigation->state(), NavigationState::Sandbox);
  if (auto sandboxIntro = TopDialog(); sandboxIntro && sandboxIntro->affirmativeButton()) Tap(sandboxIntro->affirmativeButton());
  Tap(game.sandbox.panels->customizeIcon.get());
  auto presets = TopDialog();
  ASSERT_TRUE(presets && presets->itemCount() > 3);
  Tap(presets->item(3));
  Tap({270, 420});
  const ui::Control* done = nullptr;
  for (const auto& row : game.sandbox.panels->main->rows)
    for (const auto& c : row.controls)
      if (auto button = std::dynamic_pointer_cast<ui::IconButton>(c); button && button->icon == "done") done = button.get();
  Tap(done);
  auto save = TopDialog();
  ASSERT_TRUE(save && save->itemCount() > 0);
  Tap(save->item(0));
  ASSERT_EQ(game.userLevels->count(), 1);

  LevelButton* saved = game.userLevels->levelButtons()[0];
  ASSERT_EQ(&saved->gameObject(), likedButton) << "the pool handed out the liked creation's button again";
  EXPECT_EQ(saved->levelData.visibility, LevelVisibility::Private);
  EXPECT_TRUE(saved->tile->numberVisible);
  EXPECT_FALSE(saved->tile->titleVisible);
  EXPECT_FALSE(saved->tile->favoriteVisible);
  // Saving asks whether to share the creation; a tap beside the question says not now. What the
  // drawer then draws on the button: its number alone.
  ASSERT_NE(TopDialog(), nullptr);
  Tap({10, 900});
  OpenDrawer(2);
  EXPECT_EQ(TextsIn(saved->tile->rect()), std::vector<std::string>{"1"});
}

// The player's own published exhibit and another's liked creation, opened when the game runs with
// no level service: deleting and reporting say that the service is out of reach, and change nothing.
TEST_F(LevelListsTest, WithoutTheServiceDeleteAndReportSaySoAndChangeNothing) {
  ASSERT_NE(OpenFromList(game.recentLevels, a.id), nullptr);
  ASSERT_NO_FATAL_FAILURE(TapTheHeart());
  ASSERT_TRUE(WaitUntil([this] { return game.userFavoriteLevels->count() == 1; }));
  Tap({10, 900});
  Tap(game.ui.hud->entries.at(1).control.get());  // home
  const std::string mine = PublishExhibitByTouch("Mine");
  ASSERT_FALSE(mine.empty());

  StartGame("");
  const std::string unreachable = GameText("level_service_unreachable");
  ASSERT_NO_FATAL_FAILURE(PressInDrawer(game.userPublicLevels, 2, 0, mine));
  auto info = TopDialog();
  ASSERT_TRUE(info && info->itemCount() > 0);
  ASSERT_EQ(info->item(0)->text, GameText("level_info_delete"));
  Tap(info->item(0));
  Tap(TopDialog()->affirmativeButton());
  EXPECT_EQ(SnackbarText(), unreachable);
  EXPECT_NE(game.navigation->state(), NavigationState::Home);
  EXPECT_EQ(game.level->id, mine);
  ASSERT_EQ(data->userPublicLevels().levels.size(), 1u);
  EXPECT_EQ(data->userPublicLevels().levels[0].id, mine);

  game.uiRoot->HideSnackbar();
  ASSERT_NO_FATAL_FAILURE(PressInDrawer(game.userFavoriteLevels, 1, 2, a.id));
  info = TopDialog();
  ASSERT_TRUE(info && info->itemCount() > 0);
  ASSERT_EQ(info->item(0)->text, GameText("level_info_flag"));
  Tap(info->item(0));
  Tap(TopDialog()->affirmativeButton());
  EXPECT_EQ(SnackbarText(), unreachable) << "not thanks for a report that went nowhere";
  EXPECT_NE(game.navigation->state(), NavigationState::Home);
  EXPECT_EQ(game.level->id, a.id);
}

// The info button is an animated button: it shrinks away while a creation's info dialog shows and
// grows back once the dialog is gone.
TEST_F(LevelListsTest, TheInfoButtonPopsOutForTheInfoDialogAndBackAfterIt) {
  UIButton* button = game.ui.infoButtonElement;
  ASSERT_NE(button, nullptr);
  ASSERT_NE(OpenFromList(game.recentLevels, b.id), nullptr);
  EXPECT_FALSE(button->gameObject().activeSelf()) << "hidden under the intro";
  Play("0 down 0 10 900\n0.05 up 0\n");  // beside the dialog: play
  ASSERT_TRUE(RunUntil([&] { return button->gameObject().activeSelf(); }, 2.0f));
  std::vector<float> scales;
  for (int i = 0; i < 40; ++i) {
    Frame();
    scales.push_back(button->layout().scale);
  }
  EXPECT_LT(scales.front(), 0.5f) << "it grows from nothing";
  EXPECT_TRUE(std::is_sorted(scales.begin(), scales.end()));
  EXPECT_FLOAT_EQ(scales.back(), 1.0f);
  EXPECT_TRUE(game.ui.infoButton->isShownOrShowing());

  Tap(button->layout().control.get());
  auto info = TopDialog();
  ASSERT_NE(info, nullptr);
  EXPECT_NE(InfoPart(info), nullptr);
  EXPECT_FALSE(button->gameObject().activeSelf());
  EXPECT_FALSE(game.ui.infoButton->isShownOrShowing());
}

// Another player's level (a copy of built-in level 1), won by the player's own launch and finished
// with NEXT: it gets its star in the drawer, keeps it after a restart on the same data folder, and
// the end event carries the player's real progress, segment and identity.
TEST_F(LevelListsTest, APublicLevelWonWithNextKeepsItsStarAcrossARestart) {
  LevelData copy = ResourceManager::instance()->levels().levels.at(0);
  copy.id = eng::NewUuid();
  copy.visibility = LevelVisibility::Public;
  copy.title = "First orbit again";
  copy.username = "ann";
  ASSERT_EQ(nettest::OtherUpload(*direct, NewOtherPlayer(), copy), 200);
  ASSERT_NE(OpenFromList(game.recentLevels, copy.id), nullptr);
  Tap({10, 900});
  ASSERT_EQ(game.navigation->state(), NavigationState::Level);
  auto solution = eng::Resources::ReadText("Text/Solutions/level-01.txt");
  ASSERT_TRUE(solution.has_value());
  Play(*solution);
  ASSERT_TRUE(RunUntil([this] { return game.navigation->state() != NavigationState::Level; }, 20.0f));
  ASSERT_EQ(game.navigation->state(), NavigationState::LevelComplete);
  RunFor(0.6f);
  Tap(game.uiRoot->currentSnackbar()->actionButton());
  ASSERT_EQ(game.navigation->state(), NavigationState::LevelEnd);
  RunFor(1.5f);
  auto end = TopDialog();
  ASSERT_TRUE(end && end->itemCount() == 2);
  EXPECT_EQ(end->item(1)->text, "GO HOME");
  auto finished = data->finishedLevels();
  EXPECT_NE(std::find(finished.begin(), finished.end(), copy.id), finished.end());

  // What each analytics service got for the end of the level, read from the files they write.
  auto endEvent = [this](const char* file, const char* name) {
    nlohmann::json found;
    std::ifstream in(dataDir / "analytics" / file);
    for (std::string line; std::getline(in, line);)
      if (auto record = nlohmann::json::parse(line); record.value("event", "") == name) found = record;
    return found;
  };
  const std::string segment = data->userSegment().value_or("?");
  const nlohmann::json engine = endEvent("engine.jsonl", "level.end");
  ASSERT_FALSE(engine.is_null());
  EXPECT_EQ(engine["user_id"], data->userId().value_or("?"));
  EXPECT_EQ(engine["params"]["user_segment"], segment);
  EXPECT_EQ(engine["params"]["max_level_unlocked"], data->maxLevelUnlocked());
  EXPECT_EQ(engine["params"]["id"], "User_Level");
  EXPECT_EQ(engine["params"]["num_bodies_created"], 1);
  const nlohmann::json app = endEvent("app.jsonl", "level_end");
  ASSERT_FALSE(app.is_null());
  EXPECT_EQ(app["params"]["user_segment"], segment);
  EXPECT_EQ(app["params"]["max_level_unlocked"], data->maxLevelUnlocked());
  EXPECT_EQ(app["params"]["creation_type"], "Level");
  const nlohmann::json mobile = endEvent("mobile.jsonl", "level.end");
  ASSERT_FALSE(mobile.is_null());
  EXPECT_EQ(mobile["attributes"]["user_segment"], segment);
  EXPECT_EQ(mobile["metrics"]["max_level_unlocked"], static_cast<double>(data->maxLevelUnlocked()));

  Tap(end->item(1));
  ASSERT_EQ(game.navigation->state(), NavigationState::Home);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "this run" : "after a restart");
    if (run == 1) StartGame(root);
    OpenDrawer(1, 1);
    const LevelButton* button = nullptr;
    for (const LevelButton* candidate : game.recentLevels->levelButtons())
      if (candidate->levelData.id == copy.id) button = candidate;
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isFinished());
    EXPECT_TRUE(button->tile->starVisible);
  }
}

}  // namespace
