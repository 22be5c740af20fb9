// The hot paths of the simulation: the gravity step for N moving × M pulling bodies, the reference
// kernel beside it, the preview, the field display and one orbit-tracking pass. Each reports its
// throughput and the heap allocations it makes per call.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/reference_kernel.h"
#include "core/pool.h"
#include "core/time_manager.h"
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
  GravityWorld(int movingCount, int pullingCount, BodyType movingType = BodyType::InertPlanet) : GravityWorld() {
    for (int i = 0; i < movingCount; ++i) moving.push_back(Add(movingType, true, 0.0f));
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

void BM_GravityStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int m = static_cast<int>(state.range(1));
  GravityWorld world(n, m);
  world.universe->ApplyGravity();  // first step fills any reused buffers
  AllocationMeter allocs;
  for (auto _ : state) {
    world.universe->ApplyGravity();
    benchmark::ClobberMemory();
  }
  allocs.Report(state);
  state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(n) * m, benchmark::Counter::kIsIterationInvariantRate);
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
  for (auto _ : state) {
    bench::ReferenceForces(targets, sources, fx.data(), fy.data());
    benchmark::DoNotOptimize(fx.data());
    benchmark::ClobberMemory();
  }
  state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(n) * m, benchmark::Counter::kIsIterationInvariantRate);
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
BENCHMARK(BM_ReferenceKernel)->ArgsProduct({{100, 2000}, {100, 2000}})->Args({500, 500})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Preview)->Arg(10)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreviewBatch)->Arg(10)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FieldBatch)->Arg(10)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Field)->Arg(10)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrbitTracking)->Arg(10)->Arg(500)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
