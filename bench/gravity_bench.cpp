// The gravity step for N moving × M pulling bodies, reported as pair interactions per second.
#include <benchmark/benchmark.h>

#include <random>

#include "core/pool.h"
#include "core/time_manager.h"
#include "engine/screen.h"
#include "services/resource_manager.h"
#include "simulation/body.h"
#include "simulation/universe.h"
#include "simulation/universe_boundary.h"

namespace {

struct GravityWorld {
  eng::Scene scene;
  Universe* universe = nullptr;

  GravityWorld(int moving, int pulling) {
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

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-10.0f, 10.0f);
    auto add = [&](bool dynamic, float effect) {
      BodyData d;
      d.type = dynamic ? BodyType::InertPlanet : BodyType::BlackHole;
      d.position = {pos(rng), pos(rng)};
      d.dynamic = dynamic;
      d.effect = effect;
      d.mass = 1.0f;
      d.radius = 0.01f;
      Body* b = Body::Create(universe);
      b->Deserialize(d);
      b->setColliding(false);
      b->setActive(true);
    };
    // Moving bodies exert nothing and pulling ones stay put, so the pair count is exactly N × M.
    for (int i = 0; i < moving; ++i) add(true, 0.0f);
    for (int i = 0; i < pulling; ++i) add(false, 1.0f);
  }
};

void BM_GravityStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int m = static_cast<int>(state.range(1));
  GravityWorld world(n, m);
  for (auto _ : state) {
    world.universe->FixedUpdate();
    benchmark::ClobberMemory();
  }
  state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(n) * m, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_GravityStep)->ArgsProduct({{10, 100, 500, 2000}, {10, 100, 500, 2000}})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
