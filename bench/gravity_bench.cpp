// The hot paths of the simulation: the gravity step for N moving × M pulling bodies, the reference
// kernel beside it, the preview, the field display and one orbit-tracking pass. Each reports its
// throughput and the heap allocations it makes per call.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/reference_kernel.h"
#include "bench/yardstick.h"
#include "core/pool.h"
#include "core/time_manager.h"
#include "engine/frame_jobs.h"
#include "engine/worker_pool.h"
#include "engine/screen.h"
#include "game/body_prefab.h"
#include "services/resource_manager.h"
#include "simulation/body.h"
#include "simulation/body_orbit_tracking.h"
#include "simulation/body_simulation.h"
#include "simulation/universe.h"
#include "simulation/universe_boundary.h"

namespace {

struct GravityWorld {
  eng::Scene scene;
  Universe* universe = nullptr;
  std::vector<Body*> moving;
  std::vector<Body*> pulling;
  std::mt19937 rng{7};

  GravityWorld() {
    scene.MakeCurrent();
    eng::Log::SetStderrLevel(eng::LogLevel::Error);
    RegisterBodyPrefab(scene);
    eng::GameObject* m = scene.CreateObject("Managers");
    m->AddComponent<ResourceManager>();
    m->AddComponent<TimeManager>();
    scene.CreateObject("Pool")->AddComponent<Pool>();
    eng::GameObject* u = scene.CreateObject("Universe");
    universe = u->AddComponent<Universe>();
    auto* boundary = u->AddComponent<UniverseBoundary>();
    boundary->universe = universe;
    universe->boundary = boundary;
    boundary->setRadius(1e6f);
    eng::Screen::Of(scene).width = 960;
    eng::Screen::Of(scene).height = 540;
    scene.Tick(0.0f);
  }

  // Moving bodies exert nothing and pulling ones stay put, so the pair count is exactly N × M.
  // With `movingEffect` not 0 the moving bodies pull too: every body is then a source of gravity.
  GravityWorld(int movingCount, int pullingCount, BodyType movingType = BodyType::InertPlanet, float movingEffect = 0.0f)
      : GravityWorld() {
    for (int i = 0; i < movingCount; ++i) moving.push_back(Add(movingType, true, movingEffect));
    for (int i = 0; i < pullingCount; ++i) pulling.push_back(Add(BodyType::BlackHole, false, 1.0f));
  }

  Body* Add(BodyType type, bool dynamic, float effect) {
    std::uniform_real_distribution<float> pos(-10.0f, 10.0f);
    BodyData d;
    d.type = type;
    d.position = {pos(rng), pos(rng)};
    d.dynamic = dynamic;
    d.effect = effect;
    d.mass = 1.0f;
    d.radius = 0.01f;
    Body* b = Body::Create(universe);
    b->Deserialize(d);
    b->setColliding(false);
    b->setActive(true);
    return b;
  }
};

// Allocations per iteration, measured over the timed loop.
class AllocationMeter {
 public:
  AllocationMeter() : _start(bench::Allocations()) {}
  void Report(benchmark::State& state) const {
    double per = static_cast<double>(bench::Allocations() - _start) / static_cast<double>(state.iterations());
    state.counters["allocs/call"] = per;
  }

 private:
  std::size_t _start;
};

// The bodies of a world as the yardsticks read them: moving ones as targets, pulling ones as sources.
struct SoACopy {
  std::vector<float> tx, ty, tm, te, sx, sy, sm, se, fx, fy;
  bench::SoABodies targets{}, sources{};

