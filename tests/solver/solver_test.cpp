// The shipped levels are winnable: their stored solutions win when replayed as touches, and the
// search finds answers on its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/log.h"
#include "engine/resources.h"
#include "game/level_session.h"
#include "game/level_solver.h"
#include "levels/stored_solution.h"
#include "simulation/body.h"
#include "records/records.h"
#include "simulation/universe.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ShippedLevels : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(FromJsonText(ReadFile(eng::Resources::AssetsDir() + "/Text/Levels.json"), levels_, &error)) << error;
    ASSERT_GE(levels_.levels.size(), 30u);
  }
  static std::string SolutionPath(size_t index) {
    char name[64];
    std::snprintf(name, sizeof name, "/Text/Solutions/level-%02zu.txt", index + 1);
    return eng::Resources::AssetsDir() + name;
  }
  LevelsData levels_;
};

TEST_F(ShippedLevels, EveryStoredSolutionCompletesItsLevel) {
  for (size_t i = 0; i < levels_.levels.size(); ++i) {
    SCOPED_TRACE("level " + std::to_string(i + 1));
    const std::string script = ReadFile(SolutionPath(i));
    ASSERT_FALSE(script.empty()) << "no stored solution at " << SolutionPath(i);
    double t = 0.0;
    std::string error;
    EXPECT_TRUE(ReplayTouchScript(levels_.levels[i], script, 20.0, &t, &error)) << error;
  }
}

// The sanitizers make a simulation some twenty times slower: there the search for fewer launches
// only walks its code, and the release build runs it with a real budget (tools/level-table.sh
// --check-fewest runs the full one).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kPromiseCandidates = 4;
#else
constexpr int kPromiseCandidates = 24;
#endif

// What a level's description promises is held against its stored solution and the search: the
// stored win uses exactly the promised launches, and no win with fewer turns up (or the goals
// alone need that many).
TEST_F(ShippedLevels, EveryLevelTakesTheLaunchesItsDescriptionPromises) {
  std::vector<std::pair<std::string, int>> promises;
  std::string error;
  ASSERT_TRUE(ReadLaunchPromises(ReadFile(eng::Resources::AssetsDir() + "/Text/LevelLaunches.json"), promises, &error))
      << error;
  ASSERT_EQ(promises.size(), levels_.levels.size());
  SolverOptions budget;
  budget.threads = 2;
  budget.candidatesPerLaunch = kPromiseCandidates;
  // Never the clock: a search cut short would find nothing and pass.
  budget.timeLimitSeconds = 600.0;
  for (size_t i = 0; i < levels_.levels.size(); ++i) {
    const LevelData& level = levels_.levels[i];
    SCOPED_TRACE("level " + std::to_string(i + 1) + " \"" + level.title + "\"");
    ASSERT_EQ(promises[i].first, level.id);
    const int promised = promises[i].second;
    EXPECT_EQ(CountLaunches(ReadFile(SolutionPath(i))), promised) << "the stored solution's launches";
    const FewestLaunchesCheck check = CheckFewestLaunches(level, promised, budget);
    EXPECT_TRUE(check.held) << check.error << "\n" << LaunchesToScript(check.fewer.launches);
  }
}

