#pragma once
// The real game scene headless with its own data folder, launched again on the same folder when a
// test restarts the game, plus a planet put on a circular orbit round a black hole.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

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
