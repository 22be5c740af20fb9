#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/time_manager.h"
#include "flow_fixture.h"
#include "levels/tutorial_fsm.h"
#include "reporting/rating_manager.h"
#include "reporting/screenshot_manager.h"
#include "services/resource_manager.h"
#include "services/settings_manager.h"
#include "ui/switch.h"

using Nav = NavigationState;

TEST_F(FlowTest, MuteIsStoredAsAudioMutedAndWrittenOnceAtAStartWhenStoredTrue) {
  ASSERT_NO_FATAL_FAILURE(LaunchAsAPlayerWhoWon(1));
  SettingsManager* s = game.settings;
  EXPECT_FALSE(s->muted());
  EXPECT_FALSE(platform.audio().muted());
  // The sound switch of the settings opened from home, as the player reaches it.
  auto soundSwitch = [this]() -> std::shared_ptr<ui::Switch> {
    RunFor(0.6f);
    Tap(HomeControl("settings"));
    RunFor(0.6f);
    auto d = TopDialog();
    if (!d || d->title != "Preferences") return nullptr;
    return std::dynamic_pointer_cast<ui::Switch>(d->content().at(0));
  };
  eng::LogCapture log;
  auto sw = soundSwitch();
  ASSERT_NE(sw, nullptr);
  EXPECT_TRUE(sw->value()) << "the switch is on while sound is on";
  Tap(sw.get());
  EXPECT_TRUE(s->muted());
  EXPECT_TRUE(platform.audio().muted());
  EXPECT_TRUE(DataManager::instance()->audioMuted());
  EXPECT_EQ(log.Count("settings.muted_changed"), 1);
  s->setMuted(true);  // the same value: muted again, nothing written or logged
  EXPECT_EQ(log.Count("settings.muted_changed"), 1);
  EXPECT_TRUE(platform.audio().muted());

  platform.audio().SetMuted(false);
  log.Clear();
  Launch();
  EXPECT_TRUE(game.settings->muted());
  EXPECT_TRUE(platform.audio().muted());
  EXPECT_EQ(log.Count("settings.muted_changed (value=True"), 1);

  // After the start the switch shows sound off; flipping it unmutes.
  sw = soundSwitch();
  ASSERT_NE(sw, nullptr);
  EXPECT_FALSE(sw->value());
  Tap(sw.get());
  EXPECT_FALSE(game.settings->muted());
  EXPECT_FALSE(DataManager::instance()->audioMuted());
}

