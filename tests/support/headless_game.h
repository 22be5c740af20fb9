#pragma once
// The real game scene on the headless platform (540x960 portrait), driven frame by frame for tests:
// a temporary folder of the test's own (the game's data in its "game" folder), frames of 1/60 s on a
// clock that counts as the loop's does, and touches fed through the loop's script, the path real
// touches take.
//
// A fresh scene's first frame starts the first-level tutorial: it eases the bodies' clock down and
// opens level 1's intro, whose scrim takes every touch. Fixtures that begin anywhere else leave it
// after that frame (close or hide the views, set the time scale back).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "engine/game_loop.h"
#include "engine/headless/headless_platform.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/math.h"
#include "engine/scene.h"
#include "game/game_scene.h"
#include "game/game_ui.h"
#include "levels/level.h"
#include "levels/level_hud.h"
#include "levels/navigation_fsm.h"
#include "services/data_manager.h"
#include "services/scene_http.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "ui/buttons.h"
#include "ui/control.h"
#include "ui/dialog.h"
#include "ui/overlay.h"
#include "ui/tab_view.h"
#include "ui/ui_root.h"

class HeadlessGame : public ::testing::Test {
 protected:
  static constexpr float kDt = eng::kFrameSeconds;
  // Script times count from just after the current frame, so that a line at 0 is fed by the next one.
  static constexpr double kScriptLead = 1e-4;
  // Dialog buttons call back once the dialog's 0.5 s hide animation is over.
  static constexpr float kTapSettle = 0.7f;

  explicit HeadlessGame(const std::string& tag = "game") : dir(MakeTempDir(tag)), dataDir(dir / "game") {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::create_directories(dataDir, ec);
    options.dataDir = dataDir.string();
  }
  // The scene goes in TearDown, while the fixture's own members that it may still call are alive.
  void TearDown() override { Stop(); }
  ~HeadlessGame() override {
    Stop();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }

  // A new scene with the game built on `options` (the earlier scene, if any, is gone first); no frame
  // has run yet.
  void Build() {
    Stop();
    ASSERT_FALSE(dir.empty()) << "no temporary folder";
    scene = std::make_unique<eng::Scene>();
    scene->MakeCurrent();
    if (http) SceneHttpClient(*scene).setSettings(*http);
    loop = std::make_unique<eng::GameLoop>(*scene, platform);
    game = BuildGameScene(*scene, options);
    now = 0.0;
  }
  // Build(), then the first frame, which starts the screens.
  void Launch() {
    Build();
    if (loop) Frame();
  }
  void Stop() {
    loop.reset();
    scene.reset();
  }
  // Launch() on a data folder that an earlier run of the game left as `earlier` makes it (the
  // player's progress, say): that run's scene comes and goes first, on the same folder.
  void LaunchAfter(const std::function<void(DataManager&)>& earlier) {
    Stop();
    {
      eng::Scene before;
      eng::GameLoop beforeLoop(before, platform);
      BuildGameScene(before, options);
      earlier(*DataManager::instance());
    }
    Launch();
  }

  bool Frame() {
    const bool running = loop->Frame(kDt);
    now += kDt;
    return running;
  }
  static int FramesIn(float seconds) { return static_cast<int>(seconds / kDt + 0.5f); }
  void RunFor(float seconds) {
    for (int i = 0, n = FramesIn(seconds); i < n; ++i) Frame();
  }
  // Frames until `done` holds, for at most `maxSeconds` of game time; returns whether it held.
  bool RunUntil(const std::function<bool()>& done, float maxSeconds) {
    for (int i = 0, n = FramesIn(maxSeconds); i < n && !done(); ++i) Frame();
    return done();
  }
  // Frames until `done` holds, by the wall clock: for answers from a peer outside the loop.
  bool WaitUntil(const std::function<bool()>& done) {
    return ::RunUntil([this] { Frame(); }, done);
  }

