// Playing a built-in level as a player does, by touch: the HUD's name and count, its restart, the
// solver's hint after failed launches (replayed by touch, it makes the progress the solver's own
// launch made), the par and best at the end across restarts of the game, the end dialog's picture,
// and the level list's locked and next tiles.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/resources.h"
#include "flow_fixture.h"
#include "levels/level_button.h"
#include "levels/level_hint.h"
#include "levels/level_hud.h"
#include "game/level_session.h"
#include "levels/stored_solution.h"
#include "levels/tutorial_fsm.h"
#include "reporting/screenshot_manager.h"
#include "services/resource_manager.h"
#include "simulation/body_orbit_tracking.h"

using Nav = NavigationState;
using eng::Vec2;

namespace {

std::string SolutionText(int number) {
  char path[64];
  std::snprintf(path, sizeof path, "Text/Solutions/level-%02d.txt", number);
  return eng::Resources::ReadText(path).value_or("");
}

// The shipped level, read from its file: the tests compare the game with it.
LevelData BuiltIn(int number) {
  LevelsData levels;
  std::string error;
  EXPECT_TRUE(FromJsonText(eng::Resources::ReadText("Text/Levels").value_or(""), levels, &error)) << error;
  return levels.levels.at(static_cast<size_t>(number - 1));
}

// What the tests need to know of a shipped level to pick the one that shows a behaviour: levels are
// redesigned and reordered, the behaviours stay.
struct Shipped {
  int number = 0;
  int par = 0;
  int holes = 0;
  bool moves = false;  // moons or rocks that move
};
std::vector<Shipped> Catalogue() {
  LevelsData levels;
  std::string error;
  EXPECT_TRUE(FromJsonText(eng::Resources::ReadText("Text/Levels").value_or(""), levels, &error)) << error;
  std::vector<Shipped> out;
  for (size_t i = 0; i < levels.levels.size(); ++i) {
    Shipped s;
    s.number = static_cast<int>(i) + 1;
    const auto solution = StoredSolution::Parse(SolutionText(s.number));
    s.par = solution ? solution->par() : 0;
    for (const BodyData& b : levels.levels[i].universe.bodies) {
      s.holes += b.type == BodyType::BlackHole ? 1 : 0;
      s.moves = s.moves || (b.type != BodyType::Planet && b.dynamic);
    }
    out.push_back(s);
  }
  return out;
}
// The first level past the first (whose own tutorial shows the way) that `fits`; 0 for none.
template <typename Fits>
int FirstLevel(Fits fits) {
  for (const Shipped& s : Catalogue())
    if (s.number > 1 && fits(s)) return s.number;
  return 0;
}

// What the solver's first launch made, as the solver saw it: its stored solution replayed in a
// session of its own up to the moment it made its second launch (or to the win).
struct Recorded {
  int progress = 0;
  bool wins = false;
  double settle = 0.0;  // seconds from the first launch's release to that moment
};
Recorded RecordedFirstStep(int number) {
  eng::Scene* current = eng::Scene::Current();
  const StoredSolution s = *StoredSolution::Parse(SolutionText(number));
  Recorded r;
  LevelSession session(BuiltIn(number));
  session.SetScript(SolutionText(number));
  const double until = s.par() > 1 ? s.launches()[1].downTime : s.launches()[0].upTime + 25.0;
  while (session.time() < until - 0.05) {
    session.Frame();
    if (session.complete()) {
      r.wins = true;
      break;
    }
  }
  r.progress = r.wins ? session.goalTotal() : session.goalProgress();
  r.settle = (r.wins ? session.time() : until - 0.05) - s.launches()[0].upTime;
  if (current) current->MakeCurrent();
  return r;
}

class LevelPlayTest : public FlowTest {
 protected:
  // Opens built-in level `number` for a player who has won every level before it: the home screen's
  // PLAY, then START.
  void OpenAndStart(int number) {
    Launch([number](DataManager& d) { d.setMaxLevelUnlocked(number - 1); });
    ASSERT_EQ(nav(), Nav::Home);
    Tap(HomeButtonWithText("Play"));
    ASSERT_EQ(nav(), Nav::LevelIntro);
    ASSERT_EQ(game.level->idx, number - 1);
    RunFor(0.6f);
    ASSERT_NE(TopDialog(), nullptr);
    Tap(TopDialog()->affirmativeButton());
    ASSERT_EQ(nav(), Nav::Level);
  }
  const ui::Control* HomeButtonWithText(const std::string& text) const {
    for (const auto& e : game.ui.homePanel->entries)
      if (auto b = std::dynamic_pointer_cast<ui::Button>(e.control); b && b->text == text) return b.get();
    return nullptr;
  }
  std::vector<Body*> Planets() const {
    std::vector<Body*> out;
    for (Body* b : game.universe->bodies())
      if (b->type() == BodyType::Planet && !b->vanishing()) out.push_back(b);
    return out;
  }
  std::vector<Body*> Holes() const {
    std::vector<Body*> out;
    for (Body* b : game.universe->bodies())
      if (b->type() == BodyType::BlackHole && b->active() && b->orbitTracking) out.push_back(b);
    return out;
  }
  // Bodies counted round the black holes, each counting at most its goal.
  int GoalProgress() const {
    int n = 0;
    for (Body* h : Holes()) n += std::min(h->goal, static_cast<int>(h->orbitTracking->orbitingBodies().size()));
    return n;
  }
  // A pull as the solver scripts one: rest, two steps, rest, let go.
  static std::string Fling(Vec2 from, Vec2 to) {
    const Vec2 half = from + (to - from) * 0.5f;
    return eng::Format("0 down 0 {0} {1}\n0.1 move 0 {2} {3}\n0.2 move 0 {4} {5}\n0.4 up 0\n", from.x, from.y, half.x,
                       half.y, to.x, to.y);
  }
  // A planet let go beside the first black hole, with no pull: it falls in.
  void LoseAPlanet() {
    ASSERT_FALSE(Holes().empty());
    const Body* hole = Holes().front();
    const eng::Camera2D& camera = loop->camera();
    const Vec2 at = camera.WorldToScreen(hole->position() + Vec2{0.0f, hole->radius() + 0.35f});
    const size_t before = Planets().size();
    Play(eng::Format("0 down 0 {0} {1}\n0.1 up 0\n", at.x, at.y));
    RunScript(0.1f);
    ASSERT_EQ(Planets().size(), before + 1) << "the touch made a planet";
    ASSERT_TRUE(RunUntil([&] { return Planets().size() == before; }, 6.0f)) << "the black hole swallowed it";
    RunFor(0.2f);
  }
  // The texts of the last frame.
  std::vector<std::string> FrameTexts() const {
    std::vector<std::string> out;
    const eng::DrawList& f = platform.lastFrame();
    for (const eng::TextCmd& t : f.texts()) out.emplace_back(f.TextOf(t));
    return out;
  }
  bool Drawn(const std::string& text) const {
    const auto texts = FrameTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // A screen-space sprite of this kind drawn centred on `at` in the last frame.
  bool SpriteAt(eng::SpriteId id, Vec2 at) const {
    for (const eng::SpriteCmd& s : platform.lastFrame().sprites())
      if (s.sprite == id && s.space == eng::Space::Screen && (s.center - at).magnitude() < 0.5f) return true;
    return false;
  }
  bool BulbOffered() const { return game.levelHud->overlay->entries.at(3).scale > 0.5f; }
  // The HUD's name or launches drawn in the last frame in a box over `p`: what it says, else "".
  std::string HudTextOver(Vec2 p) const {
    for (const HudText* t : {game.levelHud->nameText.get(), game.levelHud->launchesText.get()})
      if (t->rect().Contains(p) && !t->shownText().empty() && Drawn(t->shownText())) return t->shownText();
    return {};
  }
};

TEST_F(LevelPlayTest, TheHudNamesTheLevelCountsItsLaunchesAndRestartPutsItsUniverseBack) {
  // A level with a moon that moves, so that a restart has something to put back.
  const int n = FirstLevel([](const Shipped& s) { return s.moves; });
  ASSERT_GT(n, 0);
  const std::string name = eng::Format("Level {0} · {1}", n, BuiltIn(n).title);
  ASSERT_NO_FATAL_FAILURE(OpenAndStart(n));
  EXPECT_TRUE(game.levelHud->shown());
  EXPECT_EQ(game.levelHud->nameText->text(), name);
  const int par = StoredSolution::Parse(SolutionText(n))->par();
  RunFor(0.1f);
  EXPECT_TRUE(Drawn(name));
  EXPECT_TRUE(Drawn(eng::Format("Launches: 0 · Par {0}", par)));

  Body* moon = nullptr;
  for (Body* b : game.universe->bodies())
    if (b->type() == BodyType::InertPlanet) moon = b;
  ASSERT_NE(moon, nullptr);
  Vec2 moonAtStart;
  for (const BodyData& b : BuiltIn(n).universe.bodies)
    if (b.type == BodyType::InertPlanet) moonAtStart = {b.position.y, b.position.x};  // portrait swaps x and y
  Play(Fling({100, 850}, {120, 900}));
  RunScript(0.1f);
  Play(Fling({440, 850}, {420, 900}));
  RunScript(2.0f);
  ASSERT_EQ(Planets().size(), 2u);
  EXPECT_TRUE(Drawn(eng::Format("Launches: 2 · Par {0}", par)));
  EXPECT_GT((moon->position() - moonAtStart).magnitude(), 0.3f) << "the moon moved on";

  eng::LogCapture log;
  const Vec2 restart = game.levelHud->restartButton->rect().center();
  Play(eng::Format("0 down 0 {0} {1}\n0.05 up 0\n", restart.x, restart.y));
  RunScript();
  EXPECT_EQ(nav(), Nav::Level);
  EXPECT_TRUE(Planets().empty()) << "the attempt's planets are gone";
  EXPECT_EQ(game.level->launches(), 0);
  EXPECT_TRUE(Drawn(eng::Format("Launches: 0 · Par {0}", par)));
  EXPECT_TRUE(log.Contains("Logged custom event: level.restart"));
  Body* moonNow = nullptr;
  for (Body* b : game.universe->bodies())
    if (b->type() == BodyType::InertPlanet && !b->vanishing()) moonNow = b;
  ASSERT_NE(moonNow, nullptr);
  EXPECT_LT((moonNow->position() - moonAtStart).magnitude(), 0.05f) << "the moon is back where it started";
  // The restart's tap made no planet, and play goes on: a touch launches again.
  Play(Fling({100, 850}, {120, 900}));
  RunScript(0.1f);
  EXPECT_EQ(Planets().size(), 1u);
  EXPECT_EQ(game.level->launches(), 1);
}

// Restart is the level's start whenever it is pressed: however long the player played before, a
// launch timed from the restart's tap flies as it flew after any other restart, beside moons that
// are where they were then, so that a launch timed from the restart meets what the solver's met.
// The first level's tutorial praises the first planet that goes into orbit: the solver's launch,
// replayed by touch, brings up the toast, and the frame draws its text.
TEST_F(LevelPlayTest, TheFirstOrbitInTheFirstLevelBringsUpThePraise) {
  Launch();  // a new player starts in the first level's intro
  ASSERT_EQ(nav(), Nav::LevelIntro);
  RunFor(0.6f);
  ASSERT_NE(TopDialog(), nullptr);
  Tap(TopDialog()->affirmativeButton());
  ASSERT_EQ(nav(), Nav::Level);
  Play(SolutionText(1));
  const std::string praise = "Nice! Your planet is in orbit.";
  auto shown = [&] {
    auto toast = Top<ui::Toast>();
    return toast != nullptr && toast->text == praise;
  };
  ASSERT_TRUE(RunUntil(shown, 30.0f)) << "the toast came up";
  RunFor(0.5f);
  bool drawn = false;
  for (const std::string& t : FrameTexts()) drawn = drawn || t.find("in orbit") != std::string::npos;
  EXPECT_TRUE(drawn);
  EXPECT_EQ(game.firstLevelTutorial->orbitToasts(), 1);
}

TEST_F(LevelPlayTest, RestartGivesTheSameStartWheneverItIsPressed) {
  const int n = FirstLevel([](const Shipped& s) { return s.moves; });
  ASSERT_GT(n, 0);
  ASSERT_NO_FATAL_FAILURE(OpenAndStart(n));
  const Vec2 restart = game.levelHud->restartButton->rect().center();
  std::vector<Vec2> first;
  // Presses a frame apart, over more frames than a physics step spans.
  for (int waited = 0; waited < 8; ++waited) {
    SCOPED_TRACE(eng::Format("pressed {0} frames later", waited));
    RunFor(static_cast<float>(waited) * kDt);
    Play(eng::Format("0 down 0 {0} {1}\n0.05 up 0\n0.3 down 0 100 850\n0.4 move 0 110 875\n0.5 move 0 120 900\n"
                     "0.7 up 0\n",
                     restart.x, restart.y));
    RunScript(1.0f);
    std::vector<Vec2> moving;
    for (Body* b : game.universe->bodies())
      if (b->dynamic() && b->active() && !b->vanishing()) moving.push_back(b->position());
    ASSERT_GE(moving.size(), 2u) << "a moon and the launched planet";
    if (first.empty()) {
      first = moving;
      continue;
    }
    ASSERT_EQ(moving.size(), first.size());
    for (size_t i = 0; i < moving.size(); ++i) EXPECT_LT((moving[i] - first[i]).magnitude(), 1e-4f) << "body " << i;
  }
}

// A level reached by NEXT LEVEL, started and then restarted before any launch, is not won by the
// restart: the black holes it puts back may be the ones the level before was won round, taken anew
// from the pool, and what they counted there is not this level's.
TEST_F(LevelPlayTest, RestartBeforeAnyLaunchWinsNothingAfterTheLevelBeforeWasWon) {
  ASSERT_NO_FATAL_FAILURE(WinAsANewPlayerThrough(3));
  RunFor(0.7f);
  AnswerIntroByTap();
  ASSERT_EQ(nav(), Nav::Level);
  ASSERT_EQ(game.level->idx, 3);
  Tap(game.levelHud->restartButton.get());
  RunFor(1.0f);
  EXPECT_EQ(nav(), Nav::Level) << "won by the restart";
  EXPECT_EQ(DataManager::instance()->maxLevelUnlocked(), 3);
  for (const Body* h : Holes()) EXPECT_EQ(h->orbitTracking->numOrbitsToGoal(), h->goal) << "counted before any launch";
}

struct HintCase {
  const char* name;
  const char* what;
  int width, height;
  bool (*fits)(const Shipped&);
};

class SolverHintTest : public LevelPlayTest, public ::testing::WithParamInterface<HintCase> {};

// A few planets lost, the hint comes (by itself where nothing moves, by the bulb where moons move);
// its ghost pull replayed by touch makes the progress that the solver's first launch made.
TEST_P(SolverHintTest, TheGhostPullReplayedByTouchMakesTheSolversProgress) {
  const HintCase c = GetParam();
  const int level = FirstLevel(c.fits);
  ASSERT_GT(level, 0) << "no shipped level is " << c.what;
  SCOPED_TRACE(eng::Format("level {0}: {1}", level, c.what));
  platform.setWindowSize(c.width, c.height);
  const Recorded recorded = RecordedFirstStep(level);
  ASSERT_GT(recorded.progress, 0);
  ASSERT_NO_FATAL_FAILURE(OpenAndStart(level));
  const int needed = game.levelHint->failuresForHint();
  for (int i = 0; i < needed; ++i) {
    EXPECT_FALSE(game.levelHint->available()) << "after " << i << " failures";
    EXPECT_FALSE(game.levelHint->shown());
    ASSERT_NO_FATAL_FAILURE(LoseAPlanet());
  }
  EXPECT_EQ(game.levelHint->failedLaunches(), needed);
  ASSERT_TRUE(game.levelHint->available());
  bool moves = false;
  for (Body* b : game.universe->bodies()) moves = moves || (b->type() != BodyType::Planet && b->dynamic() && b->active());
  if (moves) {
    // Nothing shows over a universe that moved on; the bulb offers the hint from the start.
    RunFor(0.5f);
    EXPECT_FALSE(game.levelHint->shown());
    ASSERT_TRUE(BulbOffered());
    Tap(game.levelHud->hintButton.get());
    EXPECT_TRUE(Planets().empty());
    ASSERT_TRUE(RunUntil([this] { return game.levelHint->shown(); }, 3.0f));
    EXPECT_TRUE(game.levelHint->holding());
  } else {
    RunFor(0.2f);
    ASSERT_TRUE(game.levelHint->shown());
    EXPECT_FALSE(BulbOffered());
  }
  const StoredSolution::Pull ghost = game.levelHint->ghost();
  // What is reported is what is drawn: the ghost planet on the touch point, a ring where to let go.
  EXPECT_TRUE(SpriteAt(eng::SpriteId::PlanetDisc, ghost.start));
  EXPECT_TRUE(SpriteAt(eng::SpriteId::Ring, ghost.finger));
  EXPECT_TRUE(Drawn(ResourceManager::instance()->strings().text("level_hint_caption")));

  Play(Fling(ghost.start, ghost.finger));
  // The ghost gets out of the way of the finger.
  RunFor(0.15f);
  EXPECT_FALSE(game.levelHint->shown());
  RunScript(0.2f);
  EXPECT_FALSE(game.levelHint->holding()) << "the universe goes on with the launch";
  if (recorded.wins) {
    EXPECT_TRUE(RunUntil([this] { return nav() == Nav::LevelComplete; }, static_cast<float>(recorded.settle) + 2.0f))
        << "the solver's first launch won the level";
  } else {
    // At the moment the solver made its second launch, counted from the finger's lift (0.2 s ago).
    RunFor(static_cast<float>(recorded.settle) - 0.2f);
    EXPECT_EQ(GoalProgress(), recorded.progress);
  }
  // The failures count as launches of this attempt, unless the bulb started the level again.
  EXPECT_EQ(game.level->launches(), moves ? 1 : needed + 1);
}

// In every level of several launches where nothing moves, the hint shows each of the solver's
// launches in turn to a player who follows it: it goes while the planet just launched finds its
// way, and comes back with the next launch at the moment the solver made it, the universe holding
// there until the player's launch is away; the ghosts replayed by touch win the level.
class HintTurns : public LevelPlayTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(HintTurns, TheHintShowsEachOfTheSolversLaunchesInTurnAndTheyWin) {
  platform.setWindowSize(GetParam().first, GetParam().second);
  const float width = static_cast<float>(GetParam().first), height = static_cast<float>(GetParam().second);
  std::vector<int> levels;
  for (const Shipped& s : Catalogue())
    if (s.number > 1 && s.par > 1 && !s.moves) levels.push_back(s.number);
  ASSERT_FALSE(levels.empty()) << "no shipped level of several launches where nothing moves";
  for (int level : levels) {
    SCOPED_TRACE(eng::Format("level {0}", level));
    ASSERT_NO_FATAL_FAILURE(OpenAndStart(level));
    for (int i = 0, n = game.levelHint->failuresForHint(); i < n; ++i) ASSERT_NO_FATAL_FAILURE(LoseAPlanet());
    const StoredSolution* solution = game.level->solution();
    ASSERT_NE(solution, nullptr);
    StoredSolution::Pull previous{};
    for (int k = 0; k < solution->par(); ++k) {
      SCOPED_TRACE(eng::Format("launch {0} of {1}", k + 1, solution->par()));
      ASSERT_TRUE(RunUntil([this] { return game.levelHint->shown() || nav() != Nav::Level; }, 20.0f))
          << "no ghost for the next launch";
      ASSERT_EQ(nav(), Nav::Level) << "won before the solver's last launch";
      EXPECT_EQ(game.levelHint->step(), k);
      EXPECT_EQ(game.levelHint->holding(), k > 0) << "the universe holds for every launch after the first";
      const StoredSolution::Pull ghost = game.levelHint->ghost();
      EXPECT_TRUE(SpriteAt(eng::SpriteId::PlanetDisc, ghost.start));
      // Where the finger goes down and lets go is in sight once the ghost's finger comes down: no
      // HUD text lies over it.
      RunFor(0.3f);
      EXPECT_EQ(HudTextOver(ghost.start), "") << "over the touch point " << ghost.start.x << "," << ghost.start.y;
      EXPECT_EQ(HudTextOver(ghost.finger), "") << "over the finger's point " << ghost.finger.x << "," << ghost.finger.y;
      // Its caption, whole on the screen.
      const std::string caption =
          ResourceManager::instance()->strings().text(k == 0 ? "level_hint_caption" : "level_hint_caption_next");
      bool captioned = false;
      const eng::DrawList& frame = platform.lastFrame();
      for (const eng::TextCmd& t : frame.texts())
        if (frame.TextOf(t) == caption) {
          captioned = true;
          EXPECT_TRUE(t.position.x > 0.0f && t.position.x < width && t.position.y > 8.0f && t.position.y < height - 8.0f)
              << "the caption at " << t.position.x << "," << t.position.y;
        }
      EXPECT_TRUE(captioned);
      if (k > 0) {
        EXPECT_FALSE(ghost.start == previous.start && ghost.finger == previous.finger) << "the same launch again";
        // Held: nothing moves while the player takes their time.
        const std::vector<Body*> planets = Planets();
        ASSERT_FALSE(planets.empty());
        const Vec2 before = planets.front()->position();
        RunFor(0.5f);
        EXPECT_EQ(planets.front()->position(), before);
      }
      previous = ghost;
      Play(Fling(ghost.start, ghost.finger));
      RunScript(0.2f);
      EXPECT_FALSE(game.levelHint->shown()) << "the ghost goes while the planet finds its way";
      EXPECT_FALSE(game.levelHint->holding()) << "the universe goes on with the launch";
    }
    EXPECT_TRUE(RunUntil([this] { return nav() == Nav::LevelComplete; }, 30.0f)) << "the solver's launches win the level";
  }
}

INSTANTIATE_TEST_SUITE_P(PortraitAndLandscape, HintTurns, ::testing::Values(std::pair{540, 960}, std::pair{960, 540}),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& info) {
                           return info.param.first < info.param.second ? std::string("Portrait") : std::string("Landscape");
                         });

// On a tablet held sideways the solver's second launch of level 2 starts at the top, under the HUD's
// launches: they give way while the ghost shows it, and come back once the player's launch is away.
TEST_F(LevelPlayTest, OnATabletSidewaysTheHudGivesWayToTheGhostAndComesBack) {
  ASSERT_NO_FATAL_FAILURE(WinAsANewPlayerThrough(1));
  platform.setWindowSize(1600, 1200);
  RunFor(0.7f);
  AnswerIntroByTap();
  ASSERT_EQ(nav(), Nav::Level);
  for (int i = 0, n = game.levelHint->failuresForHint(); i < n; ++i) ASSERT_NO_FATAL_FAILURE(LoseAPlanet());
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(eng::Format("launch {0}", k + 1));
    ASSERT_TRUE(RunUntil([this] { return game.levelHint->shown(); }, 20.0f));
    RunFor(0.3f);
    const StoredSolution::Pull ghost = game.levelHint->ghost();
    EXPECT_EQ(HudTextOver(ghost.start), "") << "over the touch point " << ghost.start.x << "," << ghost.start.y;
    EXPECT_EQ(HudTextOver(ghost.finger), "") << "over the finger's point " << ghost.finger.x << "," << ghost.finger.y;
    EXPECT_TRUE(Drawn(game.levelHud->nameText->shownText())) << "the name stays where no ghost is under it";
    Play(Fling(ghost.start, ghost.finger));
    RunScript(0.5f);
  }
  EXPECT_TRUE(Drawn(game.levelHud->launchesText->shownText())) << "the launches are back";
}

