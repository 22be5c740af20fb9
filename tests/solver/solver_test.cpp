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
