// Whole headless frames of the real scene: one GameLoop::Frame(1/60) per iteration, that is the
// fixed steps, every component's frame hooks and the draw list, without rasterising. Three scenes:
// a built-in level in play, the home universe and a busy sandbox. Reports µs per frame and heap
// allocations per frame in steady state. With TESSALY_TRACE_ALLOCS=1 in the environment each
// scene also prints where its steady-state allocations come from (to stderr). The journeys follow
// a player's way from a level's intro through its win to the next level, counting every frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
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
#include "engine/resources.h"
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
#include "ui/dialog.h"
#include "ui/messages.h"
#include "ui/ui_root.h"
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
  // `earlier`, when given, is an earlier run of the game on the same data folder (a returning
  // player's progress), its scene gone before this one is built.
  explicit FrameWorld(std::unique_ptr<eng::Platform> on = std::make_unique<eng::HeadlessPlatform>(540, 960),
                      const std::function<void(DataManager&)>& earlier = {})
      : platform(std::move(on)), loop(scene, *platform) {
    eng::Log::SetStderrLevel(eng::LogLevel::Error);
    char pattern[] = "/tmp/tessaly-bench-XXXXXX";
    if (mkdtemp(pattern) != nullptr) _dataDir = pattern;
    GameSceneOptions options;
    options.dataDir = _dataDir;
    if (earlier) {
      eng::HeadlessPlatform beforePlatform(540, 960);
      eng::Scene before;
      eng::GameLoop beforeLoop(before, beforePlatform);
      BuildGameScene(before, options);
      earlier(*DataManager::instance());
    }
    game = BuildGameScene(scene, options);
    Frame();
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
    Frame();
  }

  // One frame, as the loop counts its time; counted into `tally` when one is set.
  void Frame();
  // A touch script whose times count from the next frame on.
  void Play(const std::string& script);
  // Frames until the script is fed, then `settle` seconds more.
  void RunScript(float settle);
  void RunFor(float seconds) {
    for (int i = 0, n = static_cast<int>(seconds / kDt + 0.5f); i < n; ++i) Frame();
  }
  template <typename Done>
  bool RunUntil(Done done, float maxSeconds) {
    for (int i = 0, n = static_cast<int>(maxSeconds / kDt + 0.5f); i < n && !done(); ++i) Frame();
    return done();
  }
  // A finger down and up on a point of the screen, then time for what the tap started (a dialog's
  // button answers once its hide animation is over).
  void Tap(eng::Vec2 p) {
    Play(eng::Format("0 down 0 {0} {1}\n0.05 up 0\n", p.x, p.y));
    RunScript(0.7f);
  }
  std::shared_ptr<ui::Dialog> TopDialog() const {
    const auto& views = game.uiRoot->views();
    for (auto it = views.rbegin(); it != views.rend(); ++it)
      if (auto d = std::dynamic_pointer_cast<ui::Dialog>(*it); d && d->isShownOrShowing()) return d;
    return nullptr;
  }
  NavigationState nav() const { return game.navigation->state(); }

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
  // Seconds of the loop's clock, as it counts them.
  double now = 0.0;
  class FrameTally* tally = nullptr;

 private:
  std::string _dataDir;
};

// Allocations frame by frame along a player's way through the game: how many frames allocate, the
// most in one, and (TESSALY_ALLOC_FRAMES=1) each allocating frame with the screen it was on, to
// stderr. TESSALY_TRACE_ALLOCS=1 also traces where they come from; TESSALY_TRACE_FRAMES=a-b traces
// only the frames a to b of the way.
class FrameTally {
 public:
  FrameTally() {
    const char* list = std::getenv("TESSALY_ALLOC_FRAMES");
    _listing = list != nullptr && *list != '\0' && *list != '0';
    const char* trace = std::getenv("TESSALY_TRACE_ALLOCS");
    _tracing = trace != nullptr && *trace != '\0' && *trace != '0';
    if (const char* range = std::getenv("TESSALY_TRACE_FRAMES")) {
      char* end = nullptr;
      _traceFrom = std::strtol(range, &end, 10);
      _traceTo = (end != nullptr && *end == '-') ? std::strtol(end + 1, nullptr, 10) : _traceFrom;
    }
  }
  void Begin(int frame) {
    if (_tracing && frame >= _traceFrom && frame <= _traceTo) bench::TraceAllocations(true, _traced);
    _before = bench::Allocations();
  }
  void End(int frame, NavigationState state) {
    const std::size_t made = bench::Allocations() - _before;
    if (_tracing && frame >= _traceFrom && frame <= _traceTo) bench::TraceAllocations(false), _traced = true;
    ++frames;
    total += made;
    ByState& on = _byState[std::min<std::size_t>(static_cast<std::size_t>(state), _byState.size() - 1)];
    ++on.frames;
    if (made == 0) return;
    ++allocatingFrames;
    mostInAFrame = std::max(mostInAFrame, made);
    ++on.allocating;
    on.total += made;
    on.most = std::max(on.most, made);
    if (_listing) std::fprintf(stderr, "frame %d (%s): %zu allocations\n", frame, eng::EnumName(state), made);
  }
  void Report(benchmark::State& state, const char* name) {
    if (_listing) {
      std::fprintf(stderr, "=== %s, by screen: frames, allocating frames, allocations, most in a frame\n", name);
      for (std::size_t i = 0; i < _byState.size(); ++i)
        if (_byState[i].frames > 0)
          std::fprintf(stderr, "%-16s %5d %4d %6zu %5zu\n", eng::EnumName(static_cast<NavigationState>(i)), _byState[i].frames,
                       _byState[i].allocating, _byState[i].total, _byState[i].most);
    }
    if (_traced) {
      std::fprintf(stderr, "=== allocations in %s\n", name);
      bench::PrintAllocationTraces(stderr);
    }
    state.counters["frames"] = frames;
    state.counters["allocating frames"] = allocatingFrames;
    state.counters["most allocs in a frame"] = static_cast<double>(mostInAFrame);
    state.counters["allocs/frame"] = frames > 0 ? static_cast<double>(total) / frames : 0.0;
  }

