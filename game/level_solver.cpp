/*
 * Finds flings that win a level by sampling random touches and playing each of them in its own
 * headless session. SolveLevel raises the launch limit step by step and runs one Search per limit;
 * Descend draws the candidates for the next launch, Evaluate plays them on several threads, and
 * the search goes deeper from those that gained lasting progress. A winning list is written as a
 * touch script and must win again on replay before it is returned. The remaining functions use the
 * same search and script format to check a promised number of launches, read such promises and
 * count launches.
 */
#include "game/level_solver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "game/level_session.h"
#include "simulation/tuning.h"
#include "simulation/body.h"
#include "simulation/universe.h"

using eng::Vec2;

namespace {

// Room kept free at the screen's edges and under the top and bottom bars of the level screen.
constexpr float kEdgeMargin = 24.0f;
constexpr float kTopBar = 96.0f;
constexpr float kBottomBar = 72.0f;
// Longest pull tried, in world units: tuning::kSlingshotFactor × this is the fastest launch.
constexpr float kMaxPullUnits = 4.5f;
// How one fling is scripted: rest at the touch point, pull in two steps, rest, lift. Each pause is
// shorter than the hold-to-change-size delay and the slingshot's rest lock.
constexpr int kMoveCentis = 10;
constexpr int kPullCentis = 20;
// These offsets are hundredths of a second after the touch goes down: half the pull at 0.10 s, all
// of it at 0.20 s, lift at 0.40 s.
constexpr int kUpCentis = 40;
constexpr int kFirstLaunchCentis = 50;
// Added to the moment a launch first gains progress, to get the time of the next touch.
constexpr int kGapCentis = 30;
// How many of the progressing candidates are followed at each depth. The number of branches grows
// as a power of this, and each branch costs a full round of simulations.
constexpr int kBranching = 3;
// How long a gain must hold before it counts as a step.
constexpr double kStableSeconds = 3.0;

// Advances `state` in place and returns a mixed value, so equal starting states give equal
// sequences on any thread.
uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

float Uniform(uint64_t& state, float lo, float hi) {
  return lo + (hi - lo) * static_cast<float>(SplitMix(state) >> 40) / static_cast<float>(1ull << 24);
}

// The default value stands for a launch that achieved nothing, which is also how a candidate
// skipped for lack of time is read. `progress` and `readyCentis` have a meaning only when
// `progressed` is set.
struct Outcome {
  bool complete = false;
  bool progressed = false;
  int progress = 0;
  int readyCentis = 0;
  double completionTime = 0.0;
};

// `uniform` marks a launch meant to be purely random; only these enter the share behind the
// difficulty. A guided launch that falls back to a random pull stays marked as not uniform.
struct Candidate {
  SolverLaunch launch;
  bool uniform = true;
};

class Search {
 public:
  Search(const LevelData& level, const SolverOptions& options)
      : _level(level), _options(options), _started(std::chrono::steady_clock::now()) {}

  SolverResult Run() {
    SolverResult result;
    // The probe is never stepped by the search, so at each depth the candidates are chosen against
    // the level's opening positions, not those at the time of the launch.
    LevelSession probe(_level, _options.screenWidth, _options.screenHeight);
    _goalTotal = probe.goalTotal();
    if (_goalTotal <= 0) {
      result.solved = true;
      return result;
    }
    std::vector<SolverLaunch> path;
    std::vector<double> shares;
    if (Descend(probe, path, shares, 0, kFirstLaunchCentis, 0, 0x243F6A8885A308D3ull)) {
      result.solved = true;
      result.launches = _best;
      result.randomShares = _bestShares;
      // Each launch adds the bits of luck it takes: shares of 1/4 and 1/8 give 2 + 3 = 5. Descend
      // never hands over a share of zero, so the logarithm stays finite.
      for (double s : _bestShares) result.difficulty += -std::log2(s);
      result.completionTime = _bestCompletion;
    } else {
      result.error = TimeUp() ? "no solution found within the time limit" : "no solution found within the launch limit";
    }
    result.simulations = _simulations.load();
    return result;
  }