// The check finds the fault it is there for: one loop round all of a level's holes winning what
// is said to need a launch for each, and a promise below what the goals need.
TEST_F(ShippedLevels, ABrokenPromiseIsFoundWithTheWinThatBreaksIt) {
  const LevelData* company = nullptr;  // one hole that wants two planets
  for (const LevelData& l : levels_.levels) {
    int holes = 0, goals = 0;
    for (const BodyData& b : l.universe.bodies)
      if (b.type == BodyType::BlackHole) ++holes, goals += b.goal;
    if (holes == 1 && goals == 2 && l.universe.bodies.size() == 1 && l.universe.boundary.radius == 0.0f && !company)
      company = &l;
  }
  ASSERT_NE(company, nullptr);
  SolverOptions budget;
  budget.threads = 2;
  budget.candidatesPerLaunch = 16;
  budget.timeLimitSeconds = 600.0;

  // Two holes that each want a planet, so close together that one orbit goes round both: said to
  // need a launch for each, it is won with one.
  LevelData pair = *company;
  pair.universe.bodies.assign(2, company->universe.bodies[0]);
  pair.universe.bodies[0].position = {-0.5f, 0.0f};
  pair.universe.bodies[1].position = {0.5f, 0.0f};
  for (BodyData& b : pair.universe.bodies) b.goal = 1;
  FewestLaunchesCheck c = CheckFewestLaunches(pair, 2, budget);
  EXPECT_FALSE(c.held);
  ASSERT_TRUE(c.fewer.solved) << c.error;
  EXPECT_EQ(c.fewer.launches.size(), 1u);
  EXPECT_NE(c.error.find("won with 1 launches"), std::string::npos) << c.error;
  std::string error;
  EXPECT_TRUE(ReplayTouchScript(pair, LaunchesToScript(c.fewer.launches), 20.0, nullptr, &error)) << error;

  struct Case {
    int promised;
    bool held;
    bool byGoals;
  };
  for (const Case& k : {Case{1, false, false}, Case{2, true, true}, Case{0, false, false}}) {
    SCOPED_TRACE("company promised " + std::to_string(k.promised));
    c = CheckFewestLaunches(*company, k.promised, budget);
    EXPECT_EQ(c.goalsNeed, 2);
    EXPECT_EQ(c.held, k.held);
    EXPECT_EQ(c.byGoals, k.byGoals);
    EXPECT_EQ(c.error.empty(), k.held) << c.error;
    EXPECT_EQ(c.fewer.simulations, 0) << "the goals decide it without a search";
  }
  // With no goal at all a level is won before any launch, so no promise holds.
  LevelData idle = *company;
  for (BodyData& b : idle.universe.bodies) b.goal = 0;
  c = CheckFewestLaunches(idle, 1, budget);
  EXPECT_FALSE(c.held);
  EXPECT_NE(c.error.find("no goals"), std::string::npos) << c.error;
}

