// tessaly-solve: finds launches that complete a built-in level (or a level file) by playing it
// headless, prints them as a touch script for a 540×960 portrait window, and rates the level.
#include <cstdio>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/command_line.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "game/level_solver.h"
#include "records/records.h"

namespace {

// Reads the file in binary mode, so the text reaches the parser with its bytes unchanged. A file
// that cannot be opened gives false and leaves out alone. An empty file gives an empty string and
// true, because inserting no characters sets the failbit of s, not of in.
bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return static_cast<bool>(in) || in.eof();
}

// A file holds either one level record or a list of them under "levels".
bool LoadLevels(const std::string& path, std::vector<LevelData>& out, std::string& error) {
  std::string text;
  if (!ReadFile(path, text)) {
    error = "cannot read " + path;
    return false;
  }
  LevelsData list;
  // Each parse keeps its own error. e1 stays empty when the text has no "levels" key, and the
  // final message then falls back to e2.
  std::string e1, e2;
  // The list form is tried first, and only when the quoted key occurs in the text. A list that
  // does not parse or has no levels falls through to the single-record attempt.
  if (text.find("\"levels\"") != std::string::npos && FromJsonText(text, list, &e1) && !list.levels.empty()) {
    out = list.levels;
    return true;
  }
  LevelData one;
  // A record without bodies counts as no level, so JSON of some other kind that still parses is
  // turned away here.
  if (FromJsonText(text, one, &e2) && !one.universe.bodies.empty()) {
    out = {one};
    return true;
  }
  error = path + " holds no level record: " + (e1.empty() ? e2 : e1);
  return false;
}

// Searching and checking both take the file name from here, so --check finds what --solutions
// wrote. The zero-based index becomes a number of at least two digits: index 4 gives level-05.txt,
// index 99 gives level-100.txt.
std::string SolutionPath(const std::string& dir, size_t index) {
  // 32 bytes just hold the longest name: 7 characters before the number, 20 digits of a 64-bit
  // size_t, 4 after it and the terminating null.
  char name[32];
  std::snprintf(name, sizeof name, "/level-%02zu.txt", index + 1);
  return dir + name;
}

// Builds the description that goes into the script, alike for a single level and for --solutions.
// The text is bounded by its buffer: snprintf cuts the end off a header longer than 639
// characters, as a very long title could make it.
std::string Header(const LevelData& level, size_t index, const SolverResult& r, const SolverOptions& options) {
  char text[640];
  std::string shares;
  // Joins the shares with single spaces: 0.25 and 0.5 become "0.250 0.500".
  for (double s : r.randomShares) {
    char b[24];
    std::snprintf(b, sizeof b, "%s%.3f", shares.empty() ? "" : " ", s);
    shares += b;
  }
  // The options that differ from the defaults, so that the line repeats the search.
  const SolverOptions defaults;
  std::string flags;
  if (options.candidatesPerLaunch != defaults.candidatesPerLaunch)
    flags += " --candidates " + std::to_string(options.candidatesPerLaunch);
  if (options.maxLaunches != defaults.maxLaunches) flags += " --max-launches " + std::to_string(options.maxLaunches);
  std::snprintf(text, sizeof text,
                "level %zu \"%s\" solved by tessaly-solve --seed %llu%s\n"
                "launches %zu, difficulty %.2f, random shares per launch: %s\n"
                "complete at %.2f s on a 540x960 portrait screen",
                index + 1, level.title.c_str(), static_cast<unsigned long long>(options.seed), flags.c_str(),
                r.launches.size(), r.difficulty, shares.c_str(), r.completionTime);
  return text;
}

}  // namespace

