// The rules under the game's look, played as a player plays: START tapped in level 1's intro,
// planets launched by scripted touches, the screens reached by taps. What is checked is what the
// game drew and played (the headless platform's last frame, its recorded sounds) and what its views
// report, never a value set from here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/time_manager.h"
#include "engine/camera.h"
#include "engine/draw_mesh.h"
#include "engine/sprite_art.h"
#include "engine/game_loop.h"
#include "engine/screen.h"
#include "game/body_look.h"
#include "levels/level.h"
#include "levels/navigation_fsm.h"
#include "levels/tutorial_fsm.h"
#include "levels/win_celebration.h"
#include "sandbox/body_ui_fsm.h"
#include "sandbox/sandbox_panels.h"
#include "simulation/body.h"
#include "simulation/body_orbit_tracking.h"
#include "simulation/universe.h"
#include "tests/support/headless_game.h"
#include "ui/control.h"
#include "ui/ui_root.h"
#include "visuals/offscreen_markers.h"
#include "visuals/universe_backdrop.h"

namespace {

using eng::Vec2;
using Nav = NavigationState;

constexpr float kTwoPi = 6.2831853f;

float Wrap(float a) {
  while (a < 0.0f) a += kTwoPi;
  while (a >= kTwoPi) a -= kTwoPi;
  return a;
}
// Angle between two directions, 0..π.
float AngleBetween(float a, float b) {
  const float d = Wrap(a - b);
  return d > eng::kPi ? kTwoPi - d : d;
}
bool SameColor(eng::Color a, eng::Color b) {
  return std::fabs(a.r - b.r) < 0.01f && std::fabs(a.g - b.g) < 0.01f && std::fabs(a.b - b.b) < 0.01f;
}

class LookTest : public HeadlessGame {
 protected:
  LookTest() : HeadlessGame("look") {}

  // A new player's first screen is level 1's intro; START begins it, and the bodies' clock eases
  // back to normal speed over the following second.
  void StartFirstLevel() {
    ASSERT_NO_FATAL_FAILURE(Launch());
    RunFor(0.6f);
    auto intro = TopDialog();
    ASSERT_TRUE(intro && intro->affirmativeButton());
    Tap(intro->affirmativeButton());
    ASSERT_EQ(game.navigation->state(), Nav::Level);
    ASSERT_TRUE(RunUntil([] { return TimeManager::instance()->timeScale() == 1.0f; }, 3.0f));
  }

  Vec2 Screen(Vec2 world) const { return loop->camera().WorldToScreen(world); }

  Body* Hole() const {
    for (Body* b : game.universe->bodies())
      if (b->type() == BodyType::BlackHole && b->active()) return b;
    return nullptr;
  }
  Body* Planet() const {
    for (Body* b : game.universe->bodies())
      if (b->type() == BodyType::Planet && b->active()) return b;
    return nullptr;
  }
  static BodyLook* Look(Body* b) { return b ? b->gameObject().GetComponent<BodyLook>() : nullptr; }

  // The lines of the last frame drawn in the game's accent on the hole's ring layer.
  std::vector<std::vector<Vec2>> RingArcs(eng::Color color) const {
    std::vector<std::vector<Vec2>> out;
    const eng::DrawList& list = platform.lastFrame();
    for (const eng::LineCmd& l : list.lines()) {
      if (l.style.layer != eng::DrawLayer::Bodies + 2 || !SameColor(l.style.color, color)) continue;
      auto pts = list.LinePoints(l);
      out.emplace_back(pts.begin(), pts.end());
    }
    return out;
  }