TEST(LaunchPromises, BadFilesAreRefusedWithAReasonAndGoodOnesRead) {
  struct Case {
    const char* text;
    const char* reason;  // empty: reads
  };
  const Case cases[] = {
      {R"({"levels": [{"id": "level-01", "fewestLaunches": 1}, {"id": "b", "fewestLaunches": 3}]})", ""},
      {"", "not a JSON object"},
      {"[1, 2]", "not a JSON object"},
      {R"({"levels": 3})", "no \"levels\" list"},
      {R"({"levels": [{"id": "a"}]})", "entry 0"},
      {R"({"levels": [{"id": "a", "fewestLaunches": 1}, {"id": 2, "fewestLaunches": 1}]})", "entry 1"},
      {R"({"levels": [{"id": "a", "fewestLaunches": 1.5}]})", "entry 0"},
      {R"({"levels": [{"id": "a", "fewestLaunches": 0}]})", "not between 1 and 100"},
      {R"({"levels": [{"id": "a", "fewestLaunches": 1000000000000}]})", "not between 1 and 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::pair<std::string, int>> out{{"kept", 7}};
    std::string error;
    const bool ok = ReadLaunchPromises(c.text, out, &error);
    EXPECT_EQ(ok, *c.reason == '\0');
    if (ok) {
      ASSERT_EQ(out.size(), 2u);
      EXPECT_EQ(out[1], (std::pair<std::string, int>{"b", 3}));
    } else {
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
      // What was there before is kept.
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(out[0].first, "kept");
    }
  }
  // Nesting deep enough to hurt a parser is refused before it is parsed.
  std::vector<std::pair<std::string, int>> out;
  std::string error;
  EXPECT_FALSE(ReadLaunchPromises(std::string(100000, '[') + std::string(100000, ']'), out, &error));
  EXPECT_NE(error.find("not a JSON object"), std::string::npos) << error;
  EXPECT_EQ(CountLaunches("0.5 down 0 1 1\n0.6 up 0\n# a comment\n1.0 down 0 5 5\n1.2 move 0 6 6\n1.3 up 0\n"), 2);
  EXPECT_EQ(CountLaunches("0.5 jump 0\n"), -1);
}

TEST_F(ShippedLevels, AStoredSolutionDoesNotWinAnotherLevel) {
  // Level 1 wants one orbit; the last level wants several round three holes.
  const std::string script = ReadFile(SolutionPath(0));
  std::string error;
  EXPECT_FALSE(ReplayTouchScript(levels_.levels.back(), script, 20.0, nullptr, &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(ShippedLevels, SearchSolvesEarlyLevelsAndItsScriptsReplay) {
  // Few candidates per launch keep the search short, under the sanitizers too.
  SolverOptions options;
  options.threads = 2;
  options.candidatesPerLaunch = 48;
  options.timeLimitSeconds = 20.0;
  for (size_t index : {size_t{0}, size_t{5}}) {
    SCOPED_TRACE("level " + std::to_string(index + 1));
    SolverResult r = SolveLevel(levels_.levels[index], options);
    ASSERT_TRUE(r.solved) << r.error;
    ASSERT_FALSE(r.launches.empty());
    EXPECT_LE(static_cast<int>(r.launches.size()), options.maxLaunches);
    EXPECT_EQ(r.randomShares.size(), r.launches.size());
    EXPECT_GT(r.difficulty, 0.0);
    for (const SolverLaunch& l : r.launches) {
      // Only what a player can do on a 540×960 portrait screen.
      EXPECT_GE(l.start.x, 0.0f);
      EXPECT_LE(l.start.x, 540.0f);
      EXPECT_GE(l.start.y, 0.0f);
      EXPECT_LE(l.start.y, 960.0f);
      EXPECT_GE(l.start.x + l.pull.x, 0.0f);
      EXPECT_LE(l.start.x + l.pull.x, 540.0f);
      EXPECT_GE(l.start.y + l.pull.y, 0.0f);
      EXPECT_LE(l.start.y + l.pull.y, 960.0f);
    }
    std::string error;
    EXPECT_TRUE(ReplayTouchScript(levels_.levels[index], LaunchesToScript(r.launches, "test"), 20.0, nullptr, &error))
        << error;
  }
}

TEST_F(ShippedLevels, SameSeedSameAnswerWhateverTheThreads) {
  SolverOptions one;
  one.seed = 7;
  one.threads = 1;
  one.candidatesPerLaunch = 64;
  one.maxLaunches = 2;
  SolverOptions three = one;
  three.threads = 3;
  const SolverResult a = SolveLevel(levels_.levels[0], one);
  const SolverResult b = SolveLevel(levels_.levels[0], three);
  ASSERT_TRUE(a.solved) << a.error;
  EXPECT_EQ(LaunchesToScript(a.launches), LaunchesToScript(b.launches));
  EXPECT_EQ(a.difficulty, b.difficulty);
}

TEST_F(ShippedLevels, TouchOutsideTheBoundaryMakesNoPlanet) {
  // "Squeeze" has a small boundary: a touch at the screen's corner is outside it.
  const LevelData* small = nullptr;
  for (const LevelData& l : levels_.levels)
    if (l.universe.boundary.radius > 0.0f && l.universe.boundary.radius < 4.0f) small = &l;
  ASSERT_NE(small, nullptr);
  LevelSession session(*small);
  EXPECT_FALSE(session.TouchAllowed({20.0f, 20.0f}));
  EXPECT_TRUE(session.TouchAllowed({270.0f, 400.0f}) || session.TouchAllowed({200.0f, 480.0f}));
  ASSERT_TRUE(session.SetScript("0.10 down 0 20 20\n0.20 move 0 60 60\n0.30 up 0\n"));
  for (int i = 0; i < 60; ++i) session.Frame();
  EXPECT_EQ(session.numLaunched(), 0);
}

TEST_F(ShippedLevels, PullLaunchesOppositeToTheFinger) {
  LevelSession session(levels_.levels[0]);
  // Finger 54 px (one world unit) to the right of the touch point: the planet flies left at 1.15.
  ASSERT_TRUE(session.SetScript("0.10 down 0 100 200\n0.20 move 0 154 200\n0.30 up 0\n"));
  for (int i = 0; i < 60 && session.numLaunched() == 0; ++i) session.Frame();
  ASSERT_EQ(session.numLaunched(), 1);
  const Body* planet = nullptr;
  for (Body* b : session.universe()->bodies())
    if (b->active() && b->type() == BodyType::Planet) planet = b;
  ASSERT_NE(planet, nullptr);
  // Gravity of the distant hole changes this by far less than the launch speed.
  EXPECT_NEAR(planet->velocity().x, -1.15f, 0.1f);
  EXPECT_NEAR(planet->velocity().y, 0.0f, 0.1f);
}

// The launched planet of a session, and its velocity right after the slingshot let go.
const Body* LaunchedPlanet(LevelSession& session, int maxFrames = 90) {
  for (int i = 0; i < maxFrames && session.numLaunched() == 0; ++i) session.Frame();
  for (Body* b : session.universe()->bodies())
    if (b->active() && b->type() == BodyType::Planet) return b;
  return nullptr;
}

TEST_F(ShippedLevels, AFingerAtRestLocksTheLaunchBeforeALateFlick) {
  // The slingshot's rest lock: a finger resting longer than its lock time fixes the pull, so a flick
  // just before lifting does not change the launch. Resting 54 px right of the touch point, then
  // flicking to 108 px and lifting at once, flings the planet at 1.15 and not 2.3 units/s.
  LevelSession session(levels_.levels[0]);
  ASSERT_TRUE(session.SetScript("0.10 down 0 100 200\n0.15 move 0 154 200\n0.70 move 0 208 200\n0.72 up 0\n"));
  const Body* planet = LaunchedPlanet(session);
  ASSERT_NE(planet, nullptr);
  EXPECT_NEAR(planet->velocity().x, -1.15f, 0.1f);

  // Without the rest the flick counts.
  LevelSession quick(levels_.levels[0]);
  ASSERT_TRUE(quick.SetScript("0.10 down 0 100 200\n0.15 move 0 154 200\n0.30 move 0 208 200\n0.32 up 0\n"));
  planet = LaunchedPlanet(quick);
  ASSERT_NE(planet, nullptr);
  EXPECT_NEAR(planet->velocity().x, -2.3f, 0.1f);
}

TEST_F(ShippedLevels, TouchOnABlackHoleMakesNoPlanet) {
  LevelSession session(levels_.levels[0]);
  const Body* hole = nullptr;
  for (Body* b : session.universe()->bodies())
    if (b->type() == BodyType::BlackHole) hole = b;
  ASSERT_NE(hole, nullptr);
  const eng::Vec2 px = session.camera().WorldToScreen(hole->position());
  EXPECT_FALSE(session.TouchAllowed(px));
  ASSERT_TRUE(session.SetScript(eng::Format("0.10 down 0 {0} {1}\n0.20 move 0 {2} {1}\n0.30 up 0\n",
                                            static_cast<int>(px.x), static_cast<int>(px.y),
                                            static_cast<int>(px.x) + 60)));
  for (int i = 0; i < 60; ++i) session.Frame();
  EXPECT_EQ(session.numLaunched(), 0);
  for (const Body* b : session.universe()->bodies()) EXPECT_NE(b->type(), BodyType::Planet);
}

TEST_F(ShippedLevels, ASessionWritesNothingToTheDataFolder) {
  char pattern[] = "/tmp/tessaly-solver-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const char* old = std::getenv("TESSALY_DATA_DIR");
  const std::string saved = old ? old : "";
  setenv("TESSALY_DATA_DIR", pattern, 1);
  {
    LevelSession session(levels_.levels[0]);
    ASSERT_TRUE(session.SetScript("0.10 down 0 100 200\n0.20 move 0 154 200\n0.30 up 0\n"));
    for (int i = 0; i < 60; ++i) session.Frame();
  }
  if (old) setenv("TESSALY_DATA_DIR", saved.c_str(), 1);
  else unsetenv("TESSALY_DATA_DIR");
  EXPECT_TRUE(std::filesystem::is_empty(pattern));
  std::filesystem::remove_all(pattern);
}

TEST(TouchScripts, BadScriptsAndLevelsAreRefusedWithAReason) {
  LevelData level;
  std::string error;
  EXPECT_FALSE(ReplayTouchScript(level, "0.1 down 0 1 1\n", 1.0, nullptr, &error));
  EXPECT_NE(error.find("cannot be played"), std::string::npos) << error;
  std::vector<eng::ScriptEvent> events;
  error.clear();
  EXPECT_FALSE(ParseTouchScript("0.5 jump 0 1 2\n", events, &error));
  EXPECT_NE(error.find("line 1"), std::string::npos) << error;
  SolverResult r = SolveLevel(level, SolverOptions{});
  EXPECT_FALSE(r.solved);
  EXPECT_FALSE(r.error.empty());
}

}  // namespace

namespace {

// Progress after the first launch of `script` on `level` in a session `w` × `h`, taken when the
// script's second launch comes (or when the level is won: its goal total).
int FirstStepProgress(const LevelData& level, const std::string& script, double secondLaunch, int w, int h) {
  LevelSession session(level, w, h);
  if (!session.SetScript(script)) return -1;
  while (session.time() < secondLaunch - 0.05) {
    session.Frame();
    if (session.complete()) return session.goalTotal();
  }
  return session.goalProgress();
}

}  // namespace

// The hint of every shipped level, its first stored launch put on a portrait and a landscape screen
// as the game draws it, replayed as touches, makes the progress the solver's own first launch made.
TEST_F(ShippedLevels, EveryLevelsHintMakesTheSolversFirstProgressInBothOrientations) {
  struct Screen {
    int w, h;
  };
  for (size_t i = 0; i < levels_.levels.size(); ++i) {
    SCOPED_TRACE("level " + std::to_string(i + 1));
    const std::string text = ReadFile(SolutionPath(i));
    std::string error;
    const std::optional<StoredSolution> solution = StoredSolution::Parse(text, &error);
    ASSERT_TRUE(solution.has_value()) << error;
    ASSERT_GE(solution->par(), 1);
    const StoredSolution::Launch& first = solution->launches()[0];
    const double second = solution->par() > 1 ? solution->launches()[1].downTime : first.upTime + 25.0;
    const int recorded = FirstStepProgress(levels_.levels[i], text, second, 540, 960);
    ASSERT_GT(recorded, 0) << "the solver's first launch made progress";
    for (Screen s : {Screen{540, 960}, Screen{960, 540}}) {
      SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
      LevelSession probe(levels_.levels[i], s.w, s.h);
      const StoredSolution::Pull pull = solution->PullOn(0, probe.camera(), s.w <= s.h);
      char script[160];
      std::snprintf(script, sizeof script, "%.2f down 0 %.3f %.3f\n%.2f move 0 %.3f %.3f\n%.2f up 0\n", first.downTime,
                    pull.start.x, pull.start.y, first.downTime + 0.2, pull.finger.x, pull.finger.y, first.upTime);
      EXPECT_EQ(FirstStepProgress(levels_.levels[i], script, second, s.w, s.h), recorded);
    }
  }
}

TEST(StoredSolutions, ScriptsThatAreNotASolutionAreRefusedWithTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"0.5 down 0 10 10\n0.6 move 0 20 20\n", "line 3: the last launch never lets go"},
      {"0.5 down 0 10 10\n0.6 down 0 20 20\n0.7 up 0\n", "line 2: a second finger down before the first one lifted"},
      {"0.5 move 0 10 10\n", "line 1: a move with no finger down"},
      {"0.5 up 0\n", "line 1: an up with no finger down"},
      {"0.5 down 1 10 10\n0.7 up 1\n", "line 1: a stored solution plays with one finger, 0"},
      {"0.5 down 0 10 10\n0.4 up 0\n", "line 2: the time is not a number after the one before"},
      {"0.5 down 0 nan 10\n0.7 up 0\n", "line 1: a touch needs a point, X Y in pixels"},
      {"0.5 tap 0 10 10\n", "line 1: not a touch of the form \"TIME down|move|up 0 [X Y]\""},
      {"0.5 down 0 10\n", "line 1: a touch needs a point, X Y in pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(StoredSolution::Parse(c.text, &error).has_value());
    EXPECT_EQ(error, c.error);
  }
  std::string many;
  for (size_t i = 0; i <= StoredSolution::kMaxLaunches; ++i) many += std::to_string(i) + " down 0 1 1\n" + std::to_string(i) + ".5 up 0\n";
  std::string error;
  EXPECT_FALSE(StoredSolution::Parse(many, &error).has_value());
  EXPECT_NE(error.find("more than"), std::string::npos) << error;
  EXPECT_FALSE(StoredSolution::ForLevel("../Levels").has_value()) << "an id is no path";

  const auto read = StoredSolution::Parse("# on a 960x540 landscape screen\n1 down 0 5 6\n1.1 move 0 7 8\n1.3 up 0\n");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->screenWidth(), 960);
  EXPECT_EQ(read->screenHeight(), 540);
  ASSERT_EQ(read->par(), 1);
  EXPECT_EQ(read->launches()[0].start, (eng::Vec2{5, 6}));
  EXPECT_EQ(read->launches()[0].finger, (eng::Vec2{7, 8}));
  EXPECT_DOUBLE_EQ(read->launches()[0].upTime, 1.3);
}