TEST_F(FlowTest, KillSwitchShowsItsBlockingDialogWhenTheConstantIsOn) {
  ASSERT_NO_FATAL_FAILURE(LaunchAsAPlayerWhoWon(1));
  EXPECT_EQ(game.gameManager->killSwitchDialogsShown(), 0);
  ResourceManager* rm = ResourceManager::instance();
  rm->OnUpdatedConstants.Invoke();  // constants refreshed with the switch off
  EXPECT_EQ(game.gameManager->killSwitchDialogsShown(), 0);
  std::string error;
  ASSERT_TRUE(rm->ApplyConstants(R"({"kill_switch_on": true, "kill_switch_url_android": "https://example.org/get"})", &error))
      << error;
  rm->OnUpdatedConstants.Invoke();
  EXPECT_EQ(game.gameManager->killSwitchDialogsShown(), 1);
  RunFor(0.6f);
  auto d = TopDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->modal);
  EXPECT_EQ(d->title, rm->strings().text("kill_switch_title"));
  // A tap beside it does not close it; its button opens the link and the dialog stays.
  Tap({5, 5});
  EXPECT_EQ(TopDialog(), d);
  auto button = std::dynamic_pointer_cast<ui::Button>(d->content().at(0));
  ASSERT_NE(button, nullptr);
  Tap(button.get());
  ASSERT_FALSE(platform.openedUrls().empty());
  EXPECT_EQ(platform.openedUrls().back(), "https://example.org/get");
  EXPECT_EQ(TopDialog(), d);
  // A dialog of the game opened later still goes underneath it.
  game.uiRoot->ShowAlert("later", "OK", {});
  Frame();
  EXPECT_EQ(TopDialog(), d);
}

TEST_F(FlowTest, CameraPictureLeavesTheUIOutAndSharingWritesScreenshotPng) {
  // A rasteriser that paints each frame by what was drawn: red when any UI rectangle is in it.
  platform.setRasterizer([](const eng::DrawList& list, const eng::Camera2D&, const std::map<eng::ImageId, eng::Image>&,
                            eng::Image& out) {
    bool ui = false;
    for (const auto& r : list.rects()) ui = ui || r.layer >= eng::DrawLayer::UI;
    out.Resize(54, 96, ui ? eng::Color{1, 0, 0, 1} : eng::Color{0, 0, 1, 1});
    return true;
  });
  ASSERT_NO_FATAL_FAILURE(LaunchAsAPlayerWhoWon(1));
  // The camera button tapped, watched from the finger's lift on.
  const ui::Control* camera = HudButton("camera_alt");
  ASSERT_NE(camera, nullptr);
  Play(eng::Format("0 down 0 {0} {1}\n0.05 up 0\n", camera->rect().center().x, camera->rect().center().y));
  RunScript();
  auto d = game.screenshots->lastCameraDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->isShownOrShowing());
  RunFor(0.2f);
  EXPECT_FALSE(d->isShownOrShowing()) << "shown only half a second after the capture";
  RunFor(0.6f);
  EXPECT_TRUE(d->isShownOrShowing());
  EXPECT_TRUE(game.uiRoot->enabled());
  ScreenshotDialog* picture = FindScreenshotDialog(*d);
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(picture->texture(), nullptr);
  ASSERT_FALSE(picture->texture()->empty());
  EXPECT_EQ(picture->texture()->At(1, 1), (eng::Color{0, 0, 1, 1}));

  const auto file = dataDir / "screenshot.png";
  std::shared_ptr<ui::Button> share;
  for (const auto& c : d->content())
    if (auto b = std::dynamic_pointer_cast<ui::Button>(c)) share = b;
  ASSERT_NE(share, nullptr);
  Tap(share.get());
  ASSERT_TRUE(std::filesystem::exists(file));
  ASSERT_FALSE(platform.sharedFiles().empty());
  EXPECT_EQ(std::filesystem::path(platform.sharedFiles().back()), file);
  EXPECT_NE(platform.GetClipboardText().find(ResourceManager::instance()->strings().text("share_text")), std::string::npos);
}