// A launch of the player's own in the middle of it leaves a universe the solver's later launches do
// not fit: no ghost shows, and nothing holds the universe, until every planet is gone; then the
// first launch's ghost comes back.
TEST_F(LevelPlayTest, ALaunchOfThePlayersOwnEndsTheSolversTurnUntilThePlanetsAreGone) {
  const int level = FirstLevel([](const Shipped& s) { return s.par > 1 && !s.moves; });
  ASSERT_GT(level, 0);
  ASSERT_NO_FATAL_FAILURE(OpenAndStart(level));
  for (int i = 0, n = game.levelHint->failuresForHint(); i < n; ++i) ASSERT_NO_FATAL_FAILURE(LoseAPlanet());
  ASSERT_TRUE(RunUntil([this] { return game.levelHint->shown(); }, 2.0f));
  const StoredSolution::Pull first = game.levelHint->ghost();
  Play(Fling(first.start, first.finger));
  RunScript(0.2f);
  ASSERT_TRUE(RunUntil([this] { return game.levelHint->shown(); }, 20.0f)) << "the second launch's ghost";
  ASSERT_EQ(game.levelHint->step(), 1);
  // The player's own launch instead: a planet dropped beside the hole, which swallows it.
  ASSERT_NO_FATAL_FAILURE(LoseAPlanet());
  bool shown = false, held = false;
  for (int i = 0; i < FramesIn(8.0f) && !Planets().empty(); ++i) {
    Frame();
    shown = shown || game.levelHint->shown();
    held = held || game.levelHint->holding();
  }
  EXPECT_FALSE(shown) << "a ghost over a universe it does not fit";
  EXPECT_FALSE(held) << "the universe held for a launch the player is not following";
  // Every planet gone (the restart gives them up): the first launch's ghost again.
  Tap(game.levelHud->restartButton.get());
  ASSERT_TRUE(RunUntil([this] { return game.levelHint->shown(); }, 3.0f));
  EXPECT_EQ(game.levelHint->step(), 0);
  EXPECT_EQ(game.levelHint->ghost().start, first.start);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, SolverHintTest,
    ::testing::Values(
        HintCase{"OneLaunch", "won by one launch, nothing moving", 540, 960,
                 [](const Shipped& s) { return s.par == 1 && !s.moves; }},
        HintCase{"FirstOfSeveral", "the first of several launches", 540, 960,
                 [](const Shipped& s) { return s.par > 1 && !s.moves; }},
        HintCase{"Moving", "moving: the universe holds for the launch", 540, 960,
                 [](const Shipped& s) { return s.moves && s.holes > 1; }},
        HintCase{"Landscape", "in landscape: the portrait solution mirrored", 960, 540,
                 [](const Shipped& s) { return s.par > 1 && !s.moves && s.number > 10; }}),
    [](const ::testing::TestParamInfo<HintCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

class LevelRecordTest : public LevelPlayTest {
 protected:
  // The completion snackbar's NEXT, then the end dialog once it is shown.
  std::shared_ptr<ui::Dialog> NextToTheEndDialog() {
    RunFor(0.6f);
    auto bar = game.uiRoot->currentSnackbar();
    EXPECT_TRUE(bar && bar->actionButton());
    if (!bar || !bar->actionButton()) return nullptr;
    Tap(bar->actionButton());
    RunUntil([this] { return game.level->endLevelDialog && game.level->endLevelDialog->phase() == ui::View::Phase::Shown; }, 3.0f);
    return game.level->endLevelDialog;
  }
  static LevelEndSummary* Summary(const std::shared_ptr<ui::Dialog>& d) {
    if (!d) return nullptr;
    for (const auto& c : d->content())
      if (auto* s = dynamic_cast<LevelEndSummary*>(c.get())) return s;
    return nullptr;
  }
  // Level `number` from the drawer's list, then START.
  void OpenFromTheDrawer(int number) {
    Tap(HomeButton("view_module"));
    ASSERT_TRUE(game.ui.drawer->isPanelOpen());
    Tap(game.defaultLevels->levelButtons().at(static_cast<size_t>(number - 1))->tile.get());
    ASSERT_EQ(game.level->idx, number - 1);
    RunFor(0.6f);
    Tap(TopDialog()->affirmativeButton());
    ASSERT_EQ(nav(), Nav::Level);
  }
  // Level `number` won: `lost` planets into a black hole first, then its stored solution.
  void Win(int number, int lost) {
    for (int i = 0; i < lost; ++i) ASSERT_NO_FATAL_FAILURE(LoseAPlanet());
    Play(SolutionText(number));
    ASSERT_TRUE(RunUntil([this] { return nav() != Nav::Level; }, 30.0f));
    ASSERT_EQ(nav(), Nav::LevelComplete);
  }
};

// The fewest launches a level was won with are the player's record: kept at the win, shown in the
// HUD after a restart of the game on the same data folder, never replaced by a worse win; the end
// dialog names the level and sets the launches against par and the record.
TEST_F(LevelRecordTest, TheFewestLaunchesAreKeptAcrossRestartsAndTheEndDialogComparesThem) {
  const int n = FirstLevel([](const Shipped& s) { return s.par == 1 && !s.moves; });
  ASSERT_GT(n, 0);
  const std::string name = eng::Format("Level {0} · {1}", n, BuiltIn(n).title);
  ASSERT_NO_FATAL_FAILURE(OpenAndStart(n));
  EXPECT_EQ(game.levelHud->launchesText->text(), "Launches: 0 · Par 1") << "no record before the first win";
  ASSERT_NO_FATAL_FAILURE(Win(n, 1));
  auto end = NextToTheEndDialog();
  LevelEndSummary* summary = Summary(end);
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(end->content().front().get(), summary) << "above the picture";
  EXPECT_EQ(end->title, "Level complete!");
  EXPECT_EQ(summary->name(), name);
  EXPECT_EQ(summary->launches(), 2);
  EXPECT_EQ(summary->par(), 1);
  EXPECT_EQ(summary->best(), 2);
  EXPECT_EQ(summary->verdict(), "The solver did it in 1. Can you?");
  EXPECT_TRUE(Drawn(name));
  EXPECT_TRUE(Drawn("Par"));
  EXPECT_TRUE(Drawn(summary->verdict()));

  struct Run {
    int lost;
    int best;
    const char* verdictKey;
  };
  // A win on par, then a worse one: the record stays at the better.
  for (Run run : {Run{0, 1, "level_end_on_par"}, Run{2, 1, "level_end_over_par"}}) {
    SCOPED_TRACE(run.lost);
    Launch();
    ASSERT_EQ(nav(), Nav::Home);
    ASSERT_NO_FATAL_FAILURE(OpenFromTheDrawer(n));
    RunFor(0.1f);
    const int before = run.lost == 0 ? 2 : 1;
    EXPECT_EQ(game.levelHud->launchesText->text(), eng::Format("Launches: 0 · Par 1 · Best {0}", before));
    EXPECT_TRUE(Drawn(eng::Format("Launches: 0 · Par 1 · Best {0}", before)));
    ASSERT_NO_FATAL_FAILURE(Win(n, run.lost));
    summary = Summary(NextToTheEndDialog());
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->launches(), run.lost + 1);
    EXPECT_EQ(summary->best(), run.best);
    const std::string verdict = ResourceManager::instance()->strings().text(run.verdictKey);
    EXPECT_EQ(summary->verdict(), run.lost == 0 ? verdict : "The solver did it in 1. Can you?");
  }
}

// On a phone held either way the end dialog shows all it offers without scrolling: the picture
// gives up height before the options go under the fold, and NEXT LEVEL answers the first tap.
TEST_F(LevelRecordTest, TheEndDialogsOptionsAreInSightOnAPhoneEitherWay) {
  // A grey picture of every frame, a quarter of the screen's size, so that the dialog has one.
  platform.setRasterizer([](const eng::DrawList&, const eng::Camera2D& camera, const std::map<eng::ImageId, eng::Image>&,
                            eng::Image& out) {
    out.Resize(static_cast<int>(camera.screenWidth()) / 4, static_cast<int>(camera.screenHeight()) / 4,
               eng::Color{0.5f, 0.5f, 0.5f, 1});
    return true;
  });
  const int n = FirstLevel([](const Shipped& s) { return s.par == 1 && !s.moves; });
  ASSERT_GT(n, 0);
  // Won held upright; the dialog is then looked at upright, or after turning the phone.
  for (bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "turned to landscape" : "portrait");
    platform.setWindowSize(540, 960);
    ASSERT_NO_FATAL_FAILURE(OpenAndStart(n));
    ASSERT_NO_FATAL_FAILURE(Win(n, 0));
    auto end = NextToTheEndDialog();
    ASSERT_NE(end, nullptr);
    if (turned) {
      platform.setWindowSize(960, 540);
      RunFor(0.5f);
    }
    ASSERT_EQ(end->itemCount(), 2);
    EXPECT_EQ(end->maxScroll(), 0.0f) << "the dialog scrolls";
    ScreenshotDialog* picture = FindScreenshotDialog(*end);
    ASSERT_NE(picture, nullptr);
    EXPECT_GT(picture->rect().height, 64.0f) << "the picture is still a picture";
    const eng::Rect area = end->scrollArea();
    const float screenBottom = static_cast<float>(platform.windowHeight());
    for (int i = 0; i < end->itemCount(); ++i) {
      const eng::Rect r = end->item(i)->rect();
      EXPECT_TRUE(r.y >= area.y - 0.5f && r.bottom() <= area.bottom() + 0.5f && r.bottom() <= screenBottom)
          << "option " << i << " at " << r.y << ".." << r.bottom() << " outside " << area.y << ".." << area.bottom();
    }
    Tap(end->item(1));
    EXPECT_EQ(nav(), Nav::LevelTransition) << "NEXT LEVEL";
  }
}