 private:
  bool TimeUp() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - _started).count() >
           _options.timeLimitSeconds;
  }

  // Draws one launch from its own random stream; `rng` is a copy, so the number of draws made here
  // does not affect other candidates.
  Candidate MakeCandidate(LevelSession& probe, uint64_t rng, int timeCentis) const {
    const eng::Camera2D& cam = probe.camera();
    const float ppu = cam.pixelsPerUnit();
    Candidate c;
    c.launch.timeCentis = timeCentis;
    c.uniform = (SplitMix(rng) & 1u) == 0;
    Vec2 start;
    // If no point passes in 400 tries, the last one drawn is kept and the simulation decides what
    // it is worth.
    for (int i = 0; i < 400; ++i) {
      // Whole pixels, because the script stores integers; a fraction would be cut off there and
      // the played touch would differ from this one.
      start = {std::round(Uniform(rng, kEdgeMargin, cam.screenWidth() - kEdgeMargin)),
               std::round(Uniform(rng, kTopBar, cam.screenHeight() - kBottomBar))};
      if (probe.TouchAllowed(start, kEdgeMargin) && ClearOfBodies(probe, start)) break;
    }
    c.launch.start = start;
    Vec2 world = cam.ScreenToWorld(start);
    Vec2 pullWorld;
    bool guided = false;
    if (!c.uniform) {
      // Roughly the speed of a circle round the nearest attracting body, with some spread; or, when
      // looking for shortcuts, one time in three, of a wide circle round all of them at once, the
      // loop that counts for every black hole inside it.
      Vec2 a = probe.universe()->ForceAtPosition(world, 1.0f);
      // Distance to the nearest attracting body; the huge starting value means none was found and
      // is tested for below.
      float best = 1e9f;
      Vec2 weighted;
      float pull = 0.0f;
      for (Body* b : probe.universe()->bodies())
        if (b->active() && b->effect() > 0.0f) {
          best = std::min(best, (b->position() - world).magnitude());
          // Sums for the centre of all attracting bodies, weighted by mass times effect.
          weighted += b->position() * (b->mass() * b->effect());
          pull += b->mass() * b->effect();
        }
      // The extra random number is drawn only with wide loops on and something attracting, so
      // switching the option changes the draws that follow it.
      const bool wide = _options.wideLoops && pull > 0.0f && SplitMix(rng) % 3u == 0u;
      Vec2 dir = a.magnitude() > 1e-4f ? a / a.magnitude() : Vec2{};
      if (wide) {
        const Vec2 inward = weighted / pull - world;
        best = inward.magnitude();
        dir = best > 1e-4f ? inward / best : Vec2{};
      }
      if (a.magnitude() > 1e-4f && best < 1e8f && dir.magnitude() > 0.5f) {
        // Perpendicular to the inward direction, with an even chance of either way round.
        Vec2 tangent = (SplitMix(rng) & 1u) ? Vec2{-dir.y, dir.x} : Vec2{dir.y, -dir.x};
        // A circle of radius r under acceleration a needs speed sqrt(a * r): with 4 and 9 that is
        // 6, spread to between 4.2 and 7.8.
        float speed = std::sqrt(a.magnitude() * best) * Uniform(rng, 0.7f, 1.3f);
        float turn = Uniform(rng, -0.35f, 0.35f);
        Vec2 v{tangent.x * std::cos(turn) - tangent.y * std::sin(turn),
               tangent.x * std::sin(turn) + tangent.y * std::cos(turn)};
        // The slingshot throws against the pull, hence the minus sign, and dividing by the factor
        // turns speed into pull length. A pull beyond the limit is dropped for a random one.
        pullWorld = v * (-speed / tuning::kSlingshotFactor);
        guided = pullWorld.magnitude() <= kMaxPullUnits;
      }
    }
    for (int i = 0; i < 100; ++i) {
      if (!guided) {
        float angle = Uniform(rng, 0.0f, 2.0f * eng::kPi);
        float length = Uniform(rng, 0.0f, kMaxPullUnits);
        pullWorld = {std::cos(angle) * length, std::sin(angle) * length};
      }
      // Screen y grows downwards and world y upwards, so y changes sign: at 100 pixels per unit,
      // (1, 0.5) becomes (100, -50).
      Vec2 pull{std::round(pullWorld.x * ppu), std::round(-pullWorld.y * ppu)};
      Vec2 finger = start + pull;
      if (finger.x >= 0.0f && finger.y >= 0.0f && finger.x <= cam.screenWidth() && finger.y <= cam.screenHeight()) {
        c.launch.pull = pull;
        return c;
      }
      // A guided pull that leaves the screen would do so again on each try, so the remaining tries
      // are random.
      guided = false;
    }
    c.launch.pull = {};
    return c;
  }

  // Not on a moving body's starting place either: the level's bodies are there at first.
  static bool ClearOfBodies(LevelSession& probe, Vec2 px) {
    Vec2 w = probe.camera().ScreenToWorld(px);
    // The gap is added to the body's radius: round a body of radius 0.5, points closer than 0.85
    // to its centre are refused.
    for (Body* b : probe.universe()->bodies())
      if (b->active() && (b->position() - w).magnitude() < b->radius() + 0.35f) return false;
    return true;
  }

  // Plays the whole list from the level's start and judges its last launch, so `launches` must not
  // be empty. It runs on several threads at once; each call has its own session, and the counter
  // is atomic.
  Outcome Evaluate(const std::vector<SolverLaunch>& launches, int progressBefore) {
    _simulations.fetch_add(1);
    Outcome out;
    LevelSession session(_level, _options.screenWidth, _options.screenHeight);
    // Through the text form, so that the search plays exactly what the script file will say.
    session.SetScript(LaunchesToScript(launches));
    const double launchTime = launches.back().timeCentis / 100.0;
    const double end = launchTime + kUpCentis / 100.0 + _options.launchHorizon;
    const size_t launchesBefore = launches.size() - 1;
    double stableUntil = 0.0;
    // Progress made shortly before the horizon extends the run until its stable time is over.
    while (session.time() < end || (out.progressed && session.time() < stableUntil)) {
      session.Frame();
      // A completion counts only once the last launch is in play; otherwise this candidate would
      // get the credit for what earlier ones did.
      if (session.complete() && session.numLaunched() > static_cast<int>(launchesBefore)) {
        out.complete = true;
        out.completionTime = session.time();
        return out;
      }
      if (session.numLaunched() > static_cast<int>(launchesBefore)) {
        int g = session.goalProgress();
        // The gain must come with the new planet itself in orbit, not just from an earlier planet
        // that was counted late.
        if (!out.progressed && g > progressBefore && session.lastLaunchedOrbiting()) {
          out.progressed = true;
          out.progress = g;
          // Progress at 4.217 s gives 422 + 30 = 452, so the next touch comes at 4.52 s. It need
          // not wait for the stable time to end.
          out.readyCentis = static_cast<int>(std::ceil(session.time() * 100.0)) + kGapCentis;
          stableUntil = session.time() + kStableSeconds;
        }
        if (out.progressed) {
          // A count that a crash or the boundary soon takes back is no step towards the goal.
          if (g <= progressBefore) return Outcome{};
          // Keeps the lowest count seen while waiting, the one the next launch has to beat: from 1
          // before, a rise to 3 and a fall to 2 reports 2.
          out.progress = std::min(out.progress, g);
          if (session.time() >= stableUntil) return out;
        }
        // Once a flung planet is lost and nothing is gained, the rest of the horizon is not worth
        // simulating.
        if (!out.progressed && session.numLaunchedLost() > 0 && g <= progressBefore) return out;
      }
    }
    return out;
  }

  // Tries to add one launch at `timeCentis` that beats `progress`, then recurses from the best.
  // True means the `_best` fields hold the answer; on false, `path` and `shares` are as the caller
  // passed them.
  bool Descend(LevelSession& probe, std::vector<SolverLaunch>& path, std::vector<double>& shares, int depth,
               int timeCentis, int progress, uint64_t pathHash) {
    if (depth >= _options.maxLaunches || TimeUp()) return false;
    const int n = std::max(1, _options.candidatesPerLaunch);
    std::vector<Candidate> candidates;
    candidates.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      // The stream depends on seed, path and index, not on the launch limit or on thread timing.
      // That is what lets a deeper search repeat the steps of a shallower one.
      uint64_t rng = _options.seed * 0x9E3779B97F4A7C15ull ^ pathHash ^ (static_cast<uint64_t>(i) << 20);
      SplitMix(rng);
      // Candidates are made here, before the threads start, because they all read the one probe.
      candidates.push_back(MakeCandidate(probe, rng, timeCentis));
    }
    // Sized up front so that each worker writes only its own element; no lock is needed, and the
    // results are read after the join.
    std::vector<Outcome> outcomes(static_cast<size_t>(n));
    std::atomic<int> next{0};
    auto work = [&] {
      for (int i = next.fetch_add(1); i < n; i = next.fetch_add(1)) {
        // Past the time limit the remaining indices are used up without playing. A simulation
        // already running is not cut short, so the limit can be overrun a little.
        if (TimeUp()) continue;
        std::vector<SolverLaunch> launches = path;
        launches.push_back(candidates[static_cast<size_t>(i)].launch);
        outcomes[static_cast<size_t>(i)] = Evaluate(launches, progress);
      }
    };
    // The calling thread works too, so 4 threads means 3 started here.
    const int threads = std::clamp(_options.threads, 1, n);
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    // Evaluate made its own sessions current on this thread; the probe's scene must be current
    // again before the next depth uses it.
    probe.scene().MakeCurrent();

    int uniformTotal = 0, uniformGood = 0;
    for (int i = 0; i < n; ++i) {
      if (!candidates[static_cast<size_t>(i)].uniform) continue;
      ++uniformTotal;
      const Outcome& o = outcomes[static_cast<size_t>(i)];
      if (o.complete || o.progressed) ++uniformGood;
    }
    // With no lucky random launch the share is taken as half of one in all those tried.
    const double share = uniformTotal == 0 ? 1.0
                                           : std::max(uniformGood, 0) == 0 ? 0.5 / uniformTotal
                                                                           : static_cast<double>(uniformGood) / uniformTotal;
    // The first winner by index is taken, not the first to finish, so thread timing does not
    // choose between winners.
    for (int i = 0; i < n; ++i) {
      const Outcome& o = outcomes[static_cast<size_t>(i)];
      if (!o.complete) continue;
      _best = path;
      _best.push_back(candidates[static_cast<size_t>(i)].launch);
      _bestShares = shares;
      _bestShares.push_back(share);
      _bestCompletion = o.completionTime;
      return true;
    }
    std::vector<int> order;
    for (int i = 0; i < n; ++i)
      if (outcomes[static_cast<size_t>(i)].progressed) order.push_back(i);
    // Higher progress first, then the earlier ready time; ties keep index order. Progress and
    // ready time of (2, 500), (3, 700), (2, 450) are tried as second, third, first.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      const Outcome& x = outcomes[static_cast<size_t>(a)];
      const Outcome& y = outcomes[static_cast<size_t>(b)];
      if (x.progress != y.progress) return x.progress > y.progress;
      return x.readyCentis < y.readyCentis;
    });
    if (order.size() > static_cast<size_t>(kBranching)) order.resize(kBranching);
    for (int i : order) {
      const Outcome& o = outcomes[static_cast<size_t>(i)];
      path.push_back(candidates[static_cast<size_t>(i)].launch);
      shares.push_back(share);
      // Index plus one, so that candidate 0 also changes the hash and its branch draws different
      // launches from its parent.
      uint64_t h = pathHash ^ (static_cast<uint64_t>(i + 1) * 0xD1B54A32D192ED03ull);
      SplitMix(h);
      if (Descend(probe, path, shares, depth + 1, o.readyCentis, o.progress, h)) return true;
      path.pop_back();
      shares.pop_back();
      if (TimeUp()) return false;
    }
    return false;
  }

  // Held by reference, so the level must outlive the search.
  const LevelData& _level;
  SolverOptions _options;
  std::chrono::steady_clock::time_point _started;
  int _goalTotal = 0;
  std::atomic<long> _simulations{0};
  std::vector<SolverLaunch> _best;
  std::vector<double> _bestShares;
  double _bestCompletion = 0.0;
};

