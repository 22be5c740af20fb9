#pragma once
// The real game scene, headless, on a 540x960 portrait screen, with a built-in level loaded and the
// navigation in Level, driven by scripted pointer events.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/game_loop.h"
#include "engine/headless/headless_platform.h"
#include "engine/log.h"
#include "input/body_pull_ui.h"
#include "input/user_input.h"
#include "levels/game_scene.h"
#include "core/time_manager.h"
#include "levels/navigation_fsm.h"
#include "ui/ui_root.h"
#include "services/resource_manager.h"
#include "simulation/body.h"
#include "simulation/universe.h"

class InputTest : public ::testing::Test {
 protected:
  static constexpr float kDt = 1.0f / 60.0f;

  void SetUp() override {
    char pattern[] = "/tmp/tessaly-input-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dataDir = pattern;
    GameSceneOptions options;
    options.dataDir = dataDir;
    game = BuildGameScene(scene, options);
    // The first frame starts the screens; a new player's tutorial opens level 1's intro there.
    Frame();
    LoadLevel(1);
  }

  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
  }

  // As a level does when play starts: its universe and template, earlier planets cleared, Level.
  void LoadLevel(int number) {
    ResourceManager* resources = ResourceManager::instance();
    ASSERT_NE(resources, nullptr);
    const LevelData& level = resources->levels().levels.at(static_cast<size_t>(number - 1));
    game.universe->Deserialize(level.universe);
    game.templateBody->Deserialize(level.bodyTemplate);
    game.universe->ClearPlanets();
    game.navigation->setState(NavigationState::Level);
    // The intro eased the bodies' clock down; play runs at normal speed.
    TimeManager::instance()->setTimeScale(1.0f);
    TimeManager::instance()->paused = false;
    // These tests are about touches on the universe: no dialog of the level flow covers it.
    if (game.uiRoot) {
      auto open = game.uiRoot->views();
      for (auto& view : open) game.uiRoot->Close(view.get());
    }
    Frame();
  }

  // Screen pixels of a world point, through the scene's camera.
  eng::Vec2 Screen(eng::Vec2 world) { return loop.camera().WorldToScreen(world); }
  eng::Vec2 World(eng::Vec2 screen) { return loop.camera().ScreenToWorld(screen); }

  // Script lines are timed from the moment they are given: "0.00 down 0 270 480" starts now.
  void Play(const std::string& script) {
    std::string shifted;
    size_t start = 0;
    while (start < script.size()) {
      size_t end = script.find('\n', start);
      if (end == std::string::npos) end = script.size();
      std::string line = script.substr(start, end - start);
      start = end + 1;
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      size_t sp = line.find(' ');
      double t = std::stod(line.substr(0, sp));
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%.5f ", t + now + 1e-4);
      shifted += stamp + line.substr(sp + 1) + "\n";
    }
    ASSERT_TRUE(loop.LoadScriptText(shifted)) << shifted;
    scriptStart = now;
  }

  void Frame() {
    loop.Frame(kDt);
    now += kDt;
  }
  void RunFor(float seconds) {
    int frames = static_cast<int>(seconds / kDt + 0.5f);
    for (int i = 0; i < frames; ++i) Frame();
  }
  // Runs until the script has been fed completely, then `extra` seconds more.
  void RunScript(float extra = 0.0f) {
    while (loop.script() && !loop.script()->finished()) Frame();
    RunFor(extra);
  }

  // Runs until the body is launched; its velocity is then the launch velocity, before any physics step.
  bool RunUntilActive(Body* b, int maxFrames = 60) {
    for (int i = 0; i < maxFrames && !b->active(); ++i) Frame();
    return b->active();
  }

  std::vector<Body*> Planets() const {
    std::vector<Body*> out;
    for (Body* b : game.universe->bodies())
      if (b->type() == BodyType::Planet && !b->vanishing()) out.push_back(b);
    return out;
  }

  static std::string Px(eng::Vec2 p) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f %.3f", p.x, p.y);
    return text;
  }

  std::string dataDir;
  eng::HeadlessPlatform platform{540, 960};
  eng::Scene scene;
  eng::GameLoop loop{scene, platform};
  GameScene game;
  double now = 0.0;
  double scriptStart = 0.0;
};
