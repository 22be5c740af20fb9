// Whole headless frames of the real scene: one GameLoop::Frame(1/60) per iteration, that is the
// fixed steps, every component's frame hooks and the draw list, without rasterising. Three scenes:
// a built-in level in play, the home universe and a busy sandbox. Reports µs per frame and heap
// allocations per frame in steady state. With TESSALY_TRACE_ALLOCS=1 in the environment each
// scene also prints where its steady-state allocations come from (to stderr).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "engine/game_loop.h"
#include "engine/headless/headless_platform.h"
#include "engine/log.h"
#include "game/game_scene.h"
#include "levels/level.h"
#include "levels/level_hint.h"
#include "levels/levels.h"
#include "levels/navigation_fsm.h"
#include "services/resource_manager.h"
#include "simulation/tuning.h"
#include "simulation/body.h"
#include "simulation/body_factory.h"
#include "simulation/universe.h"
#include "simulation/universe_boundary.h"
#include "visuals/body_trajectory.h"
#include "visuals/field_visualization.h"

namespace {

// `count` small planets that all pull each other, spread over ±`spread` units with speeds up to
// ±`speed`, in a boundary far away and with collisions off: the busy sandbox of the benchmarks.
UniverseData Swarm(int count, unsigned seed, float spread, float speed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> pos(-spread, spread), vel(-speed, speed);
  UniverseData data;
  data.boundary.radius = 1e6f;
  data.collisionsDisabled = true;
  for (int i = 0; i < count; ++i) {
    BodyData d;
    d.type = BodyType::Planet;
    d.position = {pos(rng), pos(rng)};
    if (speed > 0.0f) d.velocity = {vel(rng), vel(rng)};
    d.dynamic = true;
    d.mass = 0.05f;
    d.radius = 0.05f;
    d.effect = 1.0f;
    data.bodies.push_back(d);
  }
  return data;
}

constexpr float kDt = 1.0f / 60.0f;

class FrameWorld {
 public:
  FrameWorld() {
    eng::Log::SetStderrLevel(eng::LogLevel::Error);
    char pattern[] = "/tmp/tessaly-bench-XXXXXX";
    if (mkdtemp(pattern) != nullptr) _dataDir = pattern;
    GameSceneOptions options;
    options.dataDir = _dataDir;
    game = BuildGameScene(scene, options);
    loop.Frame(kDt);
  }
  ~FrameWorld() {
    std::error_code ec;
    if (!_dataDir.empty()) std::filesystem::remove_all(_dataDir, ec);
  }
  FrameWorld(const FrameWorld&) = delete;
  FrameWorld& operator=(const FrameWorld&) = delete;

  ResourceManager& resources() { return *ResourceManager::instance(); }

  void Load(const LevelData& level, NavigationState state) {
    game.universe->Deserialize(level.universe);
    game.templateBody->Deserialize(level.bodyTemplate);
    game.universe->ClearPlanets();
    game.navigation->setState(state);
    loop.Frame(kDt);
  }

  // A planet from the level's template, launched as a release of the slingshot would launch it.
  Body* Launch(eng::Vec2 at, eng::Vec2 pull) {
    Body* b = game.factory->Spawn();
    b->setPosition(at);
    b->setActive(true);
    b->AddForce(pull * (b->mass() * tuning::kSlingshotFactor), eng::ForceMode::Impulse);
    return b;
  }

  eng::HeadlessPlatform platform{540, 960};
  eng::Scene scene;
  eng::GameLoop loop{scene, platform};
  GameScene game;

