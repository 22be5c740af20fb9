#pragma once
// Searches for launches that complete a level, playing it headless as a player would (see
// LevelSession), and rates how hard the level is.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/math.h"
#include "records/records.h"

// One fling: touch down at `start` at `time` seconds, pull the finger to `start + pull`, let go.
// Screen pixels, origin top left, y down.
struct SolverLaunch {
  int timeCentis = 0;
  eng::Vec2 start;
  eng::Vec2 pull;
};

struct SolverOptions {
  uint64_t seed = 1;
  int threads = 1;
  int maxLaunches = 6;
  // Candidate launches tried for each launch of the solution.
  int candidatesPerLaunch = 192;
  // Wall-clock cap on one search; it ends unsolved when reached.
  double timeLimitSeconds = 60.0;
  // Simulated seconds a launch is given to go round a black hole.
  double launchHorizon = 14.0;
  int screenWidth = 540;
  int screenHeight = 960;
  // Also try wide loops round every attracting body at once (the shortcut a check for fewer
  // launches looks for). Off, the search and its difficulty are those of earlier tables.
  bool wideLoops = false;
};

struct SolverResult {
  bool solved = false;
  std::vector<SolverLaunch> launches;
  // Share of the evenly random candidates that went into orbit at each step of the solution.
  std::vector<double> randomShares;
  // Σ −log2(share) over the steps: the bits of luck a player aiming at random would need.
  double difficulty = 0.0;
  long simulations = 0;
  // Simulated time at which the replayed solution completes the level.
  double completionTime = 0.0;
  std::string error;
};

SolverResult SolveLevel(const LevelData& level, const SolverOptions& options);

// The fewest launches a level's own goals need: a black hole that wants n planets needs n different
// ones, and every launch makes one.
int LaunchesTheGoalsNeed(const LevelData& level);

// Whether a level said to need `fewest` launches holds to it: its goals alone need that many, or a
// search for a win with fewer launches (`options` with at most fewest − 1) finds none.
struct FewestLaunchesCheck {
  bool held = false;
  // Held by the goals alone, with no search.
  bool byGoals = false;
  int goalsNeed = 0;
  // The search for fewer launches; `solved` when it found a win, whose launches are the proof.
  SolverResult fewer;
  std::string error;
};
FewestLaunchesCheck CheckFewestLaunches(const LevelData& level, int fewest, SolverOptions options);

// The launches each built-in level's description promises, by level id, from the text of
// Text/LevelLaunches.json; false with `*error` set when it does not read.
bool ReadLaunchPromises(std::string_view text, std::vector<std::pair<std::string, int>>& out, std::string* error);

// How many launches a touch script makes (fingers put down).
int CountLaunches(std::string_view script);

// The launches as a touch script for the headless platform, one finger, with `header` lines as
// comments on top.
std::string LaunchesToScript(const std::vector<SolverLaunch>& launches, const std::string& header = "");

// Plays a touch script on `level` until it is complete or `extraSeconds` after its last event;
// returns whether the level was completed, with the time in `*completionTime`.
bool ReplayTouchScript(const LevelData& level, const std::string& script, double extraSeconds,
                       double* completionTime, std::string* error, int screenWidth = 540, int screenHeight = 960);