// The end dialog's picture is the part of the screen round the bodies: of a level whose holes stand
// apart in an open sky, far less of it is empty sky than of the whole screen.
TEST_F(LevelRecordTest, TheEndDialogsPictureFramesTheBodies) {
  // Paints the sky white and every body as a dark disc, at a quarter of the screen's size.
  platform.setRasterizer([](const eng::DrawList& list, const eng::Camera2D& camera, const std::map<eng::ImageId, eng::Image>&,
                            eng::Image& out) {
    const int w = static_cast<int>(camera.screenWidth()) / 4, h = static_cast<int>(camera.screenHeight()) / 4;
    out.Resize(w, h, eng::Color{1, 1, 1, 1});
    for (const eng::SpriteCmd& s : list.sprites()) {
      if (s.space != eng::Space::World || s.color.a <= 0.0f) continue;
      if (s.sprite != eng::SpriteId::BlackHole && s.sprite != eng::SpriteId::PlanetDisc) continue;
      const Vec2 c = camera.WorldToScreen(s.center) * 0.25f;
      const float r = 0.5f * s.size.x * camera.pixelsPerUnit() * 0.25f;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if ((Vec2{x + 0.5f, y + 0.5f} - c).magnitude() <= r) out.Set(x, y, eng::Color{0, 0, 0, 1});
    }
    return true;
  });
  auto darkShare = [](const eng::Image& image) {
    int dark = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) dark += image.At(x, y).r < 0.5f ? 1 : 0;
    return static_cast<double>(dark) / (image.width * image.height);
  };
  // A level won by one launch, with more than one hole.
  const int n = FirstLevel([](const Shipped& s) { return s.par == 1 && !s.moves && s.holes > 1; });
  ASSERT_GT(n, 0);
  int most = 0;
  for (const Shipped& s : Catalogue()) most = s.number == n ? s.holes : most;
  ASSERT_NO_FATAL_FAILURE(OpenAndStart(n));
  ASSERT_NO_FATAL_FAILURE(Win(n, 0));
  std::vector<Vec2> holes;
  for (Body* h : Holes()) holes.push_back(loop->camera().WorldToScreen(h->position()));
  auto end = NextToTheEndDialog();
  ASSERT_NE(end, nullptr);
  ScreenshotDialog* picture = FindScreenshotDialog(*end);
  ASSERT_NE(picture, nullptr);
  ASSERT_TRUE(picture->texture() && !picture->texture()->empty());
  eng::Image whole;
  ASSERT_TRUE(platform.CaptureScreen(whole));
  const eng::Rect frame = picture->framing();
  ASSERT_EQ(holes.size(), static_cast<size_t>(most));
  for (Vec2 h : holes) EXPECT_TRUE(frame.Contains(h)) << "every black hole is in the picture";
  EXPECT_NEAR(picture->texture()->width, frame.width / 4.0f, 2.0f);
  EXPECT_NEAR(picture->texture()->height, frame.height / 4.0f, 2.0f);
  EXPECT_LT(frame.width * frame.height, 0.5f * 540.0f * 960.0f) << "less than half of the screen";
  EXPECT_GT(darkShare(*picture->texture()), 1.8 * darkShare(whole)) << "the bodies fill more of the picture than of the screen";
}

