#pragma once
#include <sstream>
// The real game scene headless with its own data folder, plus taps through the scripted input, the
// UI's open dialogs, and a planet put on a circular orbit round a black hole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/game_loop.h"
#include "engine/headless/headless_platform.h"
#include "engine/log.h"
#include "levels/game_scene.h"
#include "levels/level.h"
#include "levels/levels.h"
#include "levels/navigation_fsm.h"
#include "services/data_manager.h"
#include "simulation/body.h"
#include "simulation/universe.h"
#include "ui/ui_root.h"

class FlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dataDir = std::filesystem::temp_directory_path() /
              ("tessaly-flow-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
  }
  void TearDown() override {
    Stop();
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
  }

  // Builds the scene on the data folder and runs its first frame. `before` runs on the data store
  // before the first frame (progress of an earlier run).
  void Launch(std::function<void(DataManager&)> before = {}) {
    Stop();
    if (before) {
      // Progress of an earlier run: written by a scene of its own, read by the new one from the start.
      eng::Scene earlier;
      eng::GameLoop earlierLoop(earlier, platform);
      GameSceneOptions o;
      o.dataDir = dataDir.string();
      BuildGameScene(earlier, o);
      before(*DataManager::instance());
    }
    scene = std::make_unique<eng::Scene>();
    loop = std::make_unique<eng::GameLoop>(*scene, platform);
    GameSceneOptions options;
    options.dataDir = dataDir.string();
    game = BuildGameScene(*scene, options);
    clock = 0.0;
    Frame();
  }
  void Stop() {
    loop.reset();
    scene.reset();
  }
  bool Frame() {
    clock += 1.0 / 60.0;
    return loop->Frame(1.0f / 60.0f);
  }
  void RunFor(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60.0f + 0.5f); ++i) Frame();
  }
  // A finger tap at a screen point, through the same path as real touches; the script's clock is
  // the loop's, counted from its start.
  void Tap(eng::Vec2 p) {
    const double t = clock + 0.01;
    ASSERT_TRUE(loop->LoadScriptText(eng::Format("{0} down 0 {1} {2}\n{3} up 0\n", t, p.x, p.y, t + 0.05)));
    // Dialog buttons call back once the dialog's 0.5 s hide animation is over.
    RunFor(0.7f);
  }
  // A touch script (as the solver writes them) played from now on: its times count from this frame.
  void PlayScript(const std::string& script) {
    std::string shifted;
    std::istringstream in(script);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      size_t sp = line.find(' ');
      shifted += eng::Format("{0}{1}\n", clock + 0.01 + std::stod(line.substr(0, sp)), line.substr(sp));
    }
    ASSERT_TRUE(loop->LoadScriptText(shifted)) << shifted;
  }
  void TapControl(const ui::Control* c) {
    ASSERT_NE(c, nullptr);
    Tap(c->rect().center());
  }

  NavigationState nav() const { return game.navigation->state(); }
  // The topmost open, shown dialog.
  std::shared_ptr<ui::Dialog> TopDialog() const {
    std::shared_ptr<ui::Dialog> top;
    for (const auto& v : game.uiRoot->views())
      if (auto d = std::dynamic_pointer_cast<ui::Dialog>(v); d && d->isShownOrShowing()) top = d;
    return top;
  }

  // A planet on a circular orbit at radius r round a black hole of mass M at the origin.
  Body* PlaceOrbitingPlanet(float M, float r) {
    const float s = r * r + Universe::kSoftening;
    const float v = std::sqrt(M * r * r / (s * std::sqrt(s)));
    BodyData d;
    d.type = BodyType::Planet;
    d.position = {r, 0};
    d.velocity = {0, v};
    d.dynamic = true;
    d.mass = 1.0f;
    d.radius = 0.12f;
    d.color = {0.2f, 0.6f, 0.3f, 1};
    Body* b = Body::Create(game.universe);
    b->Deserialize(d);
    b->setActive(true);
    return b;
  }

  std::filesystem::path dataDir;
  eng::HeadlessPlatform platform{540, 960};
  std::unique_ptr<eng::Scene> scene;
  std::unique_ptr<eng::GameLoop> loop;
  GameScene game;
  double clock = 0.0;
};
