// From starting a program to its first frame in a window, as a player starts the game: the program
// runs as a new process, and the time until it writes "First frame shown" is taken on this side of
// its standard error. Beside the game, a bare SDL program that shows one triangle with the same
// renderer: what the machine's window system and graphics driver cost before any game code runs.
// Needs a display: run under xvfb-run where there is none.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Seconds from starting `argv` to its "First frame shown", or a negative value when it never said so.
double SecondsToFirstFrame(std::vector<std::string> argv) {
  int out[2];
  if (pipe(out) != 0) return -1.0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  double seconds = -1.0;
  if (spawned == 0) {
    std::string seen;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
      if (seconds >= 0.0) continue;  // drain the rest so the program can finish
      seen.append(buffer, static_cast<size_t>(n));
      if (seen.find("First frame shown") != std::string::npos)
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
  close(out[0]);
  return seconds;
}

void Measure(benchmark::State& state, const std::vector<std::string>& argv, bool freshDataFolder) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no display (run under xvfb-run)");
    for (auto _ : state) {
    }
    return;
  }
  double best = 1e9;
  for (auto _ : state) {
    std::vector<std::string> args = argv;
    std::string folder;
    if (freshDataFolder) {
      char pattern[] = "/tmp/tessaly-start-XXXXXX";
      if (mkdtemp(pattern) != nullptr) folder = pattern;
      args.insert(args.end(), {"--data-dir", folder});
    }
    const double seconds = SecondsToFirstFrame(args);
    if (!folder.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    }
    if (seconds < 0.0) {
      state.SkipWithError("the program ended without showing a frame");
      break;
    }
    state.SetIterationTime(seconds);
    best = std::min(best, seconds);
  }
  state.counters["best s"] = best;
  state.counters["goal s"] = 0.15;
}

// A new player's first start: an empty data folder, the game's window, its first frame.
void BM_StartupToFirstFrame(benchmark::State& state) { Measure(state, {TESSALY_GAME_PROGRAM, "--frames", "1"}, true); }

// The same start with no window (draw lists are recorded, not shown).
void BM_StartupToFirstFrameHeadless(benchmark::State& state) {
  Measure(state, {TESSALY_GAME_PROGRAM, "--frames", "1", "--headless"}, true);
}

// The yardstick: a program that does nothing but show one triangle.
void BM_StartupBareWindow(benchmark::State& state) { Measure(state, {TESSALY_BARE_WINDOW_PROGRAM}, false); }

}  // namespace

BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupBareWindow)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupToFirstFrameHeadless)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