  int frames = 0;
  int allocatingFrames = 0;
  std::size_t total = 0;
  std::size_t mostInAFrame = 0;

 private:
  struct ByState {
    int frames = 0, allocating = 0;
    std::size_t total = 0, most = 0;
  };
  std::array<ByState, eng::EnumNames<NavigationState>::names.size()> _byState{};
  bool _listing = false, _tracing = false, _traced = false;
  long _traceFrom = 0, _traceTo = 1L << 30;
  std::size_t _before = 0;
};

void FrameWorld::Frame() {
  const int index = tally != nullptr ? tally->frames : 0;
  if (tally != nullptr) tally->Begin(index);
  loop.Frame(kDt);
  benchmark::ClobberMemory();
  if (tally != nullptr) tally->End(index, nav());
  now += kDt;
}

void FrameWorld::Play(const std::string& script) {
  std::string shifted;
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);) {
    const std::size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    const std::size_t sp = line.find(' ', start);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.5f", now + 1e-4 + std::stod(line.substr(start, sp - start)));
    shifted += stamp + (sp == std::string::npos ? std::string() : line.substr(sp)) + "\n";
  }
  loop.LoadScriptText(shifted);
}

void FrameWorld::RunScript(float settle) {
  while (loop.script() && !loop.script()->finished()) Frame();
  RunFor(settle);
}

