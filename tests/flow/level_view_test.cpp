// Every built-in level opened by a player, on phones held either way and on a tablet, shows its
// whole boundary and all its bodies, clear of the screen's edges and of the in-game buttons; a
// level that the usual view already shows whole keeps that view; and the stored solutions win
// their levels in the whole game.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "flow_fixture.h"
#include "levels/level_button.h"
#include "levels/level_hud.h"
#include "services/resource_manager.h"

using Nav = NavigationState;

namespace {

struct Circle {
  eng::Vec2 center;  // screen pixels
  float radius;
  std::string what;
};

struct ScreenSize {
  int width;
  int height;
};

// Distance from p to the nearest point of r (0 inside).
float DistanceToRect(eng::Vec2 p, const eng::Rect& r) {
  const float dx = std::max({r.x - p.x, 0.0f, p.x - (r.x + r.width)});
  const float dy = std::max({r.y - p.y, 0.0f, p.y - (r.y + r.height)});
  return std::sqrt(dx * dx + dy * dy);
}

// A player with every built-in level open, who opens them from the drawer.
class LevelPlayer : public FlowTest {
 protected:
  // Opens built-in level `idx` as a player does: the menu button, the level's tile, START.
  void OpenAndStart(int idx) {
    // The menu button is the in-game bar's first.
    ASSERT_FALSE(game.ui.hud->entries.empty());
    Tap(game.ui.hud->entries.front().control.get());
    ASSERT_TRUE(game.ui.drawer->isPanelOpen());
    LevelButton* button = game.defaultLevels->levelButtons()[static_cast<size_t>(idx)];
    // A long list scrolls: the finger drags it until the tile is on screen, and rests before lifting
    // so that it does not fling on.
    const float h = static_cast<float>(platform.windowHeight());
    for (int drags = 0; drags < 12; ++drags) {
      const eng::Rect tile = button->tile->rect();
      const bool below = tile.y + tile.height > h, above = tile.y < 0;
      if (!below && !above) break;
      const eng::Rect& panel = game.ui.drawer->panel();
      const float x = panel.x + panel.width * 0.5f, from = h * (below ? 0.7f : 0.4f), to = h * (below ? 0.4f : 0.7f);
      Play(eng::Format("0 down 0 {0} {1}\n0.1 move 0 {0} {2}\n0.2 move 0 {0} {3}\n0.6 move 0 {0} {3}\n0.65 up 0\n", x,
                       from, (from + to) * 0.5f, to));
      RunScript(0.5f);
    }
    const eng::Rect tile = button->tile->rect();
    ASSERT_TRUE(tile.x >= 0 && tile.y >= 0 && tile.x + tile.width <= platform.windowWidth() && tile.y + tile.height <= h)
        << "the tile of level " << idx + 1 << " is off the screen";
    Tap(button->tile.get());
    ASSERT_EQ(nav(), Nav::LevelIntro);
    ASSERT_EQ(game.level->idx, idx);
    auto intro = TopDialog();
    ASSERT_NE(intro, nullptr);
    RunFor(0.6f);
    Tap(intro->affirmativeButton());
    ASSERT_EQ(nav(), Nav::Level);
  }
};

class LevelViewTest : public LevelPlayer, public ::testing::WithParamInterface<ScreenSize> {
 protected:
  // Pixels kept between what must be seen and the screen's edge.
  static constexpr float kEdgeGap = 8.0f;

  // What the player must see of the level, as laid out by `camera`: the boundary circle when the
  // level has one of its own, and every body where the game placed it (a portrait screen exchanges
  // the record's coordinates).
  std::vector<Circle> MustSee(const LevelData& level, const eng::Camera2D& camera) const {
    std::vector<Circle> out;
    const float ppu = camera.pixelsPerUnit();
    if (level.universe.boundary.radius > 0.0f)
      out.push_back({camera.WorldToScreen({0, 0}), level.universe.boundary.radius * ppu, "the boundary"});
    int n = 0;
    for (const Body* b : game.universe->bodies())
      if (b->active()) out.push_back({camera.WorldToScreen(b->position()), b->radius() * ppu, "body " + std::to_string(n++)});
    return out;
  }

  static std::vector<std::string> Problems(const std::vector<Circle>& circles, const eng::Camera2D& camera,
                                           const std::vector<eng::Rect>& buttons) {
    std::vector<std::string> out;
    for (const Circle& c : circles) {
      if (c.center.x - c.radius < kEdgeGap || c.center.y - c.radius < kEdgeGap ||
          c.center.x + c.radius > camera.screenWidth() - kEdgeGap ||
          c.center.y + c.radius > camera.screenHeight() - kEdgeGap)
        out.push_back(c.what + " reaches past the screen's edge");
      for (const eng::Rect& r : buttons)
        if (DistanceToRect(c.center, r) < c.radius) out.push_back(c.what + " runs under a button");
    }
    return out;
  }

