#pragma once
// The real game scene, headless, on a 540x960 portrait screen, with a built-in level loaded and the
// navigation in Level, driven by scripted pointer events.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/time_manager.h"
#include "engine/log.h"
#include "input/body_pull_ui.h"
#include "input/user_input.h"
#include "game/game_scene.h"
#include "levels/navigation_fsm.h"
#include "services/resource_manager.h"
#include "simulation/body.h"
#include "simulation/universe.h"
#include "tests/support/headless_game.h"
#include "ui/ui_root.h"

class InputTest : public HeadlessGame {
 protected:
  InputTest() : HeadlessGame("input") {}

  void SetUp() override {
    // The first frame starts the screens; a new player's tutorial opens level 1's intro there.
    ASSERT_NO_FATAL_FAILURE(Launch());
    LoadLevel(1);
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
  eng::Vec2 Screen(eng::Vec2 world) { return loop->camera().WorldToScreen(world); }
  eng::Vec2 World(eng::Vec2 screen) { return loop->camera().ScreenToWorld(screen); }

  // Runs until the body is launched; its velocity is then the launch velocity, before any physics step.
  bool RunUntilActive(Body* b, int maxFrames = 60) {
    return RunUntil([b] { return b->active(); }, maxFrames * kDt);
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
};