  // A touch script (one event a line, as the solver writes them) fed from the next frame on: its
  // times count from now. Blank lines and '#' comments are left out.
  void Play(const std::string& script) {
    std::string shifted;
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);) {
      const size_t start = line.find_first_not_of(" \t\r");
      if (start == std::string::npos || line[start] == '#') continue;
      const size_t sp = line.find(' ', start);
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%.5f", now + kScriptLead + std::stod(line.substr(start, sp - start)));
      shifted += stamp + (sp == std::string::npos ? std::string() : line.substr(sp)) + "\n";
    }
    ASSERT_TRUE(loop->LoadScriptText(shifted)) << shifted;
  }
  // Runs until the script has been fed completely, then `extra` seconds more.
  void RunScript(float extra = 0.0f) {
    while (loop->script() && !loop->script()->finished()) Frame();
    RunFor(extra);
  }
  // A finger down and up at a screen point, then time for what the tap started.
  void Tap(eng::Vec2 p) {
    char script[96];
    std::snprintf(script, sizeof script, "0 down 0 %.3f %.3f\n0.05 up 0\n", p.x, p.y);
    Play(script);
    RunScript(kTapSettle);
  }
  void Tap(const ui::Control* c) {
    ASSERT_NE(c, nullptr);
    Tap(c->rect().center());
  }
  // A finger down at `from`, pulled to `to` in three moves, lifted: a slingshot launch.
  void Fling(eng::Vec2 from, eng::Vec2 to, float hold = 0.1f) {
    std::string s = eng::Format("0 down 0 {0} {1}\n", from.x, from.y);
    for (int i = 1; i <= 3; ++i) {
      const eng::Vec2 p = from + (to - from) * (static_cast<float>(i) / 3.0f);
      s += eng::Format("{0} move 0 {1} {2}\n", 0.1f * i, p.x, p.y);
    }
    s += eng::Format("{0} up 0\n", 0.3f + hold);
    Play(s);
    // The release's short snap back, then the planet flies.
    RunScript(0.2f);
  }

  // A tap into a text field, then typing as the keyboard would.
  void Type(const ui::Control* field, const std::string& text) {
    Tap(field);
    Play("0 text \"" + text + "\"");
    RunScript();
  }

  // The topmost open view of type V that is shown or showing.
  template <typename V>
  std::shared_ptr<V> Top() const {
    const auto& views = game.uiRoot->views();
    for (auto it = views.rbegin(); it != views.rend(); ++it)
      if (auto v = std::dynamic_pointer_cast<V>(*it); v && v->isShownOrShowing()) return v;
    return nullptr;
  }
  std::shared_ptr<ui::Dialog> TopDialog() const { return Top<ui::Dialog>(); }
  // The drawer opened as a player opens it: the home screen's list button, or the level's menu.
  void OpenDrawerByTap() {
    const ui::Control* home = HomeButton("view_module");
    const bool atHome = home != nullptr && game.ui.homePanel->isShownOrShowing();
    Tap(atHome ? home : HudButton("menu"));
    RunFor(0.4f);
  }
  // A level's intro answered as a player answers it: START on a built-in level's, a tap beside a
  // creation's info (which plays it).
  void AnswerIntroByTap() {
    auto intro = TopDialog();
    if (!intro) return;
    if (intro->affirmativeButton()) Tap(intro->affirmativeButton());
    else Tap(eng::Vec2{10.0f, static_cast<float>(platform.windowHeight()) - 60.0f});
  }
  // Home from a level or its intro (a new player's first start opens level 1's): the intro
  // answered, then the level screen's home button.
  void GoHomeByTap() {
    AnswerIntroByTap();
    Tap(HudButton("home"));
    RunFor(0.6f);
  }
  // The drawer closed by a tap beside its panel.
  void CloseDrawerByTap() {
    if (!game.ui.drawer->isPanelOpen()) return;
    const eng::Rect panel = game.ui.drawer->panel();
    Tap(eng::Vec2{std::min(panel.right() + 20.0f, static_cast<float>(platform.windowWidth()) - 4.0f),
                  static_cast<float>(platform.windowHeight()) * 0.5f});
    RunFor(0.4f);
  }
  // A tap on tab `index` of a row of tabs as it was last laid out (tabs share the row's width).
  void TapTab(const ui::TabView* tabs, int index) {
    ASSERT_NE(tabs, nullptr);
    const eng::Rect r = tabs->rect();
    const float w = r.width / static_cast<float>(std::max(1, tabs->pageCount()));
    Tap(eng::Vec2{r.x + w * (static_cast<float>(index) + 0.5f), r.y + 12.0f});
  }
  // A control of the home screen's panel: a round button by its icon, or the PLAY button.
  const ui::Control* HomeControl(const std::string& iconOrText) const {
    for (const auto& e : game.ui.homePanel->entries) {
      if (auto b = std::dynamic_pointer_cast<ui::IconButton>(e.control); b && b->icon == iconOrText) return b.get();
      if (auto b = std::dynamic_pointer_cast<ui::Button>(e.control); b && b->text == iconOrText) return b.get();
    }
    return nullptr;
  }

  // A player's progress, made by playing.
  // A stored solution (its text) as touches, after a tap on the HUD's restart: the solution was found
  // for the level's start, and moons that moved while the intro was read go back there. Its touches
  // count from the restart's lift, which is fed in the frame the level starts again, as the solver's
  // session counts them from the level's start; the session feeds a line at t in the frame that t
  // falls in, so each line here goes a hair early, that the tap's own lead into its frame does not
  // push a line that falls on a frame's time into the next one.
  void PlayFromRestart(const std::string& solution) {
    constexpr double kLift = 0.05, kEarly = 2e-4;
    ASSERT_TRUE(game.levelHud && game.levelHud->restartButton);
    const ui::Control* restart = game.levelHud->restartButton.get();
    std::string script = "0 down 0 " + std::to_string(restart->rect().center().x) + " " +
                         std::to_string(restart->rect().center().y) + "\n" + std::to_string(kLift) + " up 0\n";
    std::istringstream in(solution);
    for (std::string line; std::getline(in, line);) {
      const size_t start = line.find_first_not_of(" \t\r");
      if (start == std::string::npos || line[start] == '#') continue;
      const size_t sp = line.find(' ', start);
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%.5f", kLift - kEarly + std::stod(line.substr(start, sp - start)));
      script += stamp + (sp == std::string::npos ? std::string() : line.substr(sp)) + "\n";
    }
    Play(script);
  }
  // The stored solution of built-in level `number`, played so.
  void PlayStoredSolutionFromRestart(int number) {
    char name[64];
    std::snprintf(name, sizeof name, "Text/Solutions/level-%02d.txt", number);
    const auto solution = eng::Resources::ReadText(name);
    ASSERT_TRUE(solution.has_value()) << name;
    PlayFromRestart(*solution);
  }
  // The level in play won by its stored solution and the snackbar's NEXT tapped.
  void WinByTouchAndTapNext(int number) {
    ASSERT_NO_FATAL_FAILURE(PlayStoredSolutionFromRestart(number));
    RunUntil([this] { return game.navigation->state() != NavigationState::Level; }, 60.0f);
    ASSERT_EQ(game.navigation->state(), NavigationState::LevelComplete);
    RunFor(0.6f);
    auto snackbar = game.uiRoot->currentSnackbar();
    ASSERT_TRUE(snackbar && snackbar->actionButton());
    Tap(snackbar->actionButton());
  }
  // The end dialog's NEXT LEVEL, once the dialog is shown after the snackbar's NEXT.
  void TapNextLevelOnTheEndDialog() {
    ASSERT_TRUE(RunUntil([this] { return game.level->endLevelDialog && game.level->endLevelDialog->phase() == ui::View::Phase::Shown; }, 3.0f))
        << "no end dialog";
    auto end = game.level->endLevelDialog;
    ASSERT_EQ(end->itemCount(), 2);
    Tap(end->item(1));
    ASSERT_EQ(game.navigation->state(), NavigationState::LevelTransition);
  }
  // After NEXT LEVEL, up to the next level's intro: a prompt on the way (the rating's, once) is
  // answered the short way, "not now" where it has one.
  void GoOnToTheNextIntro() {
    using S = NavigationState;
    for (int prompts = 0; game.navigation->state() != S::LevelIntro; ++prompts) {
      ASSERT_LT(prompts, 4) << "prompt after prompt on the way to the next level";
      auto prompted = [this] { return TopDialog() && TopDialog()->phase() == ui::View::Phase::Shown; };
      ASSERT_TRUE(RunUntil([&] { return game.navigation->state() == S::LevelIntro || prompted(); }, 5.0f))
          << "neither the next intro nor a prompt after the transition";
      if (game.navigation->state() == S::LevelIntro) break;
      auto prompt = TopDialog();
      Tap(prompt->dismissiveButton() ? prompt->dismissiveButton() : prompt->affirmativeButton());
    }
  }
  // A new player's first run: the game opens on level 1's intro, and levels 1 to `last` are each
  // started by START, won by touch and left by NEXT and NEXT LEVEL, up to the intro of the level
  // after `last`.
  void WinAsANewPlayerThrough(int last) {
    Launch();
    ASSERT_EQ(game.navigation->state(), NavigationState::LevelIntro);
    for (int number = 1; number <= last; ++number) {
      SCOPED_TRACE("level " + std::to_string(number));
      ASSERT_EQ(game.level->idx, number - 1);
      RunFor(0.7f);
      AnswerIntroByTap();
      ASSERT_EQ(game.navigation->state(), NavigationState::Level);
      ASSERT_NO_FATAL_FAILURE(WinByTouchAndTapNext(number));
      ASSERT_NO_FATAL_FAILURE(TapNextLevelOnTheEndDialog());
      ASSERT_NO_FATAL_FAILURE(GoOnToTheNextIntro());
    }
    ASSERT_EQ(DataManager::instance()->maxLevelUnlocked(), last);
  }
  // A returning player: levels 1 to `won` won by touch in a first run, then the game started again
  // on the same data, at home.
  void LaunchAsAPlayerWhoWon(int won) {
    ASSERT_NO_FATAL_FAILURE(WinAsANewPlayerThrough(won));
    Launch();
    ASSERT_EQ(game.navigation->state(), NavigationState::Home);
  }
  // The home screen's button with this icon ("brush" opens the sandbox), or null.
  const ui::Control* HomeButton(const std::string& icon) const { return IconIn(game.ui.homePanel.get(), icon); }
  // The level screen's button with this icon ("menu" opens the drawer), or null.
  const ui::Control* HudButton(const std::string& icon) const { return IconIn(game.ui.hud.get(), icon); }
  static const ui::Control* IconIn(const ui::Overlay* overlay, const std::string& icon) {
    if (overlay == nullptr) return nullptr;
    for (const auto& e : overlay->entries)
      if (auto b = std::dynamic_pointer_cast<ui::IconButton>(e.control); b && b->icon == icon) return b.get();
    return nullptr;
  }

  std::filesystem::path dir;
  std::filesystem::path dataDir;
  // Set before Build(): the game's settings, its data folder already this test's, and the scene's
  // HTTP client settings when they differ from the defaults.
  GameSceneOptions options;
  std::optional<eng::HttpSettings> http;

  eng::HeadlessPlatform platform{540, 960};
  std::unique_ptr<eng::Scene> scene;
  std::unique_ptr<eng::GameLoop> loop;
  GameScene game;
  // Seconds of game time since Build(), as the loop counts them.
  double now = 0.0;
};