  // The in-game buttons now on screen.
  std::vector<eng::Rect> ShownButtons() const {
    std::vector<eng::Rect> out;
    for (const auto& e : game.ui.hud->entries)
      if (e.scale > 0.0f) out.push_back(e.control->rect());
    if (game.ui.infoButton->isShownOrShowing())
      for (const auto& e : game.ui.infoButton->entries)
        if (e.scale > 0.0f) out.push_back(e.control->rect());
    return out;
  }

};

TEST_P(LevelViewTest, EveryLevelShowsItsBoundaryAndBodiesClearOfTheButtons) {
  platform.setWindowSize(GetParam().width, GetParam().height);
  Launch([](DataManager& d) { d.setMaxLevelUnlocked(1000); });
  ASSERT_EQ(nav(), Nav::Home);
  const std::vector<LevelData>& levels = ResourceManager::instance()->levels().levels;
  ASSERT_GE(levels.size(), 30u);
  ASSERT_EQ(game.defaultLevels->count(), static_cast<int>(levels.size()));
  for (size_t i = 0; i < levels.size(); ++i) {
    SCOPED_TRACE("level " + std::to_string(i + 1));
    OpenAndStart(static_cast<int>(i));
    if (HasFatalFailure()) return;
    ASSERT_EQ(std::count_if(game.universe->bodies().begin(), game.universe->bodies().end(), [](Body* b) { return b->active(); }),
              static_cast<long>(levels[i].universe.bodies.size()));
    // As opened, then with the device turned the other way while the level is played.
    for (bool turned : {false, true}) {
      SCOPED_TRACE(turned ? "turned" : "as opened");
      const ScreenSize size = turned ? ScreenSize{GetParam().height, GetParam().width} : GetParam();
      platform.setWindowSize(size.width, size.height);
      RunFor(0.1f);
      const eng::Camera2D& camera = eng::GameLoop::CameraOf(*scene);
      ASSERT_EQ(camera.screenWidth(), static_cast<float>(size.width));
      const std::vector<eng::Rect> buttons = ShownButtons();
      ASSERT_FALSE(buttons.empty());
      for (const std::string& p : Problems(MustSee(levels[i], camera), camera, buttons)) ADD_FAILURE() << p;

      // The usual view, where it already shows the level whole, is kept: nothing shrinks for nothing.
      eng::Camera2D usual(camera.screenWidth(), camera.screenHeight());
      if (Problems(MustSee(levels[i], usual), usual, buttons).empty()) {
        EXPECT_FLOAT_EQ(camera.pixelsPerUnit(), usual.pixelsPerUnit());
      }
    }
    platform.setWindowSize(GetParam().width, GetParam().height);
    RunFor(0.1f);
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, LevelViewTest,
                         ::testing::Values(ScreenSize{540, 960}, ScreenSize{960, 540}, ScreenSize{768, 1024}),
                         [](const ::testing::TestParamInfo<ScreenSize>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace

// Every stored solution, played as touches in the whole game (drawer, intro, HUD and all) at the
// size the solver plays, wins its level: what the solver found is what a player's fingers do. The
// player presses the HUD's restart first and times the touches from it, as the solver's session
// times them from the level's start: moons that moved while the intro was read go back, and the
// level starts in that frame. Each level is played on a fresh start of the game, as the solver's
// session plays it, so that nothing of an earlier level is carried in.
class StoredSolutionInTheGame : public LevelPlayer, public ::testing::WithParamInterface<int> {};

TEST_P(StoredSolutionInTheGame, WinsItsLevel) {
  const int i = GetParam();
  char name[48];
  std::snprintf(name, sizeof name, "Text/Solutions/level-%02d.txt", i + 1);
  const std::optional<std::string> solution = eng::Resources::ReadText(name);
  ASSERT_TRUE(solution.has_value());
  Launch([](DataManager& d) { d.setMaxLevelUnlocked(1000); });
  OpenAndStart(i);
  if (HasFatalFailure()) return;
  // However long the player looked before pressing restart, by a frame or by seconds.
  RunFor(static_cast<float>((i % 4) * eng::kFrameSeconds + (i % 3) * 0.7));
  PlayFromRestart(*solution);
  RunUntil([this] { return nav() != Nav::Level; }, 30.0f);
  EXPECT_EQ(nav(), Nav::LevelComplete);
}

INSTANTIATE_TEST_SUITE_P(Levels, StoredSolutionInTheGame, ::testing::Range(0, 30),
                         [](const ::testing::TestParamInfo<int>& info) { return "level" + std::to_string(info.param + 1); });

// A level opened while the planets of the one before still fly (they fade out of the universe)
// gets the view of its own bodies: they do not make it zoom out.
TEST_F(LevelPlayer, PlanetsOfTheLevelBeforeDoNotWidenTheView) {
  Launch([](DataManager& d) { d.setMaxLevelUnlocked(1000); });
  const std::optional<std::string> solution = eng::Resources::ReadText("Text/Solutions/level-02.txt");
  ASSERT_TRUE(solution.has_value());
  OpenAndStart(1);
  Play(*solution);
  RunUntil([this] { return nav() != Nav::Level; }, 30.0f);
  ASSERT_EQ(nav(), Nav::LevelComplete);
  // The two planets go round far enough out that the usual view would have to widen for them.
  const eng::Camera2D& camera = eng::GameLoop::CameraOf(*scene);
  float reach = 0.0f;
  for (const Body* b : game.universe->bodies())
    if (b->type() == BodyType::Planet)
      reach = std::max({reach, std::fabs(b->position().x) + b->radius(), std::fabs(b->position().y) + b->radius()});
  const eng::Vec2 half{camera.worldWidth() * 0.5f, camera.worldHeight() * 0.5f};
  ASSERT_GT(reach, std::min(half.x, half.y) * 0.8f) << "the planets stay too close to show the fault";
  const float usual = eng::Camera2D(camera.screenWidth(), camera.screenHeight()).pixelsPerUnit();
  OpenAndStart(2);
  EXPECT_FLOAT_EQ(eng::GameLoop::CameraOf(*scene).pixelsPerUnit(), usual);
}