  explicit SoACopy(const GravityWorld& world) {
    for (Body* b : world.moving) {
      tx.push_back(b->position().x);
      ty.push_back(b->position().y);
      tm.push_back(b->mass());
      te.push_back(b->effect());
    }
    for (Body* b : world.pulling) {
      sx.push_back(b->position().x);
      sy.push_back(b->position().y);
      sm.push_back(b->mass());
      se.push_back(b->effect());
    }
    fx.resize(tx.size());
    fy.resize(tx.size());
    targets = {tx.data(), ty.data(), tm.data(), te.data(), static_cast<int>(tx.size())};
    sources = {sx.data(), sy.data(), sm.data(), se.data(), static_cast<int>(sx.size())};
  }
};

// The gravity step of N moving × M pulling bodies on one thread, on the fastest path this processor
// has, beside the exact-order limit and the reference built for the same path.
void BM_GravityStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int m = static_cast<int>(state.range(1));
  GravityWorld world(n, m);
  eng::FrameJobs::Of(world.scene).setThreads(1);
  world.universe->ApplyGravity();  // first step fills any reused buffers
  AllocationMeter allocs;
  for (auto _ : state) {
    world.universe->ApplyGravity();
    benchmark::ClobberMemory();
  }
  allocs.Report(state);
  const double pairs = static_cast<double>(n) * m;
  state.counters["pairs/s"] = benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate);
  SoACopy copy(world);
  const gravity::Path path = gravity::CurrentPath();
  auto step = [&] { world.universe->ApplyGravity(); };
  auto reference = [&] { bench::ReferenceForces(path, copy.targets, copy.sources, copy.fx.data(), copy.fy.data()); };
  auto limit = [&] { bench::ExactOrderLimitForces(copy.targets, copy.sources, copy.fx.data(), copy.fy.data()); };
  auto best = bench::BestSecondsPerCall(10, 0.01, step, reference, limit);
  state.counters["x reference"] = best[1] / best[0];
  if (*bench::ExactOrderLimitName() != '\0') {
    state.counters["limit pairs/s"] = pairs / best[2];
    state.counters["x limit"] = best[2] / best[0];
  }
  state.SetLabel(std::string(gravity::PathName(path)) + ", limit: " + bench::ExactOrderLimitName());
}

// Every path this processor has, each beside the reference built for it.
void BM_GravityStepPath(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int m = static_cast<int>(state.range(1));
  const auto paths = gravity::AvailablePaths();
  if (state.range(2) >= static_cast<long>(paths.size())) {
    state.SkipWithError("this processor does not have that path");
    for (auto _ : state) {
    }
    return;
  }
  const gravity::Path path = paths[static_cast<std::size_t>(state.range(2))];
  const gravity::Path before = gravity::CurrentPath();
  gravity::UsePath(path);
  GravityWorld world(n, m);
  eng::FrameJobs::Of(world.scene).setThreads(1);
  world.universe->ApplyGravity();
  for (auto _ : state) {
    world.universe->ApplyGravity();
    benchmark::ClobberMemory();
  }
  state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(n) * m, benchmark::Counter::kIsIterationInvariantRate);
  SoACopy copy(world);
  auto step = [&] { world.universe->ApplyGravity(); };
  auto reference = [&] { bench::ReferenceForces(path, copy.targets, copy.sources, copy.fx.data(), copy.fy.data()); };
  auto best = bench::BestSecondsPerCall(10, 0.01, step, reference);
  state.counters["x reference"] = best[1] / best[0];
  state.SetLabel(gravity::PathName(path));
  gravity::UsePath(before);
}

// The gravity step of N bodies that all pull each other, spread over 1, 2, 4 and 8 threads (give the process that many cores with
// taskset); "x 1 thread" is the speed-up over the same step on one thread, measured in turns.
void BM_GravityStepThreads(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  GravityWorld world(n, 0, BodyType::Planet, 1.0f);  // every body pulls every other
  eng::FrameJobs& jobs = eng::FrameJobs::Of(world.scene);
  jobs.setThreads(threads);
  world.universe->ApplyGravity();
  for (auto _ : state) {
    world.universe->ApplyGravity();
    benchmark::ClobberMemory();
  }
  const double pairs = static_cast<double>(n) * n;
  state.counters["pairs/s"] = benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate);
  auto many = [&] {
    jobs.setThreads(threads);
    world.universe->ApplyGravity();
  };
  auto one = [&] {
    jobs.setThreads(1);
    world.universe->ApplyGravity();
  };
  auto best = bench::BestSecondsPerCall(10, 0.01, many, one);
  state.counters["x 1 thread"] = best[1] / best[0];
  state.counters["cores"] = eng::WorkerPool::AvailableProcessors();
}

void BM_ReferenceKernel(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int m = static_cast<int>(state.range(1));
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-10.0f, 10.0f);
  auto fill = [&](std::vector<float>& v, int count, bool position) {
    v.resize(static_cast<std::size_t>(count));
    for (float& f : v) f = position ? pos(rng) : 1.0f;
  };
  std::vector<float> tx, ty, tm, te, sx, sy, sm, se, fx(static_cast<std::size_t>(n)), fy(static_cast<std::size_t>(n));
  fill(tx, n, true), fill(ty, n, true), fill(tm, n, false), fill(te, n, false);
  fill(sx, m, true), fill(sy, m, true), fill(sm, m, false), fill(se, m, false);
  bench::SoABodies targets{tx.data(), ty.data(), tm.data(), te.data(), n};
  bench::SoABodies sources{sx.data(), sy.data(), sm.data(), se.data(), m};
  const gravity::Path path = gravity::CurrentPath();
  for (auto _ : state) {
    bench::ReferenceForces(path, targets, sources, fx.data(), fy.data());
    benchmark::DoNotOptimize(fx.data());
    benchmark::ClobberMemory();
  }
  state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(n) * m, benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(gravity::PathName(path));
}

