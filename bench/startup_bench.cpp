// From the game's start to both public lists on screen, by the wall clock: the game on a fresh data
// folder with the level service it runs itself (as a player without a service URL has it), frames
// one after the other at real time, until the recent and the popular list have each refreshed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/embedded_service.h"
#include "engine/game_loop.h"
#include "engine/headless/headless_platform.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "game/game_scene.h"
#include "levels/levels.h"

namespace {

void BM_StartToBothLists(benchmark::State& state) {
  eng::Log::SetStderrLevel(eng::LogLevel::Error);
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    char pattern[] = "/tmp/tessaly-bench-start-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      state.SkipWithError("no temporary folder");
      return;
    }
    const std::string dataDir = pattern;
    bool arrived = false;
    double seconds = 0.0;
    {
      EmbeddedLevelService embedded;
      std::string error;
      if (!embedded.Start(dataDir, eng::Resources::AssetsDir(), &error)) {
        state.SkipWithError(error.c_str());
        return;
      }
      eng::HeadlessPlatform platform(540, 960);
      eng::Scene scene;
      eng::GameLoop loop(scene, platform);
      GameSceneOptions options;
      options.dataDir = dataDir;
      options.serverUrl = embedded.rootUrl();
      const auto start = Clock::now();
      GameScene game = BuildGameScene(scene, options);
      bool recent = false, popular = false;
      game.recentLevels->OnRefreshSuccess.Add(&state, [&recent] { recent = true; });
      game.popularLevels->OnRefreshSuccess.Add(&state, [&popular] { popular = true; });
      auto last = start;
      while (!(recent && popular) && Clock::now() - start < std::chrono::seconds(20)) {
        const auto now = Clock::now();
        loop.Frame(std::chrono::duration<float>(now - last).count());
        last = now;
      }
      arrived = recent && popular;
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
    if (!arrived) {
      state.SkipWithError("the lists did not arrive within 20 s");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

}  // namespace

BENCHMARK(BM_StartToBothLists)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