// Writes one script line: 50, "down", 0 and (270, 480) become "0.50 down 0 270 480". A null `px`
// leaves out the position, as for lifting the finger.
void AppendEvent(std::string& out, int centis, const char* what, int id, const Vec2* px) {
  char line[96];
  if (px)
    std::snprintf(line, sizeof line, "%d.%02d %s %d %d %d\n", centis / 100, centis % 100, what, id,
                  static_cast<int>(px->x), static_cast<int>(px->y));
  else
    std::snprintf(line, sizeof line, "%d.%02d %s %d\n", centis / 100, centis % 100, what, id);
  out += line;
}

}  // namespace

SolverResult SolveLevel(const LevelData& level, const SolverOptions& options) {
  SolverResult r;
  std::string error;
  if (!ValidateForPlay(level, &error)) {
    r.error = "the level cannot be played: " + error;
    return r;
  }
  // Deeper and deeper, so that the answer uses the fewest launches the search can find: a level's
  // par and its description's promise are both that number. A search to k launches looks at
  // exactly the first k steps of a deeper one, so no answer is lost on the way; fewer launches
  // than the goals need are never tried.
  const auto started = std::chrono::steady_clock::now();
  long simulations = 0;
  for (int k = std::clamp(LaunchesTheGoalsNeed(level), 1, std::max(options.maxLaunches, 1)); k <= options.maxLaunches;
       ++k) {
    SolverOptions depth = options;
    // The depths share one time budget: with 60 s allowed and 20 s spent, the next depth gets 40
    // s.
    depth.maxLaunches = k;
    depth.timeLimitSeconds =
        options.timeLimitSeconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (depth.timeLimitSeconds <= 0.0) break;
    Search search(level, depth);
    r = search.Run();
    // Summed apart because `r` is replaced at each depth.
    simulations += r.simulations;
    if (r.solved) break;
  }
  r.simulations = simulations;
  // Covers the case where the loop ended before any search could leave its own error.
  if (!r.solved && r.error.empty()) r.error = "no solution found within the time limit";
  // A level without goals is solved with no launches and has nothing to replay.
  if (r.solved && !r.launches.empty()) {
    double t = 0.0;
    // The answer is only an answer if the written script wins on its own.
    if (!ReplayTouchScript(level, LaunchesToScript(r.launches), options.launchHorizon + kStableSeconds + 1.0, &t, &r.error,
                           options.screenWidth, options.screenHeight)) {
      r.solved = false;
      if (r.error.empty()) r.error = "the solution did not replay";
    } else {
      r.completionTime = t;
    }
  }
  return r;
}

