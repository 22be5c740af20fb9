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
#include "engine/math.h"
#include "engine/scene.h"
#include "game/game_scene.h"
#include "game/game_ui.h"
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