// In the drawer's list the level to play next is ringed, and a locked level answers a tap with what
// opens it, opening nothing.
TEST_F(LevelPlayTest, LockedTilesSayWhatOpensThemAndTheNextLevelStandsOut) {
  ASSERT_NO_FATAL_FAILURE(LaunchAsAPlayerWhoWon(2));
  Tap(HomeButton("view_module"));
  ASSERT_TRUE(game.ui.drawer->isPanelOpen());
  const auto& buttons = game.defaultLevels->levelButtons();
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(buttons[i]->tile->next, i == 2) << "tile " << i + 1;
  // The ring: an accent outline round the third tile, drawn in the last frame.
  const eng::Rect third = buttons[2]->tile->rect();
  bool ring = false;
  for (const eng::RectCmd& r : platform.lastFrame().rects())
    ring = ring || (r.strokeWidth > 0.0f && r.color.b > 0.8f && r.color.r < 0.1f && r.rect.x < third.x && r.rect.right() > third.right());
  EXPECT_TRUE(ring);

  struct Case {
    size_t index;
    const char* toast;
  };
  for (Case c : {Case{3, "Finish Level 3 to open this level."}, Case{10, "Locked. Levels open one by one: Level 3 is next."}}) {
    SCOPED_TRACE(c.index);
    ASSERT_TRUE(buttons[c.index]->locked());
    Tap(buttons[c.index]->tile.get());
    auto toast = Top<ui::Toast>();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text, c.toast);
    EXPECT_EQ(nav(), Nav::Home) << "nothing opened";
    EXPECT_TRUE(game.ui.drawer->isPanelOpen());
    RunFor(3.5f);
  }
  // An open level still opens at a tap.
  Tap(buttons[2]->tile.get());
  EXPECT_EQ(nav(), Nav::LevelIntro);
  EXPECT_EQ(game.level->idx, 2);
}

}  // namespace