// The largest goal, not the sum, since one planet may count round several black holes: goals of 2
// and 3 need at least 3 launches. Zero means there are no goals.
int LaunchesTheGoalsNeed(const LevelData& level) {
  int need = 0;
  for (const BodyData& b : level.universe.bodies)
    if (b.type == BodyType::BlackHole) need = std::max(need, b.goal);
  return need;
}

// Tests a promise by trying to beat it. `options` is a copy, so the changes made below do not
// reach the caller.
FewestLaunchesCheck CheckFewestLaunches(const LevelData& level, int fewest, SolverOptions options) {
  FewestLaunchesCheck check;
  check.goalsNeed = LaunchesTheGoalsNeed(level);
  if (fewest < 1) {
    check.error = eng::Format("a level needs at least one launch, not {0}", fewest);
    return check;
  }
  if (check.goalsNeed == 0) {
    check.error = "the level has no goals: it is complete before any launch";
    return check;
  }
  if (fewest < check.goalsNeed) {
    check.error = eng::Format("its goals alone need {0} launches, more than the {1} it promises", check.goalsNeed, fewest);
    return check;
  }
  // Nothing to search: either the goals already rule out fewer launches, or fewer than one would
  // be none at all.
  if (fewest == check.goalsNeed || fewest == 1) {
    check.held = check.byGoals = true;
    return check;
  }
  // A promise of 4 is tested with up to 3 launches, and with wide loops on, since these can serve
  // several goals at once.
  options.maxLaunches = fewest - 1;
  options.wideLoops = true;
  check.fewer = SolveLevel(level, options);
  // Held means that the search found nothing shorter, not that nothing shorter exists; `fewer`
  // keeps the search's own result and error.
  check.held = !check.fewer.solved;
  if (!check.held)
    check.error = eng::Format("won with {0} launches, fewer than the {1} it promises", check.fewer.launches.size(), fewest);
  return check;
}

