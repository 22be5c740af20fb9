// What the screens look like at a phone's and a tablet's size, upright and on their side, reached by
// taps as a player reaches them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/time_manager.h"
#include "engine/draw_list.h"
#include "levels/navigation_fsm.h"
#include "levels/tutorial_fsm.h"
#include "sandbox/sandbox_panel.h"
#include "sandbox/sandbox_panels.h"
#include "tests/support/sandbox_game.h"
#include "services/texts.h"
#include "simulation/body.h"
#include "simulation/universe.h"
#include "ui/messages.h"
#include "ui/theme.h"
#include "visuals/offscreen_markers.h"

namespace {

using Size = std::pair<int, int>;

std::string SizeName(const ::testing::TestParamInfo<Size>& info) {
  return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
}

const Size kSizes[] = {{540, 960}, {960, 540}, {1200, 1600}, {1600, 1200}};

class SandboxAtSize : public SandboxGame, public ::testing::WithParamInterface<Size> {
 protected:
  SandboxAtSize() { platform.setWindowSize(GetParam().first, GetParam().second); }
};

// The toolbar's round add button rises out of the middle of the sheet's top edge, where a sheet's
// grip sits: nothing of the sheet may peek out from under the button.
TEST_P(SandboxAtSize, NothingOfTheToolbarPeeksOutUnderItsAddButton) {
  RunFor(0.6f);
  const ui::Control* add = game.sandbox.panels->customizeIcon.get();
  ASSERT_TRUE(add->visible);
  const float margin = game.uiRoot->context().px(6);
  const eng::Rect around{add->rect().x - margin, add->rect().y - margin, add->rect().width + 2 * margin,
                         add->rect().height + 2 * margin};
  for (const eng::RectCmd& r : platform.lastFrame().rects()) {
    if (r.color != ui::colors::kDivider || r.strokeWidth > 0.0f) continue;
    const eng::Rect overlap = eng::Rect::Intersect(r.rect, around);
    EXPECT_FALSE(overlap.width > 0.0f && overlap.height > 0.0f)
        << "a " << r.rect.width << "x" << r.rect.height << " bar at " << r.rect.x << "," << r.rect.y
        << " next to the add button at " << add->rect().x << "," << add->rect().y;
  }
  // The other panels keep their grip: the time panel has nothing in the middle of its top edge.
  Tap(MainButton("schedule"));
  RunFor(0.6f);
  const eng::Rect sheet = game.sandbox.panels->time->sheet();
  bool grip = false;
  for (const eng::RectCmd& r : platform.lastFrame().rects())
    if (r.color == ui::colors::kDivider && r.strokeWidth == 0.0f && sheet.Contains(r.rect.center()) &&
        r.rect.y < sheet.y + game.uiRoot->context().px(12))
      grip = true;
  EXPECT_TRUE(grip) << "the time panel's grip";
}

INSTANTIATE_TEST_SUITE_P(PhoneAndTablet, SandboxAtSize, ::testing::ValuesIn(kSizes), SizeName);

class LevelOneAtSize : public HeadlessGame, public ::testing::WithParamInterface<Size> {
 protected:
  LevelOneAtSize() : HeadlessGame("look") { platform.setWindowSize(GetParam().first, GetParam().second); }

  // A new player's first screen is level 1's intro; START begins it, and the bodies' clock eases
  // back to normal speed over the following second.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Launch());
    RunFor(0.6f);
    auto intro = TopDialog();
    ASSERT_TRUE(intro && intro->affirmativeButton());
    Tap(intro->affirmativeButton());
    ASSERT_EQ(game.navigation->state(), NavigationState::Level);
    ASSERT_TRUE(RunUntil([] { return TimeManager::instance()->timeScale() == 1.0f; }, 3.0f));
  }
  eng::Vec2 Screen(eng::Vec2 world) const { return loop->camera().WorldToScreen(world); }
  // Level 1 is written for a landscape screen; an upright one shows it turned, x and y exchanged.
  eng::Vec2 Turned(eng::Vec2 record) const {
    return platform.windowWidth() >= platform.windowHeight() ? record : eng::Vec2{record.y, record.x};
  }
  Body* Find(BodyType type) const {
    for (Body* b : game.universe->bodies())
      if (b->type() == type && b->active() && !b->vanishing()) return b;
    return nullptr;
  }
};

