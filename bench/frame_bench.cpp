// Whole headless frames of the real scene: one GameLoop::Frame(1/60) per iteration, that is the
// fixed steps, every component's frame hooks and the draw list, without rasterising. Three scenes:
// a built-in level in play, the home universe and a busy sandbox. Reports µs per frame and heap
// allocations per frame in steady state. With TESSALY_TRACE_ALLOCS=1 in the environment each
// scene also prints where its steady-state allocations come from (to stderr).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/yardstick.h"
#include "engine/frame_jobs.h"
#include "engine/game_loop.h"
#include "engine/draw_mesh.h"
#include "engine/headless/headless_platform.h"
#include "engine/sdl/sdl_platform.h"
#include "engine/log.h"
#include "engine/worker_pool.h"
#include "game/game_scene.h"
#include "levels/level.h"
#include "levels/level_hint.h"
#include "levels/levels.h"
#include "services/data_manager.h"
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

// `count` small planets in the level palette's colours that all pull each other, spread over
// ±`spread` units with speeds up to ±`speed`, in a boundary far away and with collisions off: the
// busy sandbox of the benchmarks.
UniverseData Swarm(int count, unsigned seed, float spread, float speed) {
  const std::vector<eng::Color> palette = ResourceManager::instance()->colors();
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
    if (!palette.empty()) d.color = palette[static_cast<std::size_t>(i) % palette.size()];
    data.bodies.push_back(d);
  }
  return data;
}

constexpr float kDt = 1.0f / 60.0f;