// All or nothing: entries are collected in `read` and `out` is replaced only when each one is
// valid. Order and repeated ids are kept.
bool ReadLaunchPromises(std::string_view text, std::vector<std::pair<std::string, int>>& out, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  nlohmann::ordered_json json;
  std::string parseError;
  if (!ParseJsonText(text, json, &parseError)) return fail("not a JSON object: " + parseError);
  if (!json.is_object()) return fail("not a JSON object");
  const auto list = json.find("levels");
  if (list == json.end() || !list->is_array()) return fail("no \"levels\" list");
  std::vector<std::pair<std::string, int>> read;
  for (size_t i = 0; i < list->size(); ++i) {
    const auto& entry = (*list)[i];
    // The key is checked before it is read, because indexing a constant JSON object with an absent
    // key is undefined.
    if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string() || !entry.contains("fewestLaunches") ||
        !entry["fewestLaunches"].is_number_integer())
      return fail(eng::Format("entry {0} is not {\"id\": text, \"fewestLaunches\": whole number}", i));
    // Read at full width and checked before narrowing, so a huge number cannot wrap into the valid
    // range.
    const long long n = entry["fewestLaunches"].get<long long>();
    if (n < 1 || n > 100) return fail(eng::Format("entry {0}: {1} launches is not between 1 and 100", i, n));
    read.emplace_back(entry["id"].get<std::string>(), static_cast<int>(n));
  }
  out = std::move(read);
  return true;
}