  static constexpr eng::Color kAccent{2.0f / 255.0f, 136.0f / 255.0f, 209.0f / 255.0f, 1.0f};
  static constexpr eng::Color kDone{67.0f / 255.0f, 160.0f / 255.0f, 71.0f / 255.0f, 1.0f};
};

// Level 1's planet launched 2.5 units beside the hole goes once round it in about seven seconds.
// All the way, the ring round the hole shows the tracker's progress, drawn from where the planet
// is back to where its turn began; when the turn closes the hole flashes once, chimes and its ring
// turns green, and the win is celebrated with its own sound.
TEST_F(LookTest, OrbitRingFillsBehindThePlanetAsTheTrackerCounts) {
  ASSERT_NO_FATAL_FAILURE(StartFirstLevel());
  Body* hole = Hole();
  ASSERT_NE(hole, nullptr);
  BodyLook* look = Look(hole);
  ASSERT_NE(look, nullptr);
  Frame();
  EXPECT_TRUE(RingArcs(kAccent).empty()) << "nothing to show before a launch";
  platform.audio().ClearCalls();
  Fling(Screen({0, -2.5f}), Screen({-1.7f, -2.5f}));

  float most = 0.0f;
  int checked = 0;
  while (game.navigation->state() == Nav::Level && now < 30.0) {
    Frame();
    BodyOrbitTracking* tracking = hole->orbitTracking;
    ASSERT_EQ(look->shownProgress(), tracking->orbitalProgress());
    Body* planet = Planet();
    if (!planet || tracking->orbitalProgress() < 0.05f) continue;
    const auto arcs = RingArcs(kAccent);
    ASSERT_EQ(arcs.size(), 1u) << "at " << now;
    const std::vector<Vec2>& arc = arcs[0];
    ASSERT_GE(arc.size(), 2u);
    const Vec2 c = hole->position();
    const float start = std::atan2(arc.front().y - c.y, arc.front().x - c.x);
    const float end = std::atan2(arc.back().y - c.y, arc.back().x - c.x);
    // Clockwise from its first point to its last, as long as the progress says.
    EXPECT_NEAR(Wrap(start - end), tracking->orbitalProgress() * kTwoPi, 0.05f) << "at " << now;
    const Vec2 d = planet->position() - c;
    EXPECT_LT(AngleBetween(start, std::atan2(d.y, d.x)), 0.15f) << "the ring fills up to the planet, at " << now;
    most = std::max(most, tracking->orbitalProgress());
    ++checked;
  }
  ASSERT_EQ(game.navigation->state(), Nav::LevelComplete);
  EXPECT_GT(checked, 200);
  EXPECT_GT(most, 0.9f);
  EXPECT_TRUE(look->satisfied());
  EXPECT_EQ(look->satisfiedFlashes(), 1);
  EXPECT_EQ(platform.audio().CountSounds("chime"), 1);
  EXPECT_EQ(platform.audio().CountSounds("success"), 1);
  Frame();
  const auto done = RingArcs(kDone);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_GT(done[0].size(), 90u) << "a full ring";
  EXPECT_TRUE(RingArcs(kAccent).empty());
  RunFor(2.0f);
  EXPECT_EQ(look->satisfiedFlashes(), 1) << "one flash per goal met";
}

// The win: confetti the moment the goal is met; NEXT answers at once, rains confetti while the end
// dialog is made and brings the dialog on the way in about a second (the half second the level
// waits and the half second the picture waits), with no extra wait for the snackbar to slide away.
TEST_F(LookTest, NextBringsTheEndDialogWithoutDeadTime) {
  ASSERT_NO_FATAL_FAILURE(StartFirstLevel());
  auto* celebration = scene->FindObjectOfType<WinCelebration>();
  ASSERT_NE(celebration, nullptr);
  Fling(Screen({0, -2.5f}), Screen({-1.7f, -2.5f}));
  ASSERT_TRUE(RunUntil([this] { return game.navigation->state() == Nav::LevelComplete; }, 20.0f));
  EXPECT_EQ(celebration->celebrations(), 1);
  RunFor(0.6f);
  auto bar = game.uiRoot->currentSnackbar();
  ASSERT_TRUE(bar && bar->actionButton());
  const Vec2 next = bar->actionButton()->rect().center();
  Play(eng::Format("0 down 0 {0} {1}\n0.05 up 0\n", next.x, next.y));
  RunScript();
  const double tapped = now;
  EXPECT_EQ(game.navigation->state(), Nav::LevelEnd) << "NEXT answers the tap at once";
  EXPECT_EQ(celebration->rains(), 1);
  ASSERT_TRUE(RunUntil([this] { return game.level->endLevelDialog && game.level->endLevelDialog->isShownOrShowing(); }, 3.0f));
  EXPECT_LT(now - tapped, 1.2) << "the end dialog is on its way within the level's and the picture's waits";
}

// A launch plays: the planet squashes along its flight and puffs, and the game whooshes.
TEST_F(LookTest, ALaunchSquashesAndSounds) {
  ASSERT_NO_FATAL_FAILURE(StartFirstLevel());
  platform.audio().ClearCalls();
  Fling(Screen({0, -2.5f}), Screen({-1.7f, -2.5f}));
  Body* planet = Planet();
  ASSERT_NE(planet, nullptr);
  EXPECT_EQ(Look(planet)->launches(), 1);
  EXPECT_EQ(platform.audio().CountSounds("whoosh"), 1);
  // Held but not let go yet, nothing is played.
  Play(eng::Format("0 down 0 {0} {1}\n0.1 move 0 {2} {3}\n", Screen({2, 2}).x, Screen({2, 2}).y, Screen({2, 3}).x,
                   Screen({2, 3}).y));
  RunScript(0.3f);
  EXPECT_EQ(platform.audio().CountSounds("whoosh"), 1);
}

// A planet flung out of the window gets a badge at the window's edge pointing at it; when the
// universe's edge takes it, the badge turns into a fading cross. A planet in sight has no badge.
TEST_F(LookTest, APlanetOutOfTheWindowIsMarkedAtItsEdgeUntilItIsLost) {
  ASSERT_NO_FATAL_FAILURE(StartFirstLevel());
  auto* markers = scene->FindObjectOfType<OffscreenMarkers>();
  ASSERT_NE(markers, nullptr);
  Fling(Screen({0, -2.5f}), Screen({-3.4f, -2.5f}));
  Body* planet = Planet();
  ASSERT_NE(planet, nullptr);
  Frame();
  EXPECT_TRUE(markers->markers().empty()) << "still in sight";
  const eng::Camera2D& camera = loop->camera();
  ASSERT_TRUE(RunUntil([&] { return !markers->markers().empty(); }, 5.0f));
  const Vec2 p = planet->position();
  EXPECT_TRUE(p.x > camera.visibleWorldMax().x || p.x < camera.visibleWorldMin().x || p.y > camera.visibleWorldMax().y ||
              p.y < camera.visibleWorldMin().y);
  const OffscreenMarkers::Marker& m = markers->markers()[0];
  EXPECT_EQ(m.body.get(), planet);
  // On the window's edge, at the badge's inset, pointing out towards the planet.
  const float inset = OffscreenMarkers::kInsetDp * game.uiRoot->scaleFactor();
  const bool onEdge = std::fabs(m.at.x - inset) < 1.0f || std::fabs(m.at.x - (540 - inset)) < 1.0f ||
                      std::fabs(m.at.y - inset) < 1.0f || std::fabs(m.at.y - (960 - inset)) < 1.0f;
  EXPECT_TRUE(onEdge) << m.at.x << ", " << m.at.y;
  const Vec2 toPlanet = Screen(planet->position()) - m.at;
  EXPECT_LT(AngleBetween(m.angle, std::atan2(-toPlanet.y, toPlanet.x)), 0.3f);
  // The default universe's edge is 20 units out: the planet gets there and is lost.
  ASSERT_TRUE(RunUntil([&] { return planet->vanishing(); }, 30.0f));
  Frame();
  EXPECT_TRUE(markers->markers().empty());
  EXPECT_EQ(markers->lostShown(), 1);
  RunFor(OffscreenMarkers::kLostSeconds + 0.1f);
  EXPECT_EQ(markers->lostShown(), 0);
}

// On a landscape phone the planet leaves by the top, where the HUD's buttons and title are: its
// badge and its cross stay clear of every control over the universe, so they are never hidden.
TEST_F(LookTest, EdgeBadgesStayClearOfTheControls) {
  platform.setWindowSize(960, 540);
  ASSERT_NO_FATAL_FAILURE(StartFirstLevel());
  auto* markers = scene->FindObjectOfType<OffscreenMarkers>();
  ASSERT_NE(markers, nullptr);
  std::vector<eng::Rect> controls;
  for (const ui::ViewPtr& view : game.uiRoot->views()) {
    if (!view->isShownOrShowing()) continue;
    std::vector<ui::Control*> stack;
    view->Controls(stack);
    while (!stack.empty()) {
      ui::Control* c = stack.back();
      stack.pop_back();
      c->Children(stack);
      if (c->visible && c->rect().width > 0.0f && c->rect().height > 0.0f) controls.push_back(c->rect());
    }
  }
  Fling(Screen({-2.5f, 0}), Screen({-2.5f, -3.4f}));
  Body* planet = Planet();
  ASSERT_NE(planet, nullptr);
  // As drawn at its fullest breath.
  const float badge = OffscreenMarkers::kBadgeDp * 1.05f * std::max(0.75f, eng::Screen::Of(*scene).dpiScale);
  int seen = 0;
  while (!planet->vanishing() && now < 40.0) {
    Frame();
    for (const OffscreenMarkers::Marker& m : markers->markers()) {
      ++seen;
      const eng::Rect box{m.at.x - badge, m.at.y - badge, 2 * badge, 2 * badge};
      for (const eng::Rect& r : controls) {
        const eng::Rect i = eng::Rect::Intersect(box, r);
        ASSERT_TRUE(i.width <= 0.0f || i.height <= 0.0f)
            << "badge at " << m.at.x << "," << m.at.y << " under a control at " << r.x << "," << r.y << " " << r.width << "x"
            << r.height << ", at " << now;
      }
    }
  }
  EXPECT_GT(seen, 0) << "the planet left the window";
  EXPECT_TRUE(planet->vanishing());
}

// The first-launch hint shows the gesture while no planet moves; the moment a finger is on the
// universe it steps out of the way (the tutorial still waits for the launch), and a finger on a
// button does not chase it away.
TEST_F(LookTest, TheHintGivesWayToAFingerOnTheUniverse) {
  ASSERT_NO_FATAL_FAILURE(StartFirstLevel());
  FirstLevelTutorialFSM* tutorial = game.firstLevelTutorial;
  ASSERT_EQ(tutorial->state(), FirstLevelTutorialState::FirstLaunch);
  auto hintDrawn = [this] {
    for (const eng::LineCmd& l : platform.lastFrame().lines())
      if (l.style.width == 12.0f && l.style.space == eng::Space::World) return true;
    return false;
  };
  RunFor(0.5f);
  EXPECT_EQ(tutorial->hintOpacity(), 1.0f);
  EXPECT_TRUE(hintDrawn());

  const ui::Control* menu = HudButton("menu");
  ASSERT_NE(menu, nullptr);
  Play(eng::Format("0 down 0 {0} {1}\n0.4 up 0\n", menu->rect().center().x, menu->rect().center().y));
  RunFor(0.3f);
  EXPECT_EQ(tutorial->hintOpacity(), 1.0f) << "a finger on a button is not a launch";
  RunScript(0.1f);
  ASSERT_TRUE(game.ui.drawer->isPanelOpen()) << "the menu button opens the drawer";
  CloseDrawerByTap();
  RunFor(0.3f);

  const Vec2 at = Screen({0, -2.5f});
  Play(eng::Format("0 down 0 {0} {1}\n0.1 move 0 {2} {1}\n", at.x, at.y, at.x - 60));
  RunScript(0.2f);
  EXPECT_EQ(tutorial->hintOpacity(), 0.0f);
  EXPECT_FALSE(hintDrawn());
  EXPECT_EQ(tutorial->state(), FirstLevelTutorialState::FirstLaunch) << "the tutorial still waits for the launch";
  EXPECT_EQ(game.firstLevelTutorial->firstLaunchFromText->color.a, 0.0f);
}

// The first-launch hint's line runs from the touch point the way to pull, its dashes moving along
// it that way (an offset falling over time moves them towards the line's last point); a player who
// does just what it shows, a finger down at its start pulled to its end, wins level 1.
TEST_F(LookTest, FollowingTheHintWinsTheFirstLevel) {
  ASSERT_NO_FATAL_FAILURE(StartFirstLevel());
  RunFor(0.5f);
  auto hintLine = [this](eng::LineStyle& style, Vec2& from, Vec2& to) {
    const eng::DrawList& list = platform.lastFrame();
    for (const eng::LineCmd& l : list.lines()) {
      if (l.style.width != 12.0f || l.style.space != eng::Space::World) continue;
      const auto pts = list.LinePoints(l);
      if (pts.size() != 2) continue;
      style = l.style;
      from = pts.front();
      to = pts.back();
      return true;
    }
    return false;
  };
  eng::LineStyle first, later;
  Vec2 from, to, from2, to2;
  ASSERT_TRUE(hintLine(first, from, to));
  RunFor(0.1f);
  ASSERT_TRUE(hintLine(later, from2, to2));
  EXPECT_LT(later.textureOffset, first.textureOffset) << "the dashes run towards the end of the pull";
  EXPECT_EQ(from, from2);
  EXPECT_EQ(to, to2);
  Body* hole = Hole();
  ASSERT_NE(hole, nullptr);
  EXPECT_LT((from - hole->position()).magnitude(), 4.0f) << "the touch point is near the hole";

  Fling(Screen(from), Screen(to));
  ASSERT_NE(Planet(), nullptr) << "the hint's gesture launches a planet";
  EXPECT_TRUE(RunUntil([this] { return game.navigation->state() == Nav::LevelComplete; }, 20.0f))
      << "the hint's launch goes round the hole";
}

// A planet launched straight at the hole falls into it: its look is swallowed and the game gulps.
TEST_F(LookTest, ASwallowedPlanetFallsIntoItsHole) {
  ASSERT_NO_FATAL_FAILURE(StartFirstLevel());
  platform.audio().ClearCalls();
  Fling(Screen({0, -2.5f}), Screen({0, -3.7f}));
  Body* planet = Planet();
  ASSERT_NE(planet, nullptr);
  BodyLook* look = Look(planet);
  ASSERT_TRUE(RunUntil([&] { return planet->vanishing(); }, 5.0f));
  EXPECT_TRUE(look->swallowed());
  EXPECT_EQ(platform.audio().CountSounds("gulp"), 1);
}

// The intro card never covers the first level's black hole, at a phone's portrait and landscape and
// at a tablet's size.
class IntroPlacementTest : public LookTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(IntroPlacementTest, TheIntroCardLeavesTheHoleInSight) {
  platform.setWindowSize(GetParam().first, GetParam().second);
  ASSERT_NO_FATAL_FAILURE(Launch());
  RunFor(0.7f);
  auto intro = TopDialog();
  ASSERT_NE(intro, nullptr);
  ASSERT_EQ(game.navigation->state(), Nav::LevelIntro);
  Body* hole = Hole();
  ASSERT_NE(hole, nullptr);
  const eng::Camera2D& camera = loop->camera();
  const Vec2 c = camera.WorldToScreen(hole->position());
  const float r = hole->radius() * camera.pixelsPerUnit();
  const eng::Rect card = intro->card();
  const eng::Rect holeRect{c.x - r, c.y - r, 2 * r, 2 * r};
  const eng::Rect overlap = eng::Rect::Intersect(card, holeRect);
  EXPECT_TRUE(overlap.width <= 0.0f || overlap.height <= 0.0f)
      << "card " << card.x << "," << card.y << " " << card.width << "x" << card.height << ", hole at " << c.x << "," << c.y;
}

INSTANTIATE_TEST_SUITE_P(Screens, IntroPlacementTest,
                         ::testing::Values(std::make_pair(540, 960), std::make_pair(960, 540), std::make_pair(1200, 1600)));

// The window opens while the sky's washes are drawn on a thread of their own: those must be the art
// the first frame asks for, and the largest of it, or the first frame still waits on drawing art.
TEST_F(LookTest, TheFirstFramesLargestArtIsTheArtMadeAheadForIt) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  eng::DrawMesher mesher;
  mesher.Build(platform.lastFrame(), platform.lastCamera());
  std::vector<std::pair<int, int>> drawn;  // (sprite, size) of every sprite batch
  int largest = 0;
  for (const eng::MeshBatch& b : mesher.batches()) {
    if (b.texture != eng::MeshTexture::Sprite || b.indexCount == 0) continue;
    const int size = eng::SpriteLevelSize(static_cast<int>(b.id % eng::kSpriteLevels));
    drawn.emplace_back(static_cast<int>(b.id / eng::kSpriteLevels), size);
    largest = std::max(largest, size);
  }
  const std::vector<eng::SpriteArtKey> ahead = UniverseBackdrop::WashArt(platform.windowWidth(), platform.windowHeight());
  ASSERT_FALSE(ahead.empty());
  for (const eng::SpriteArtKey& key : ahead) {
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), std::make_pair(static_cast<int>(key.id), key.size)), drawn.end())
        << eng::SpriteIdName(key.id) << " at " << key.size << " is made ahead but not drawn";
  }
  for (const auto& [id, size] : drawn) {
    if (size < largest) continue;
    EXPECT_TRUE(std::any_of(ahead.begin(), ahead.end(),
                            [&, id = id, size = size](const eng::SpriteArtKey& k) { return static_cast<int>(k.id) == id && k.size == size; }))
        << eng::SpriteIdName(static_cast<eng::SpriteId>(id)) << " at " << size << " is drawn first but not made ahead";
  }
}

}  // namespace
