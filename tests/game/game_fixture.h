#pragma once
// The real game scene on the headless platform, with its own data folder, driven frame by frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/game_loop.h"
#include "engine/headless/headless_platform.h"
#include "levels/game_scene.h"

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dataDir = std::filesystem::temp_directory_path() /
              ("tessaly-game-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    loop = std::make_unique<eng::GameLoop>(scene, platform);
    GameSceneOptions options;
    options.dataDir = dataDir.string();
    game = BuildGameScene(scene, options);
    Frame();
  }
  void TearDown() override {
    loop.reset();
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
  }
  void Frame() { loop->Frame(1.0f / 60.0f); }
  void RunFor(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60.0f + 0.5f); ++i) Frame();
  }

  std::filesystem::path dataDir;
  eng::HeadlessPlatform platform{540, 960};
  eng::Scene scene;
  std::unique_ptr<eng::GameLoop> loop;
  GameScene game;
};