 private:
  std::string _dataDir;
};

void RunFrames(benchmark::State& state, FrameWorld& world, const char* name, int warmFrames = 240) {
  // Four seconds of frames first: tweens of creation finish and every buffer reaches its size (the
  // trails hold three seconds).
  for (int i = 0; i < warmFrames; ++i) world.loop.Frame(kDt);
  // Counted inside each frame only: the benchmark library's own loop allocates now and then.
  std::size_t allocations = 0;
  int allocatingFrames = 0;
  const char* trace = std::getenv("TESSALY_TRACE_ALLOCS");
  const bool tracing = trace != nullptr && *trace != '\0' && *trace != '0';
  if (tracing) bench::TraceAllocations(true);
  for (auto _ : state) {
    const std::size_t before = bench::Allocations();
    world.loop.Frame(kDt);
    benchmark::ClobberMemory();
    const std::size_t made = bench::Allocations() - before;
    allocations += made;
    if (made != 0) ++allocatingFrames;
  }
  if (tracing) {
    bench::TraceAllocations(false);
    std::fprintf(stderr, "=== allocations in %s\n", name);
    bench::PrintAllocationTraces(stderr);
  }
  state.counters["allocating frames"] = allocatingFrames;
  state.counters["allocs/frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["bodies"] = world.game.universe->numActiveBodies();
}

// Built-in level 10 in play with two planets launched into it.
void BM_FrameLevel(benchmark::State& state) {
  FrameWorld world;
  world.Load(world.resources().levels().levels.at(9), NavigationState::Level);
  world.Launch({-2.5f, 0.0f}, {0.0f, 1.7f});
  world.Launch({2.5f, 0.5f}, {0.0f, -1.5f});
  RunFrames(state, world, "level");
}

// Built-in level 2 opened from its list and started, as a player does, three planets let go beside a
// black hole and swallowed: the HUD shows the level's name and count, and the solver's ghost pull
// plays over the universe.
void BM_FrameLevelHint(benchmark::State& state) {
  FrameWorld world;
  world.game.defaultLevels->OpenLevel(1);
  world.game.level->BeginLevel();
  world.loop.Frame(kDt);
  // Just above the level's first black hole: a planet let go there falls in.
  eng::Vec2 above{270, 300};
  for (Body* b : world.game.universe->bodies())
    if (b->type() == BodyType::BlackHole) {
      above = world.loop.camera().WorldToScreen(b->position() + eng::Vec2{0.0f, b->radius() + 0.35f});
      break;
    }
  std::string touches;
  for (int i = 0; i < 3; ++i)
    touches += eng::Format("{0} down 0 {2} {3}\n{1} up 0\n", 0.2 + 1.5 * i, 0.3 + 1.5 * i, above.x, above.y);
  world.loop.LoadScriptText(touches);
  for (int i = 0; i < 600 && !world.game.levelHint->shown(); ++i) world.loop.Frame(kDt);
  if (!world.game.levelHint->shown()) {
    state.SkipWithError("the hint did not show");
    return;
  }
  RunFrames(state, world, "level hint");
  state.counters["hint shown"] = world.game.levelHint->shown() ? 1 : 0;
}

// The home screen's universe, watched.
void BM_FrameHome(benchmark::State& state) {
  FrameWorld world;
  world.Load(world.resources().home().level, NavigationState::Home);
  RunFrames(state, world, "home");
}

// The sandbox at its busiest: 500 planets that all pull each other, two of them selected so that
// their previews show, and the field display on.
void BM_FrameSandbox(benchmark::State& state) {
  FrameWorld world;
  world.game.navigation->setState(NavigationState::Sandbox);
  world.game.universe->ClearBodies();
  world.game.boundary->setRadius(1e6f);
  world.game.universe->Deserialize(Swarm(500, 11, 4.0f, 0.3f));
  world.loop.Frame(kDt);
  const auto& bodies = world.game.universe->bodies();
  // New bodies hold still while they appear, and only a moving body shows its free flight.
  for (int i = 0; i < 600 && !bodies[0]->dynamic(); ++i) world.loop.Frame(kDt);
  bodies[0]->setSelected(true);
  bodies[1]->setSelected(true);
  world.game.fieldVisualization->setVisible(true);
  // The pulse rings of 500 bodies take a few periods to fill their pool.
  RunFrames(state, world, "sandbox", 600);
  state.counters["preview points"] =
      static_cast<double>(bodies[0]->trajectory->points().size() + bodies[1]->trajectory->points().size());
  state.counters["field strokes"] = static_cast<double>(world.game.fieldVisualization->points().size() / 2);
}

// Resident set of a universe of 2000 moving, pulling bodies after some steps and a preview and
// the field: the peak this process reached (VmHWM), read from the kernel.
long ResidentPeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

void BM_PeakMemory2000(benchmark::State& state) {
  FrameWorld world;
  world.game.navigation->setState(NavigationState::Sandbox);
  world.game.universe->Deserialize(Swarm(2000, 5, 8.0f, 0.0f));
  world.game.universe->bodies()[0]->setSelected(true);
  world.game.fieldVisualization->setVisible(true);
  for (auto _ : state) world.loop.Frame(kDt);
  state.counters["VmHWM MB"] = static_cast<double>(ResidentPeakKb()) / 1024.0;
  state.counters["bodies"] = world.game.universe->numActiveBodies();
}

}  // namespace

BENCHMARK(BM_FrameLevel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameLevelHint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameHome)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameSandbox)->Unit(benchmark::kMicrosecond);
// Run alone (--benchmark_filter=PeakMemory) for the figure of 2000 bodies by itself: the peak is
// the process's, so earlier benchmarks in the same run count too.
BENCHMARK(BM_PeakMemory2000)->Iterations(20)->Unit(benchmark::kMillisecond);