// One preview: 1000 integrator steps of one body in the field of M pulling bodies.
void BM_Preview(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0));
  constexpr int kSteps = 1000;
  GravityWorld world(1, m, BodyType::Planet);
  BodySimulation* sim = world.moving.front()->simulation;
  AllocationMeter allocs;
  for (auto _ : state) {
    sim->Reset();
    for (int i = 0; i < kSteps; ++i) sim->Step();
    benchmark::DoNotOptimize(sim->position());
  }
  allocs.Report(state);
  state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(kSteps) * m, benchmark::Counter::kIsIterationInvariantRate);
}

// The same preview with the field read once for all its steps.
void BM_PreviewBatch(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0));
  constexpr int kSteps = 1000;
  GravityWorld world(1, m, BodyType::Planet);
  BodySimulation* sim = world.moving.front()->simulation;
  std::vector<eng::Vec2> path(kSteps);
  sim->StepMany(kSteps, path.data());
  AllocationMeter allocs;
  for (auto _ : state) {
    sim->Reset();
    sim->StepMany(kSteps, path.data());
    benchmark::DoNotOptimize(path.data());
  }
  allocs.Report(state);
  state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(kSteps) * m, benchmark::Counter::kIsIterationInvariantRate);
}

// The field display: the force at every point of a 41 × 41 grid.
void BM_Field(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0));
  constexpr int kSide = 41;
  GravityWorld world(0, m);
  std::vector<eng::Vec2> points;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) points.push_back({-10.0f + 0.5f * static_cast<float>(x), -10.0f + 0.5f * static_cast<float>(y)});
  std::vector<eng::Vec2> forces(points.size());
  AllocationMeter allocs;
  for (auto _ : state) {
    for (std::size_t i = 0; i < points.size(); ++i) forces[i] = world.universe->ForceAtPosition(points[i], 1.0f);
    benchmark::DoNotOptimize(forces.data());
    benchmark::ClobberMemory();
  }
  allocs.Report(state);
  state.counters["pairs/s"] =
      benchmark::Counter(static_cast<double>(points.size()) * m, benchmark::Counter::kIsIterationInvariantRate);
}

// The field display in one call for the whole grid.
void BM_FieldBatch(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0));
  constexpr int kSide = 41;
  GravityWorld world(0, m);
  std::vector<eng::Vec2> points;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) points.push_back({-10.0f + 0.5f * static_cast<float>(x), -10.0f + 0.5f * static_cast<float>(y)});
  std::vector<eng::Vec2> forces(points.size());
  const int n = static_cast<int>(points.size());
  world.universe->ForcesAtPositions(points.data(), n, 1.0f, forces.data());
  AllocationMeter allocs;
  for (auto _ : state) {
    world.universe->ForcesAtPositions(points.data(), n, 1.0f, forces.data());
    benchmark::DoNotOptimize(forces.data());
    benchmark::ClobberMemory();
  }
  allocs.Report(state);
  state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(n) * m, benchmark::Counter::kIsIterationInvariantRate);
}

// One orbit-tracking pass of a black hole over N moving planets.
void BM_OrbitTracking(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  GravityWorld world(n, 1, BodyType::Planet);
  BodyOrbitTracking* tracking = world.pulling.front()->orbitTracking;
  tracking->CalculateOrbits();
  AllocationMeter allocs;
  for (auto _ : state) {
    tracking->CalculateOrbits();
    benchmark::ClobberMemory();
  }
  allocs.Report(state);
  state.counters["bodies/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_GravityStep)->ArgsProduct({{100, 2000}, {100, 2000}})->Args({500, 500})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GravityStepPath)->ArgsProduct({{2000}, {2000}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GravityStepThreads)->ArgsProduct({{3000}, {1, 2, 4, 8}})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReferenceKernel)->ArgsProduct({{100, 2000}, {100, 2000}})->Args({500, 500})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Preview)->Arg(10)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreviewBatch)->Arg(10)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FieldBatch)->Arg(10)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Field)->Arg(10)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrbitTracking)->Arg(10)->Arg(500)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