// The game scene on a platform: the headless one by default, or a real window.
class FrameWorld {
 public:
  explicit FrameWorld(std::unique_ptr<eng::Platform> on = std::make_unique<eng::HeadlessPlatform>(540, 960))
      : platform(std::move(on)), loop(scene, *platform) {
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

  std::unique_ptr<eng::Platform> platform;
  eng::Scene scene;
  eng::GameLoop loop;
  GameScene game;

 private:
  std::string _dataDir;
};

void RunFrames(benchmark::State& state, FrameWorld& world, const char* name, int warmFrames = 240) {
  // Four seconds of frames first: tweens of creation finish and every buffer reaches its size (the
  // trails hold three seconds).
  for (int i = 0; i < warmFrames; ++i) world.loop.Frame(kDt);
  // Counted inside each frame only: the benchmark library's own loop allocates now and then.
  std::size_t allocations = 0, mostInAFrame = 0;
  int allocatingFrames = 0;
  const char* trace = std::getenv("TESSALY_TRACE_ALLOCS");
  const bool tracing = trace != nullptr && *trace != '\0' && *trace != '0';
  if (tracing) bench::TraceAllocations(true);
  const std::uint64_t recordBuilds = world.game.universe->stepRecordBuilds();
  for (auto _ : state) {
    const std::size_t before = bench::Allocations();
    world.loop.Frame(kDt);
    benchmark::ClobberMemory();
    const std::size_t made = bench::Allocations() - before;
    allocations += made;
    mostInAFrame = std::max(mostInAFrame, made);
    if (made != 0) ++allocatingFrames;
  }
  if (tracing) {
    bench::TraceAllocations(false);
    std::fprintf(stderr, "=== allocations in %s\n", name);
    bench::PrintAllocationTraces(stderr);
  }
  // What the last frame hands to the rasteriser, built by the same mesher the window uses.
  eng::DrawMesher mesher;
  mesher.Build(world.loop.drawList(), world.loop.camera());
  const eng::MeshStats mesh = mesher.stats();
  state.counters["vertices"] = static_cast<double>(mesh.vertices);
  state.counters["triangles"] = static_cast<double>(mesh.triangles);
  state.counters["draw calls"] = static_cast<double>(mesh.drawCalls);
  state.counters["allocating frames"] = allocatingFrames;
  // An event's frame (a change of state sending its analytics, a toast) rather than the average.
  state.counters["most allocs in a frame"] = static_cast<double>(mostInAFrame);
  state.counters["allocs/frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["bodies"] = world.game.universe->numActiveBodies();
  // Frames in which the gravity step had to walk the bodies again rather than reuse its record.
  state.counters["gravity record builds/frame"] =
      static_cast<double>(world.game.universe->stepRecordBuilds() - recordBuilds) / static_cast<double>(state.iterations());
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

// The sandbox at its busiest: `count` planets that all pull each other, two of them selected so that
// their previews show, and the field display on.
void MakeBusySandbox(FrameWorld& world, int count) {
  // A player who has been here before: the welcome dialog is not in the way.
  DataManager::instance()->setSandboxIntroSeen(true);
  world.game.navigation->setState(NavigationState::Sandbox);
  world.game.universe->ClearBodies();
  world.game.boundary->setRadius(1e6f);
  world.game.universe->Deserialize(Swarm(count, 11, 4.0f, 0.3f));
  world.loop.Frame(kDt);
  const auto& bodies = world.game.universe->bodies();
  // New bodies hold still while they appear, and only a moving body shows its free flight.
  for (int i = 0; i < 600 && !bodies[0]->dynamic(); ++i) world.loop.Frame(kDt);
  bodies[0]->setSelected(true);
  bodies[1]->setSelected(true);
  world.game.fieldVisualization->setVisible(true);
}

void BM_FrameSandbox(benchmark::State& state) {
  FrameWorld world;
  MakeBusySandbox(world, 500);
  // The pulse rings of 500 bodies take a few periods to fill their pool.
  RunFrames(state, world, "sandbox", 600);
  const auto& bodies = world.game.universe->bodies();
  state.counters["preview points"] =
      static_cast<double>(bodies[0]->trajectory->points().size() + bodies[1]->trajectory->points().size());
  state.counters["field strokes"] = static_cast<double>(world.game.fieldVisualization->points().size() / 2);
}

// The window's share of a busy sandbox frame of `count` planets on the main thread, without a
// window: turning the frame's draw list into the triangles handed to the rasteriser, and how many.
void BM_MeshSandbox(benchmark::State& state) {
  FrameWorld world;
  MakeBusySandbox(world, static_cast<int>(state.range(0)));
  for (int i = 0; i < 300; ++i) world.loop.Frame(kDt);
  eng::DrawMesher mesher;
  for (auto _ : state) {
    mesher.Build(world.loop.drawList(), world.loop.camera());
    benchmark::DoNotOptimize(mesher.vertices().data());
  }
  const eng::MeshStats mesh = mesher.stats();
  state.counters["vertices"] = static_cast<double>(mesh.vertices);
  state.counters["triangles"] = static_cast<double>(mesh.triangles);
  state.counters["draw calls"] = static_cast<double>(mesh.drawCalls);
}

// The busy sandbox of `count` planets in a real window (run under xvfb-run where there is no
// display): the scene's frame, the SDL renderer's triangles and the present, timed on the wall
// clock. "fps" is frames per second; the mesh figures are those of the last frame shown.
void BM_WindowSandbox(benchmark::State& state) {
  eng::SdlPlatformOptions options;
  options.vsync = false;  // the frame's own cost, not the display's pace
  std::unique_ptr<eng::SdlPlatform> window = eng::SdlPlatform::Create(options);
  if (window == nullptr) {
    state.SkipWithError("no window could be opened (run under xvfb-run)");
    for (auto _ : state) {
    }
    return;
  }
  eng::SdlPlatform* sdl = window.get();
  FrameWorld world(std::move(window));
  MakeBusySandbox(world, static_cast<int>(state.range(0)));
  for (int i = 0; i < 300; ++i) world.loop.Frame(kDt);
  for (auto _ : state) world.loop.Frame(kDt);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  const eng::MeshStats mesh = sdl->meshStats();
  state.counters["vertices"] = static_cast<double>(mesh.vertices);
  state.counters["triangles"] = static_cast<double>(mesh.triangles);
  state.counters["draw calls"] = static_cast<double>(mesh.drawCalls);
  state.counters["cores"] = eng::WorkerPool::AvailableProcessors();
  state.SetLabel(sdl->rendererName());
  // A look at what was measured: TESSALY_BENCH_SCREENSHOT=file.png saves the last frame.
  if (const char* shot = std::getenv("TESSALY_BENCH_SCREENSHOT")) sdl->SaveScreenshot(shot);
}

// A plain universe of N planets that all pull each other, watched in the sandbox with trails off
// (the trail duration set to 0), nothing selected and the field off, on 1, 2, 4 or 8 threads (give the process that many cores with
// taskset). "fps" is frames per wall-clock second; "x 1 thread" the speed-up over the same frames
// on one thread, measured in alternating turns of six frames (five fixed steps) each.
void BM_FramePlain(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  FrameWorld world;
  world.game.navigation->setState(NavigationState::Sandbox);
  world.game.universe->ClearBodies();
  world.game.boundary->setRadius(1e6f);
  world.game.universe->Deserialize(Swarm(count, 3, 8.0f, 0.2f));
  // After the sandbox's own reset, which restores the default trail duration half a second in.
  for (int i = 0; i < 60; ++i) world.loop.Frame(kDt);
  world.game.universe->setTrailDuration(0.0f);
  eng::FrameJobs& jobs = eng::FrameJobs::Of(world.scene);
  jobs.setThreads(threads);
  RunFrames(state, world, "plain");
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  auto sixFrames = [&](int n) {
    jobs.setThreads(n);
    for (int i = 0; i < 6; ++i) world.loop.Frame(kDt);
  };
  auto best = bench::BestSecondsPerCall(3, 0.1, [&] { sixFrames(threads); }, [&] { sixFrames(1); });
  state.counters["x 1 thread"] = best[1] / best[0];
  state.counters["cores"] = eng::WorkerPool::AvailableProcessors();
  jobs.setThreads(threads);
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
BENCHMARK(BM_MeshSandbox)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowSandbox)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WindowSandbox)->Name("ShotSandbox")->Arg(300)->Iterations(60)->UseRealTime();
BENCHMARK(BM_FramePlain)->ArgsProduct({{3000}, {1, 2, 4, 8}})->Args({5000, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
// Run alone (--benchmark_filter=PeakMemory) for the figure of 2000 bodies by itself: the peak is
// the process's, so earlier benchmarks in the same run count too.
BENCHMARK(BM_PeakMemory2000)->Iterations(20)->Unit(benchmark::kMillisecond);