// The first orbit is acknowledged by a toast, at the moment it also wins the level: the toast keeps
// off the orbit it praises (on a landscape phone its usual place above the snackbar lay on it).
TEST_P(LevelOneAtSize, TheFirstOrbitsToastKeepsOffTheOrbit) {
  // Down 2.5 units beside the hole, pulled 1.7 units across: once round the hole.
  const eng::Vec2 at = Screen(Turned({-2.5f, 0.0f}));
  const eng::Vec2 to = Screen(Turned({-2.5f, -1.7f}));
  Fling(at, to);
  const std::string praise = GameText("tutorial_first_orbited");
  ASSERT_TRUE(RunUntil([&] { auto t = Top<ui::Toast>(); return t && t->text == praise; }, 20.0f));
  RunFor(0.5f);  // the toast has come up to its place
  const auto toast = Top<ui::Toast>();
  ASSERT_TRUE(toast && toast->text == praise);
  const Body* hole = Find(BodyType::BlackHole);
  const Body* planet = Find(BodyType::Planet);
  ASSERT_TRUE(hole && planet);
  const float ppu = loop->camera().pixelsPerUnit();
  const eng::Vec2 c = Screen(hole->position());
  const float orbit = (planet->position() - hole->position()).magnitude() * ppu;
  const float band = planet->radius() * ppu + 4.0f;
  // The box's nearest and farthest points from the hole: the ring passes through it when its radius
  // lies between them.
  const eng::Rect box = toast->box();
  const float nx = std::clamp(c.x, box.x, box.right()) - c.x, ny = std::clamp(c.y, box.y, box.bottom()) - c.y;
  const float fx = std::max(std::fabs(box.x - c.x), std::fabs(box.right() - c.x));
  const float fy = std::max(std::fabs(box.y - c.y), std::fabs(box.bottom() - c.y));
  const float nearest = std::sqrt(nx * nx + ny * ny), farthest = std::sqrt(fx * fx + fy * fy);
  EXPECT_FALSE(nearest <= orbit + band && farthest >= orbit - band)
      << "the toast " << box.x << "," << box.y << " " << box.width << "x" << box.height << " lies on the orbit of radius "
      << orbit << " round " << c.x << "," << c.y;
  // And on the screen, clear of the snackbar that says the level is won.
  EXPECT_GE(box.x, 0.0f);
  EXPECT_LE(box.right(), static_cast<float>(platform.windowWidth()));
  if (auto bar = game.uiRoot->currentSnackbar(); bar && bar->isShownOrShowing()) {
    const eng::Rect both = eng::Rect::Intersect(box, bar->bar());
    EXPECT_FALSE(both.width > 0.0f && both.height > 0.0f) << "the toast lies on the snackbar";
  }
}

// A planet flung out of the window is marked at the window's edge by a badge that reads as well
// beside the level's buttons on a tablet as on a phone.
TEST_P(LevelOneAtSize, AnEdgeBadgeIsSizedLikeTheButtonsBesideIt) {
  auto* markers = scene->FindObjectOfType<OffscreenMarkers>();
  ASSERT_NE(markers, nullptr);
  Fling(Screen(Turned({-2.5f, 0.0f})), Screen(Turned({-2.5f, -3.4f})));
  ASSERT_TRUE(RunUntil([&] { return !markers->markers().empty(); }, 5.0f));
  const eng::Vec2 at = markers->markers()[0].at;
  float radius = 0.0f;
  for (const eng::RectCmd& r : platform.lastFrame().rects())
    if ((r.rect.center() - at).magnitude() < 0.5f && r.cornerRadius * 2.0f >= r.rect.width - 0.01f)
      radius = std::max(radius, r.cornerRadius);
  ASSERT_GT(radius, 0.0f) << "no badge drawn at " << at.x << "," << at.y;
  const ui::Control* home = HudButton("home");
  ASSERT_NE(home, nullptr);
  EXPECT_GE(2.0f * radius, 0.7f * home->rect().width)
      << "a badge " << 2.0f * radius << " px across beside buttons " << home->rect().width << " px wide";
  // It sits as far in from the edge as the buttons do, so the two line up.
  const float w = static_cast<float>(platform.windowWidth()), h = static_cast<float>(platform.windowHeight());
  const float fromEdge = std::min({at.x, at.y, w - at.x, h - at.y});
  EXPECT_GE(fromEdge, radius) << "the badge runs off the window";
}

INSTANTIATE_TEST_SUITE_P(PhoneAndTablet, LevelOneAtSize, ::testing::ValuesIn(kSizes), SizeName);

// A player whose saved creations could not be read is told so as the game starts, in level 1's
// intro; going home, the notice comes back there for the rest of its time. On the home screen it
// comes up above PLAY and the row of buttons, not over them.
class HomeAtSize : public HeadlessGame, public ::testing::WithParamInterface<Size> {
 protected:
  HomeAtSize() : HeadlessGame("look") { platform.setWindowSize(GetParam().first, GetParam().second); }
};

TEST_P(HomeAtSize, ANoticeAtHomeLeavesPlayAndTheButtonsInSight) {
  // A list cut off by a broken write of some earlier version.
  LaunchAfter([](DataManager& data) { data.Set("UserCreatedLevels", R"({"levels":[{"id":"0a1b","title":"Mine)"); });
  RunFor(0.6f);
  ASSERT_NO_FATAL_FAILURE(GoHomeByTap());
  ASSERT_EQ(game.navigation->state(), NavigationState::Home);
  RunFor(0.5f);  // the notice has come up to its place
  const auto toast = Top<ui::Toast>();
  ASSERT_TRUE(toast && toast->text == GameText("stored_list_kept_aside"));
  const eng::Rect box = toast->box();
  EXPECT_GE(box.y, 0.0f);
  for (const char* name : {"Play", "view_module", "brush", "shuffle", "settings", "info"}) {
    SCOPED_TRACE(name);
    const ui::Control* c = HomeControl(name);
    ASSERT_NE(c, nullptr);
    const eng::Rect both = eng::Rect::Intersect(box, c->rect());
    EXPECT_FALSE(both.width > 0.0f && both.height > 0.0f)
        << "the notice " << box.x << "," << box.y << " " << box.width << "x" << box.height << " lies on the button at "
        << c->rect().x << "," << c->rect().y;
  }
}

INSTANTIATE_TEST_SUITE_P(PhoneAndTablet, HomeAtSize, ::testing::ValuesIn(kSizes), SizeName);

}  // namespace
