// Command lines as the game and its tools read them: what is taken, and what each bad one says.
#include "engine/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A program with one flag of every kind the game and its tools use.
struct Program {
  // Starts at the default, as do the other members, and changes only when a read takes its flag. A
  // new Program is therefore a clean slate for the next command line.
  bool headless = false;
  // Optional, so that no --frames at all can be told from every number a user may give.
  std::optional<int> frames;
  double timeLimit = 60.0;
  int width = 540;
  int height = 960;
  std::vector<std::string> aim;
  std::string out;
  eng::CommandLine flags{"tessaly", "tessaly [options]"};

  // The flags are tied to this object's own members and the --aim handler captures this, so a
  // Program has to be used where it was built: a copy's handler would still write to the original.
  Program() {
    flags.Switch("--headless", "run without a window", headless)
        .WholeNumber("--frames", "N", "quit after N frames", 1, 100000000, frames)
        .Number("--time-limit", "SEC", "wall-clock cap", 0.1, 86400.0, timeLimit)
        .WindowSize("--window", "window size", width, height)
        .Values("--aim", "X Y DX DY", 4, "aim a planet",
                [this](const std::vector<std::string>& v) {
                  aim = v;
                  return std::string();
                })
        .Text("--out", "FILE", "write there", out);
  }
};

TEST(CommandLine, TakesEveryKindOfFlagWithItsValues) {
  Program p;
  // Values come both as the next argument and after an equals sign. The capital X splits a window
  // size too, 0.1 is exactly the lowest time limit, and --aim takes "-1" and "-0.5" as values
  // although they begin with a dash.
  auto r = p.flags.Read({"--frames", "12", "--headless", "--window", "960X540", "--time-limit=0.1", "--aim", "-1",
                         "2.5", "0", "-0.5", "--out", "a b.png", "--frames=7"});
  EXPECT_FALSE(r.exitCode) << r.err;
  EXPECT_TRUE(r.err.empty());
  EXPECT_TRUE(p.headless);
  EXPECT_EQ(p.frames, 7);  // the later one wins
  EXPECT_EQ(p.width, 960);
  EXPECT_EQ(p.height, 540);
  EXPECT_DOUBLE_EQ(p.timeLimit, 0.1);
  EXPECT_EQ(p.aim, (std::vector<std::string>{"-1", "2.5", "0", "-0.5"}));
  EXPECT_EQ(p.out, "a b.png");

  Program none;
  EXPECT_FALSE(none.flags.Read({}).exitCode);
  EXPECT_FALSE(none.frames);
}

TEST(CommandLine, RefusesBadCommandLinesWithOneLineNamingTheFlag) {
  struct Case {
    std::vector<std::string> args;
    // Compared with the error text up to its first newline only, so that more lines may follow.
    std::string firstLine;
    // True in the cases where a flag is unknown or lacks values, false where a value was given and
    // refused. So "--frames" alone brings the usage and "--frames=" does not.
    bool withUsage;
  };
  const std::string wantsFrames = "tessaly: --frames wants a whole number from 1 to 100000000, got ";
  // Several numbers sit just outside a range: 0 and 100000001 for frames, 8193 for a side. The
  // twenty nines do not fit in 64 bits and must still be refused, not wrapped around.
  const Case cases[] = {
      {{"--frames", "abc"}, wantsFrames + "\"abc\"", false},
      {{"--frames", "12x"}, wantsFrames + "\"12x\"", false},
      {{"--frames", " 12"}, wantsFrames + "\" 12\"", false},
      {{"--frames", "0"}, wantsFrames + "\"0\"", false},
      {{"--frames", "100000001"}, wantsFrames + "\"100000001\"", false},
      {{"--frames", "99999999999999999999"}, wantsFrames + "\"99999999999999999999\"", false},
      {{"--frames", "1.5"}, wantsFrames + "\"1.5\"", false},
      {{"--frames="}, wantsFrames + "\"\"", false},
      {{"--time-limit", "0.05"}, "tessaly: --time-limit wants a number from 0.1 to 86400, got \"0.05\"", false},
      {{"--time-limit", "nan"}, "tessaly: --time-limit wants a number from 0.1 to 86400, got \"nan\"", false},
      {{"--time-limit", "1e999"}, "tessaly: --time-limit wants a number from 0.1 to 86400, got \"1e999\"", false},
      {{"--window", "8193x540"},
       "tessaly: --window wants WIDTHxHEIGHT with sides from 64 to 8192, for example 540x960, got \"8193x540\"", false},
      {{"--window", "540x"},
       "tessaly: --window wants WIDTHxHEIGHT with sides from 64 to 8192, for example 540x960, got \"540x\"", false},
      {{"--headless=yes"}, "tessaly: --headless takes no value, got \"--headless=yes\"", false},
      {{"--frames"}, "tessaly: --frames needs a value", true},
      {{"--out", "--headless"}, "tessaly: --out needs a value", true},
      {{"--aim", "1", "2", "3"}, "tessaly: --aim needs 4 values: X Y DX DY", true},
      {{"--bogus"}, "tessaly: unknown option \"--bogus\"", true},
      {{"--headless", "stray"}, "tessaly: unknown option \"stray\"", true},
      {{"-frames", "3"}, "tessaly: unknown option \"-frames\"", true},
  };
  for (const Case& c : cases) {
    Program p;
    auto r = p.flags.Read(c.args);
    // Names the failing case by its first two arguments. The empty check guards args[0].
    const std::string shown = c.args.empty() ? "" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    EXPECT_EQ(r.exitCode, 2) << shown;
    EXPECT_TRUE(r.out.empty()) << shown;
    // Without a newline find gives npos, and substr then takes the whole text.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine) << shown;
    EXPECT_EQ(r.err.find("usage: tessaly [options]") != std::string::npos, c.withUsage) << shown;
    // A refused value is not stored, not even a readable one such as 0.
    EXPECT_FALSE(p.frames) << shown;
  }
}

TEST(CommandLine, HelpPrintsTheUsageListingEveryFlagAndStops) {
  for (const char* help : {"--help", "-h"}) {
    Program p;
    // Help stands between a good flag and an unknown one: the unknown one after it must go
    // unreported.
    auto r = p.flags.Read({"--headless", help, "--bogus"});
    EXPECT_EQ(r.exitCode, 0) << help;
    EXPECT_TRUE(r.err.empty()) << help;
    EXPECT_EQ(r.out, p.flags.Usage());
  }
  const std::string usage = Program().flags.Usage();
  // Searching backwards from position 0 can match only at the very start.
  EXPECT_EQ(usage.rfind("usage: tessaly [options]\n", 0), 0u) << usage;
  // The trailing space shows that the name and its value hint end there. Program adds no --help
  // itself, yet it must be listed.
  for (const char* line : {"  --headless ", "  --frames N ", "  --time-limit SEC ", "  --window WxH ",
                           "  --aim X Y DX DY ", "  --out FILE ", "  --help "}) {
    EXPECT_NE(usage.find(line), std::string::npos) << line << "\n" << usage;
  }
}

}  // namespace