// Parses the flags, loads the levels, then takes one of three ways: the fewer-launches check of
// one level, the search of one level, or the table over all of them. Besides what Parse returns,
// the exit codes are 0 for success, 1 for a file or level number that cannot be used, 2 when no
// level was named, 3 for unsolved or failed levels and 4 when the fewest-launches check does not
// hold.
int main(int argc, char** argv) {
  // Zero means the option was not given; the flags below accept these numbers only from 1 up.
  int levelNumber = 0, fewest = 0;
  std::string file, out, solutionsDir, checkDir, promisesPath;
  bool table = false, checkFewest = false;
  SolverOptions options;
  eng::CommandLine flags("tessaly-solve", "tessaly-solve [--level N | --file LEVEL.json | --table] [options]");
  flags.WholeNumber("--level", "N", "built-in level number N (1 = the first level of assets/Text/Levels.json)", 1,
                    100000, levelNumber)
      .Text("--file", "PATH", "a level record (one level's JSON) or a levels list (then --level picks one)", file)
      .Switch("--table", "solve every level and print the difficulty table", table)
      .WholeNumber("--seed", "S", "search seed (default 1); the same seed gives the same answer", 0LL, 0x7FFFFFFFLL,
                   [&](long long n) { options.seed = static_cast<uint64_t>(n); })
      .WholeNumber("--threads", "N", "worker threads (default 1; 0 = every core)", 0LL, 256LL,
                   [&](long long n) {
                     // hardware_concurrency may return 0 when the core count is unknown, so at
                     // least one thread is kept.
                     options.threads = n == 0 ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))
                                              : static_cast<int>(n);
                   })
      .WholeNumber("--max-launches", "K", "most launches a solution may use (default 6)", 1, 20, options.maxLaunches)
      .WholeNumber("--candidates", "C", "launches tried per step (default 192)", 2, 100000,
                   options.candidatesPerLaunch)
      .Number("--time-limit", "SEC", "wall-clock cap per level (default 60)", 0.1, 86400.0, options.timeLimitSeconds)
      .Text("--out", "PATH", "write the script there instead of printing it (single level)", out)
      .Text("--solutions", "DIR", "with --table: write DIR/level-NN.txt for every solved level", solutionsDir)
      .Text("--check", "DIR", "with --table: replay DIR/level-NN.txt instead of searching, when present", checkDir)
      .Switch("--check-fewest", "with --table: search each level for a win with fewer launches than it promises",
              checkFewest)
      .WholeNumber("--fewest", "N", "with --level or --file: look for a win with fewer than N launches instead", 1, 100,
                   fewest)
      .Text("--promises", "PATH", "the launches each level promises (default assets/Text/LevelLaunches.json)",
            promisesPath);
  if (auto code = flags.Parse(argc, argv)) return *code;
  if (!table && levelNumber == 0 && file.empty()) {
    std::fprintf(stderr, "tessaly-solve: say which level: --level N, --file PATH or --table\n%s", flags.Usage().c_str());
    return 2;
  }
  // Warnings of the simulation are not the solver's output.
  eng::Log::SetStderrLevel(eng::LogLevel::Error);

  std::vector<LevelData> levels;
  std::string error;
  const std::string source = file.empty() ? eng::Resources::AssetsDir() + "/Text/Levels.json" : file;
  if (!LoadLevels(source, levels, error)) {
    std::fprintf(stderr, "tessaly-solve: %s\n", error.c_str());
    return 1;
  }
  // LoadLevels succeeds only with at least one level, so after this check both a given number and
  // the default index 0 are in range. A file with a single record has just level 1, and --level 2
  // stops here.
  if (static_cast<size_t>(levelNumber) > levels.size()) {
    std::fprintf(stderr, "tessaly-solve: %s has %zu levels, there is no level %d\n", source.c_str(), levels.size(),
                 levelNumber);
    return 1;
  }

  if (!table && fewest > 0) {
    // The option counts from 1 and the vector from 0: --level 5 reads levels[4], and a file named
    // without a level number means its first level.
    const size_t index = levelNumber > 0 ? static_cast<size_t>(levelNumber - 1) : 0;
    FewestLaunchesCheck c = CheckFewestLaunches(levels[index], fewest, options);
    if (c.held) {
      // Both branches of the inner choice become a std::string, whose temporary lives until printf
      // returns, so the pointer from c_str stays valid for the call.
      std::printf("level %zu: no win with fewer than %d launches (%s)\n", index + 1, fewest,
                  c.byGoals ? "its goals need them" : (std::to_string(c.fewer.simulations) + " simulations").c_str());
      return 0;
    }
    std::printf("level %zu: %s\n", index + 1, c.error.c_str());
    // The check can also fail without a win having been found; there is a script to print only
    // when the search solved the level.
    if (c.fewer.solved) std::fputs(LaunchesToScript(c.fewer.launches, "the win with fewer launches").c_str(), stdout);
    return 4;
  }
  if (!table) {
    const size_t index = levelNumber > 0 ? static_cast<size_t>(levelNumber - 1) : 0;
    SolverResult r = SolveLevel(levels[index], options);
    if (!r.solved) {
      // Messages go to stderr, as does the summary after a success, so that stdout carries nothing
      // but the script and can be redirected to a file.
      std::fprintf(stderr, "tessaly-solve: level %zu: %s (%ld simulations)\n", index + 1, r.error.c_str(),
                   r.simulations);
      return 3;
    }
    std::string script = LaunchesToScript(r.launches, Header(levels[index], index, r, options));
    if (out.empty()) {
      std::fputs(script.c_str(), stdout);
    } else {
      std::ofstream f(out, std::ios::binary);
      // A stream that did not open ignores this write and stays failed, so the one test below
      // covers opening as well as writing.
      f << script;
      if (!f) {
        std::fprintf(stderr, "tessaly-solve: cannot write %s\n", out.c_str());
        return 1;
      }
    }
    std::fprintf(stderr, "level %zu: %zu launches, difficulty %.2f, %ld simulations\n", index + 1, r.launches.size(),
                 r.difficulty, r.simulations);
    return 0;
  }

  // The launches the descriptions promise, when the file is there to hold the levels to them.
  std::vector<std::pair<std::string, int>> promises;
  // Without --promises or --check-fewest the list stays empty and each level counts as having no
  // promise.
  if (!promisesPath.empty() || checkFewest) {
    const std::string path = promisesPath.empty() ? eng::Resources::AssetsDir() + "/Text/LevelLaunches.json" : promisesPath;
    std::string text, e;
    if (!ReadFile(path, text) || !ReadLaunchPromises(text, promises, &e)) {
      // e is still empty when the file could not be read, since the parser never ran.
      std::fprintf(stderr, "tessaly-solve: %s: %s\n", path.c_str(), e.empty() ? "cannot read it" : e.c_str());
      return 1;
    }
  }
  // Gives the launches promised for the level's id, taking the first match, or 0 when the id is
  // not listed. The table relies on that 0 to mean no promise.
  auto promised = [&promises](const LevelData& level) {
    for (const auto& [id, n] : promises)
      if (id == level.id) return n;
    return 0;
  };

  std::printf("%-5s %-22s %-8s %-10s %-7s %-8s %-18s %s\n", "level", "title", "launches", "difficulty", "done at",
              "promised", "fewer launches", "random shares");
  // Counts failed checks, not levels: one level can add two, for its promise and then for its
  // replay or search.
  int failures = 0;
  std::vector<double> difficulties;
  for (size_t i = 0; i < levels.size(); ++i) {
    const int promise = promised(levels[i]);
    std::string fewer = "-";
    if (checkFewest) {
      if (promise == 0) {
        fewer = "NO PROMISE";
        ++failures;
      } else {
        FewestLaunchesCheck c = CheckFewestLaunches(levels[i], promise, options);
        if (!c.held) ++failures;
        char b[64];
        if (c.held && c.byGoals) std::snprintf(b, sizeof b, "none: the goals");
        else if (c.held) std::snprintf(b, sizeof b, "none in %ld", c.fewer.simulations);
        else if (c.fewer.solved) std::snprintf(b, sizeof b, "WON WITH %zu", c.fewer.launches.size());
        else std::snprintf(b, sizeof b, "BAD PROMISE");
        fewer = b;
        // Details and the winning script go to stderr, which keeps the table on stdout at one row
        // per level.
        if (!c.held) std::fprintf(stderr, "level %zu: %s\n", i + 1, c.error.c_str());
        if (c.fewer.solved)
          std::fprintf(stderr, "%s", LaunchesToScript(c.fewer.launches, "the win with fewer launches").c_str());
      }
    }
    char promiseText[16];
    std::snprintf(promiseText, sizeof promiseText, "%d", promise);
    if (!checkDir.empty()) {
      std::string script;
      // A level whose script cannot be read is not a failure; it goes on to the search below.
      if (ReadFile(SolutionPath(checkDir, i), script)) {
        double t = 0.0;
        std::string e;
        const int n = CountLaunches(script);
        // A replay that wins is still refused when its launch count differs from the promise; with
        // no promise any count will do.
        const bool kept = promise == 0 || n == promise;
        // As long as the search gives a launch to settle, and its stable time after.
        if (ReplayTouchScript(levels[i], script, options.launchHorizon + 6.0, &t, &e) && kept) {
          std::printf("%-5zu %-22s %-8d %-10s %-7.2f %-8s %-18s replayed\n", i + 1, levels[i].title.c_str(), n, "-", t,
                      promiseText, fewer.c_str());
        } else {
          std::printf("%-5zu %-22s FAILED: %s\n", i + 1, levels[i].title.c_str(),
                      kept ? e.c_str() : "the stored solution's launches are not the promised ones");
          ++failures;
        }
        // Stdout may be buffered when it is not a terminal; flushing shows each row before the
        // next level, which can take long.
        std::fflush(stdout);
        // A replay yields no difficulty, so a single replayed level is enough to leave out the
        // block means at the end.
        continue;
      }
    }
    SolverResult r = SolveLevel(levels[i], options);
    if (!r.solved) {
      std::printf("%-5zu %-22s unsolved: %s\n", i + 1, levels[i].title.c_str(), r.error.c_str());
      ++failures;
      continue;
    }
    std::string shares;
    for (double s : r.randomShares) {
      char b[24];
      std::snprintf(b, sizeof b, "%s%.3f", shares.empty() ? "" : " ", s);
      shares += b;
    }
    // Only levels solved by search add an entry. When the sizes match below, entry i therefore
    // belongs to level i.
    difficulties.push_back(r.difficulty);
    std::printf("%-5zu %-22s %-8zu %-10.2f %-7.2f %-8s %-18s %s\n", i + 1, levels[i].title.c_str(), r.launches.size(),
                r.difficulty, r.completionTime, promiseText, fewer.c_str(), shares.c_str());
    std::fflush(stdout);
    if (!solutionsDir.empty()) {
      std::ofstream f(SolutionPath(solutionsDir, i), std::ios::binary);
      f << LaunchesToScript(r.launches, Header(levels[i], i, r, options));
      if (!f) {
        std::fprintf(stderr, "tessaly-solve: cannot write %s\n", SolutionPath(solutionsDir, i).c_str());
        return 1;
      }
    }
  }
  // The series should get harder: the mean difficulty of each block of five levels above the last.
  if (difficulties.size() == levels.size() && levels.size() >= 10) {
    std::printf("\nmean difficulty of each block of five:");
    // Starting below zero lets a first block with a mean of 0 count as rising.
    double last = -1.0;
    bool rising = true;
    for (size_t b = 0; b * 5 < difficulties.size(); ++b) {
      // The last block may be short: 12 levels give 1-5, 6-10 and 11-12, and the last sum is
      // divided by 2, not 5.
      const size_t end = std::min(difficulties.size(), b * 5 + 5);
      double sum = 0.0;
      for (size_t i = b * 5; i < end; ++i) sum += difficulties[i];
      const double mean = sum / static_cast<double>(end - b * 5);
      std::printf(" %zu-%zu %.2f", b * 5 + 1, end, mean);
      // An equal mean does not count as rising, and one such block settles the verdict for the
      // series.
      rising = rising && mean > last;
      last = mean;
    }
    std::printf(rising ? " (rising)\n" : " (NOT RISING)\n");
  }
  // The verdict on the series is only printed; the exit code depends on the failures alone.
  return failures == 0 ? 0 : 3;
}
