/*
 * Checks how numbered placeholders are filled in, which log lines a capture sees and how hex text
 * becomes a color. One table drives both Format, which returns its text, and FormatTextInto, which
 * overwrites a string the caller keeps, so the two must agree. The log goes through the same
 * placeholders before its lines reach the capture.
 */
#include "engine/log.h"
#include "engine/math.h"

#include <gtest/gtest.h>

using eng::Format;

TEST(Format, ReplacesNumberedPlaceholders) {
  struct Case { const char* pattern; std::string expected; };
  const Case cases[] = {
      {"Loading URL: {0}", "Loading URL: http://x/y"},
      {"{1} before {0}", "b before http://x/y"},
      {"{0}{0}", "http://x/yhttp://x/y"},
      {"unknown {7} stays", "unknown {7} stays"},
      {"braces {x} and {} stay", "braces {x} and {} stay"},
      {"open { at end {", "open { at end {"},
  };
  // The same into one kept text, each case replacing what the one before wrote.
  const std::string_view args[] = {"http://x/y", "b"};
  std::string kept = "left over from before";
  for (const auto& c : cases) {
    EXPECT_EQ(Format(c.pattern, "http://x/y", "b"), c.expected) << c.pattern;
    eng::FormatTextInto(kept, c.pattern, args, 2);
    EXPECT_EQ(kept, c.expected) << c.pattern;
  }
  // Fewer arguments given than the text names: the others stay as written.
  eng::FormatTextInto(kept, "{0} of {1}", args, 1);
  EXPECT_EQ(kept, "http://x/y of {1}");
}

TEST(Format, ConvertsValues) {
  // A bool is written with a capital letter, and a float without padding zeros.
  EXPECT_EQ(Format("{0} {1} {2}", 42, true, 1.5f), "42 True 1.5");
}

TEST(LogCapture, SeesLinesWithTheirLevel) {
  // Has to exist before the lines are logged.
  eng::LogCapture capture;
  eng::Log::error("An instance of type {0} is needed", "TimeManager");
  eng::Log::info("plain");
  EXPECT_TRUE(capture.Contains("An instance of type TimeManager is needed", eng::LogLevel::Error));
  EXPECT_FALSE(capture.Contains("plain", eng::LogLevel::Error));
  EXPECT_EQ(capture.Count("plain"), 1);
}

TEST(ColorHex, ParsesAndRejects) {
  eng::Color c;
  ASSERT_TRUE(eng::Color::FromHex("#0288D1", c));
  EXPECT_NEAR(c.r, 2 / 255.0f, 1e-6);
  EXPECT_NEAR(c.b, 0xD1 / 255.0f, 1e-6);
  // Six digits leave alpha full; a fourth pair sets it, so 40 gives 64 / 255.
  EXPECT_EQ(c.a, 1.0f);
  ASSERT_TRUE(eng::Color::FromHex("#00000040", c));
  EXPECT_NEAR(c.a, 0x40 / 255.0f, 1e-6);
  // In turn: no hash sign, five digits, a letter beyond F, nothing, no digits.
  for (const char* bad : {"0288D1", "#0288D", "#GG88D1", "", "#"}) EXPECT_FALSE(eng::Color::FromHex(bad, c)) << bad;
}