void RunFrames(benchmark::State& state, FrameWorld& world, const char* name, int warmFrames = 240) {
  // Four seconds of frames first: tweens of creation finish and every buffer reaches its size (the
  // trails hold three seconds).
  for (int i = 0; i < warmFrames; ++i) world.Frame();
  // Counted inside each frame only: the benchmark library's own loop allocates now and then.
  std::size_t allocations = 0, mostInAFrame = 0;
  int allocatingFrames = 0;
  const char* trace = std::getenv("TESSALY_TRACE_ALLOCS");
  const bool tracing = trace != nullptr && *trace != '\0' && *trace != '0';
  if (tracing) bench::TraceAllocations(true);
  const std::uint64_t recordBuilds = world.game.universe->stepRecordBuilds();
  for (auto _ : state) {
    const std::size_t before = bench::Allocations();
    world.Frame();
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
  // The frames up to the hint's appearance are the level's events: the launches, the planets lost.
  FrameTally untilHint;
  world.tally = &untilHint;
  for (int i = 0; i < 600 && !world.game.levelHint->shown(); ++i) world.Frame();
  world.tally = nullptr;
  if (!world.game.levelHint->shown()) {
    state.SkipWithError("the hint did not show");
    return;
  }
  RunFrames(state, world, "level hint");
  state.counters["most allocs in a frame until the hint"] = static_cast<double>(untilHint.mostInAFrame);
  state.counters["allocating frames until the hint"] = untilHint.allocatingFrames;
  state.counters["hint shown"] = world.game.levelHint->shown() ? 1 : 0;
}

// The built-in level `number`'s intro answered by START as a player answers it, the level won by
// its stored solution played as touches, the snackbar's NEXT, the end dialog's NEXT LEVEL, the
// transition, and the next level's intro answered by START and its first seconds of play: every
// frame of it counted. False, with the step that did not come, when the way was blocked.
bool PlayToTheNextLevel(FrameWorld& world, int number, std::string* failed) {
  auto fail = [failed](const char* what) {
    *failed = what;
    return false;
  };
  auto start = [&world] {
    auto intro = world.TopDialog();
    if (!intro || !intro->affirmativeButton()) return false;
    world.RunFor(0.6f);
    world.Tap(intro->affirmativeButton()->rect().center());
    return world.nav() == NavigationState::Level;
  };
  if (!start()) return fail("START on the level's intro");
  char name[64];
  std::snprintf(name, sizeof name, "Text/Solutions/level-%02d.txt", number);
  const std::optional<std::string> solution = eng::Resources::ReadText(name);
  if (!solution) return fail("the level's stored solution");
  world.Play(*solution);
  if (!world.RunUntil([&world] { return world.nav() != NavigationState::Level; }, 60.0f) ||
      world.nav() != NavigationState::LevelComplete)
    return fail("the win");
  world.RunFor(0.6f);
  auto snackbar = world.game.uiRoot->currentSnackbar();
  if (!snackbar || !snackbar->actionButton()) return fail("the snackbar's NEXT");
  world.Tap(snackbar->actionButton()->rect().center());
  std::shared_ptr<ui::Dialog> end;
  world.RunUntil([&] { return (end = world.TopDialog()) != nullptr && end->itemCount() == 2; }, 5.0f);
  if (!end || end->itemCount() != 2) return fail("the end dialog");
  world.RunFor(0.6f);
  world.Tap(end->item(1)->rect().center());
  // The game may ask for a rating on the way (once in a player's life): the player goes on and
  // declines.
  for (int asked = 0; asked < 3; ++asked) {
    std::shared_ptr<ui::Dialog> prompt;
    world.RunUntil([&] {
      prompt = world.TopDialog();
      if (prompt == end) prompt = nullptr;
      return world.nav() == NavigationState::LevelIntro || prompt != nullptr;
    }, 10.0f);
    if (world.nav() == NavigationState::LevelIntro || !prompt) break;
    world.RunFor(0.6f);
    ui::Button* answer = prompt->dismissiveButton() ? prompt->dismissiveButton() : prompt->affirmativeButton();
    if (!answer) return fail("an answer to the rating prompt");
    world.Tap(answer->rect().center());
  }
  if (!world.RunUntil([&world] { return world.nav() == NavigationState::LevelIntro; }, 10.0f))
    return fail("the next level's intro");
  if (!start()) return fail("START on the next level's intro");
  world.RunFor(3.0f);
  return true;
}

// Built-in level 10 for a player who has reached it: from its intro through its win to level 11 in
// play.
void BM_JourneyLevel10(benchmark::State& state) {
  for (auto _ : state) {
    FrameWorld world(std::make_unique<eng::HeadlessPlatform>(540, 960), [](DataManager& d) { d.setMaxLevelUnlocked(9); });
    world.game.defaultLevels->OpenLevel(9);
    FrameTally tally;
    world.tally = &tally;
    std::string failed;
    if (!PlayToTheNextLevel(world, 10, &failed)) {
      state.SkipWithError(("level 10's way stopped before " + failed).c_str());
      return;
    }
    world.tally = nullptr;
    tally.Report(state, "level 10 to level 11");
  }
}

// A new player's first start: level 1's intro as the game opens it, START, the tutorial's praise
// on the first orbit, the win and on to level 2 in play.
void BM_JourneyFirstLevel(benchmark::State& state) {
  for (auto _ : state) {
    FrameWorld world;
    FrameTally tally;
    world.tally = &tally;
    std::string failed;
    if (world.nav() != NavigationState::LevelIntro) {
      state.SkipWithError("a new player's game did not open level 1's intro");
      return;
    }
    if (!PlayToTheNextLevel(world, 1, &failed)) {
      state.SkipWithError(("level 1's way stopped before " + failed).c_str());
      return;
    }
    world.tally = nullptr;
    tally.Report(state, "level 1 to level 2");
  }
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
BENCHMARK(BM_JourneyLevel10)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JourneyFirstLevel)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameHome)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameSandbox)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeshSandbox)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowSandbox)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WindowSandbox)->Name("ShotSandbox")->Arg(300)->Iterations(60)->UseRealTime();
BENCHMARK(BM_FramePlain)->ArgsProduct({{3000}, {1, 2, 4, 8}})->Args({5000, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
// Run alone (--benchmark_filter=PeakMemory) for the figure of 2000 bodies by itself: the peak is
// the process's, so earlier benchmarks in the same run count too.
BENCHMARK(BM_PeakMemory2000)->Iterations(20)->Unit(benchmark::kMillisecond);