TEST(ScreenshotSizing, PictureHeightFollowsTheScreenInInches) {
  struct Case {
    float height, dpi, expected;
  } cases[] = {{1920, 480, 350}, {1920, 320, 350}, {800, 320, 150}, {600, 320, 100}, {960, 0, 350}, {300, 0, 150}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(ScreenshotDialog::PreferredHeight(c.height, c.dpi), c.expected) << c.height << " px at " << c.dpi;
}

// A new player is asked for a rating once, on the way to the level after the one the constants
// name, and each of the prompt's buttons goes on to the next; after a restart the prompt stays away.
TEST_F(FlowTest, RatingPromptIsDueOnceAndBothButtonsGoOn) {
  eng::LogCapture log;
  const auto constants = eng::Resources::ReadText("Text/Constants.json");
  ASSERT_TRUE(constants.has_value());
  const int after = nlohmann::json::parse(*constants).at("rating_show_after_level").get<int>();
  ASSERT_GE(after, 1);
  ASSERT_NO_FATAL_FAILURE(WinAsANewPlayerThrough(after - 1));
  ASSERT_EQ(ResourceManager::instance()->constants().rating_show_after_level, after);
  EXPECT_FALSE(log.Contains("Logged screen: rating.intro")) << "asked before level " << after << " was won";
  EXPECT_FALSE(DataManager::instance()->ratingRequestSeen());

  RunFor(0.7f);
  AnswerIntroByTap();
  ASSERT_NO_FATAL_FAILURE(WinByTouchAndTapNext(after));
  ASSERT_NO_FATAL_FAILURE(TapNextLevelOnTheEndDialog());
  std::shared_ptr<ui::Dialog> seen[2];
  for (auto& prompt : seen) {
    ASSERT_TRUE(RunUntil([this] { return TopDialog() && TopDialog()->phase() == ui::View::Phase::Shown; }, 5.0f));
    prompt = TopDialog();
    ASSERT_NE(prompt->affirmativeButton(), nullptr);
    EXPECT_EQ(nav(), NavigationState::LevelTransition);
    Tap(prompt->affirmativeButton());
  }
  EXPECT_NE(seen[0], seen[1]) << "the request follows the intro";
  EXPECT_TRUE(log.Contains("Logged screen: rating.intro"));
  EXPECT_TRUE(log.Contains("Logged screen: rating.request"));
  ASSERT_FALSE(platform.openedUrls().empty());
  EXPECT_EQ(platform.openedUrls().back(), ResourceManager::instance()->constants().rating_url_android);
  ASSERT_TRUE(RunUntil([this] { return nav() == NavigationState::LevelIntro; }, 5.0f)) << "the rating did not go on";
  EXPECT_EQ(game.level->idx, after);
  EXPECT_EQ(log.Count("Logged screen: rating.intro"), 1);

  // Another run on the same data: the next level won goes straight on to the one after it.
  Launch();
  ASSERT_EQ(nav(), NavigationState::Home);
  RunFor(0.6f);
  Tap(HomeControl("Play"));
  ASSERT_EQ(nav(), NavigationState::LevelIntro);
  ASSERT_EQ(game.level->idx, after);
  RunFor(0.7f);
  AnswerIntroByTap();
  ASSERT_NO_FATAL_FAILURE(WinByTouchAndTapNext(after + 1));
  ASSERT_NO_FATAL_FAILURE(TapNextLevelOnTheEndDialog());
  EXPECT_TRUE(RunUntil([this] { return nav() == NavigationState::LevelIntro; }, 5.0f)) << "held up after the transition";
  EXPECT_EQ(game.level->idx, after + 1);
  EXPECT_EQ(log.Count("Logged screen: rating.intro"), 1) << "asked again";
}

TEST_F(FlowTest, FirstLevelHintHidesOnLaunchAndReturnsWhenThePlanetIsLost) {
  // A returning player: the tutorial runs each time level 1 is played, and level 2 is open.
  ASSERT_NO_FATAL_FAILURE(LaunchAsAPlayerWhoWon(1));
  ASSERT_NO_FATAL_FAILURE(StartFromDrawerByTap(0));
  ASSERT_EQ(game.firstLevelTutorial->state(), FirstLevelTutorialState::FirstLaunch);
  ASSERT_TRUE(game.firstLevelTutorial->dragLine.has_value());
  EXPECT_TRUE(game.firstLevelTutorial->firstLaunchTutorial->activeSelf());
  const float offset = game.firstLevelTutorial->dragLine->style.textureOffset;
  Frame();
  EXPECT_LT(game.firstLevelTutorial->dragLine->style.textureOffset, offset) << "the line's texture scrolls";
  // Pulled straight away from the hole: the planet flies into it.
  ASSERT_TRUE(RunUntil([] { return TimeManager::instance()->timeScale() == 1.0f; }, 3.0f));
  const auto screen = [this](eng::Vec2 w) { return loop->camera().WorldToScreen(w); };
  Fling(screen({0, -2.5f}), screen({0, -3.7f}));
  EXPECT_EQ(game.firstLevelTutorial->state(), FirstLevelTutorialState::FirstLaunched);
  EXPECT_FALSE(game.firstLevelTutorial->dragLine.has_value());
  EXPECT_FALSE(game.firstLevelTutorial->firstLaunchTutorial->activeSelf());
  EXPECT_TRUE(RunUntil([this] { return game.firstLevelTutorial->state() == FirstLevelTutorialState::FirstLaunch; }, 5.0f))
      << "the hint returns once the planet is lost";
  for (const Body* b : game.universe->bodies()) EXPECT_FALSE(b->type() == BodyType::Planet && b->active() && !b->vanishing());

  // Level 2 never shows the hint.
  ASSERT_NO_FATAL_FAILURE(StartFromDrawerByTap(1));
  RunFor(0.1f);
  EXPECT_EQ(game.tutorial->state(), TutorialState::Dormant);
  EXPECT_EQ(game.firstLevelTutorial->state(), FirstLevelTutorialState::Dormant);
}