// Counts touches going down, whatever happens to them in play; -1 means that the script does not
// read.
int CountLaunches(std::string_view script) {
  std::vector<eng::ScriptEvent> events;
  if (!ParseTouchScript(script, events, nullptr)) return -1;
  return static_cast<int>(std::count_if(events.begin(), events.end(),
                                        [](const eng::ScriptEvent& e) { return e.kind == eng::ScriptEvent::Kind::Down; }));
}

// Each header line becomes a comment line; a newline at its end adds no empty one.
std::string LaunchesToScript(const std::vector<SolverLaunch>& launches, const std::string& header) {
  std::string out;
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find('\n', pos);
    if (end == std::string::npos) end = header.size();
    out += "# " + header.substr(pos, end - pos) + "\n";
    pos = end + 1;
  }
  for (const SolverLaunch& l : launches) {
    // From (270, 480) at 0.50 s with pull (61, -100), the finger moves to (301, 430) at 0.60 s and
    // (331, 380) at 0.70 s, and lifts at 0.90 s. The halves are rounded to stay on whole pixels.
    Vec2 half{l.start.x + std::round(l.pull.x / 2.0f), l.start.y + std::round(l.pull.y / 2.0f)};
    Vec2 finger = l.start + l.pull;
    AppendEvent(out, l.timeCentis, "down", 0, &l.start);
    AppendEvent(out, l.timeCentis + kMoveCentis, "move", 0, &half);
    AppendEvent(out, l.timeCentis + kPullCentis, "move", 0, &finger);
    AppendEvent(out, l.timeCentis + kUpCentis, "up", 0, nullptr);
  }
  return out;
}

// Plays the script in a fresh session, which becomes the thread's current scene. `completionTime`
// and `error` may be null.
bool ReplayTouchScript(const LevelData& level, const std::string& script, double extraSeconds,
                       double* completionTime, std::string* error, int screenWidth, int screenHeight) {
  std::vector<eng::ScriptEvent> events;
  if (!ParseTouchScript(script, events, error)) return false;
  std::string invalid;
  if (!ValidateForPlay(level, &invalid)) {
    if (error) *error = "the level cannot be played: " + invalid;
    return false;
  }
  // `extraSeconds` counts from the last event, or from the start if the script has none.
  const double last = events.empty() ? 0.0 : events.back().time;
  LevelSession session(level, screenWidth, screenHeight);
  if (!session.SetScript(script, error)) return false;
  bool done = session.RunUntilComplete(last + extraSeconds);
  // Set on failure too, where it is the time at which waiting stopped.
  if (completionTime) *completionTime = session.time();
  if (!done && error) *error = "the level is not complete after the script";
  return done;
}
