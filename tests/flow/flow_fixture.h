#pragma once
// The real game scene headless with its own data folder, launched again on the same folder when a
// test restarts the game, plus a planet put on a circular orbit round a black hole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/game_loop.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "game/game_scene.h"
#include "levels/level.h"
#include "levels/level_button.h"
#include "levels/levels.h"
#include "levels/navigation_fsm.h"
#include "services/data_manager.h"
#include "simulation/body.h"
#include "simulation/universe.h"
#include "tests/support/headless_game.h"
#include "ui/buttons.h"
#include "ui/ui_root.h"

class FlowTest : public HeadlessGame {
 protected:
  FlowTest() : HeadlessGame("flow") {}

  // Builds the scene on the data folder and runs its first frame. `before` runs on the data store
  // before the first frame (progress of an earlier run).
  void Launch(std::function<void(DataManager&)> before = {}) {
    Stop();
    if (before) {
      // Progress of an earlier run: written by a scene of its own, read by the new one from the start.
      eng::Scene earlier;
      eng::GameLoop earlierLoop(earlier, platform);
      BuildGameScene(earlier, options);
      before(*DataManager::instance());
    }
    HeadlessGame::Launch();
  }

  NavigationState nav() const { return game.navigation->state(); }
  // A control of the home screen's panel: a round button by its icon, or the PLAY button.
  const ui::Control* HomeControl(const std::string& iconOrText) const {
    for (const auto& e : game.ui.homePanel->entries) {
      if (auto b = std::dynamic_pointer_cast<ui::IconButton>(e.control); b && b->icon == iconOrText) return b.get();
      if (auto b = std::dynamic_pointer_cast<ui::Button>(e.control); b && b->text == iconOrText) return b.get();
    }
    return nullptr;
  }

  // A level opened as a player opens it: the drawer, the tab of its list (0 the built-in levels, 2
  // the player's own), a tap on its button.
  void OpenFromDrawerByTap(const Levels* list, int mainPage, size_t index) {
    OpenDrawerByTap();
    ASSERT_TRUE(game.ui.drawer->isPanelOpen()) << "the drawer did not open";
    TapTab(game.ui.tabs.get(), mainPage);
    ASSERT_EQ(game.ui.tabs->currentPage(), mainPage);
    ASSERT_LT(index, list->levelButtons().size());
    Tap(list->levelButtons()[index]->tile.get());
  }
  // A built-in level from the drawer through its intro's START into play.
  void StartFromDrawerByTap(size_t index) {
    ASSERT_NO_FATAL_FAILURE(OpenFromDrawerByTap(game.defaultLevels, 0, index));
    ASSERT_EQ(nav(), NavigationState::LevelIntro);
    ASSERT_NE(TopDialog(), nullptr);
    Tap(TopDialog()->affirmativeButton());
    ASSERT_EQ(nav(), NavigationState::Level);
  }
  // The level in play won by its stored solution, played as touches, and the snackbar's NEXT tapped.
  void WinByTouchAndTapNext(int number) {
    char name[64];
    std::snprintf(name, sizeof name, "Text/Solutions/level-%02d.txt", number);
    const auto solution = eng::Resources::ReadText(name);
    ASSERT_TRUE(solution.has_value()) << name;
    Play(*solution);
    RunUntil([this] { return nav() != NavigationState::Level; }, 60.0f);
    ASSERT_EQ(nav(), NavigationState::LevelComplete);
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
    ASSERT_EQ(nav(), NavigationState::LevelTransition);
  }
  // A new player's first run: the game opens on level 1's intro, and levels 1 to `last` are each
  // started by START, won by touch and left by NEXT and NEXT LEVEL, up to the intro of the level
  // after `last`.
  void WinAsANewPlayerThrough(int last) {
    Launch();
    ASSERT_EQ(nav(), NavigationState::LevelIntro);
    for (int number = 1; number <= last; ++number) {
      SCOPED_TRACE("level " + std::to_string(number));
      ASSERT_EQ(game.level->idx, number - 1);
      RunFor(0.7f);
      AnswerIntroByTap();
      ASSERT_EQ(nav(), NavigationState::Level);
      ASSERT_NO_FATAL_FAILURE(WinByTouchAndTapNext(number));
      ASSERT_NO_FATAL_FAILURE(TapNextLevelOnTheEndDialog());
      ASSERT_TRUE(RunUntil([this] { return nav() == NavigationState::LevelIntro; }, 5.0f)) << "no intro after the transition";
    }
    ASSERT_EQ(DataManager::instance()->maxLevelUnlocked(), last);
  }

  // A returning player: levels 1 to `won` won by touch in a first run, then the game started again
  // on the same data, at home.
  void LaunchAsAPlayerWhoWon(int won) {
    ASSERT_NO_FATAL_FAILURE(WinAsANewPlayerThrough(won));
    Launch();
    ASSERT_EQ(nav(), NavigationState::Home);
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
};
