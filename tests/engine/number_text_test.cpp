/*
 * Checks the reading of numbers from text and the writing of the shortest text for a number, and
 * that the two undo each other. Results are compared by their bits where equality would be too
 * lax, since -0.0 equals 0.0.
 */
#include "engine/number_text.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(NumberText, ReadsWhatFromCharsReadsAndNothingElse) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // The whole text must be a number: spaces around it, a leading plus, a hex prefix or an exponent
  // without digits refuse it. 1e400 is too large for a double, while the subnormal 1e-320 is still
  // read.
  const Case cases[] = {
      {"0", true, 0.0},          {"1.5", true, 1.5},      {"-2", true, -2.0},     {".5", true, 0.5},
      {"5.", true, 5.0},         {"1e3", true, 1000.0},   {"2.5E-2", true, 0.025}, {"1e+2", true, 100.0},
      {"-0", true, -0.0},        {"1e-320", true, 1e-320}, {"", false, 0},        {" 1", false, 0},
      {"1 ", false, 0},          {"+1", false, 0},        {"0x10", false, 0},     {"1e", false, 0},
      {"1e+", false, 0},         {".", false, 0},         {"-", false, 0},        {"1.2.3", false, 0},
      {"1e400", false, 0},       {"abc", false, 0},       {"--1", false, 0},      {"1,5", false, 0},
  };
  for (const Case& c : cases) {
    const std::optional<double> read = eng::ParseDouble(c.text);
    EXPECT_EQ(read.has_value(), c.ok) << '"' << c.text << '"';
    if (read && c.ok) {
      EXPECT_EQ(eng::BitCast<std::uint64_t>(*read), eng::BitCast<std::uint64_t>(c.value)) << c.text;
    }
  }
  const std::optional<double> inf = eng::ParseDouble("-inf");
  ASSERT_TRUE(inf.has_value());
  EXPECT_TRUE(std::isinf(*inf) && *inf < 0);
  // NaN is unequal even to itself, so isnan has to tell.
  const std::optional<double> nan = eng::ParseDouble("nan");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
}

TEST(NumberText, ShortestTextReadsBackToTheSameBits) {
  const float floats[] = {0.1f, 1.15f, -3.1f, 1e-45f, FLT_MAX, FLT_MIN, 16777216.0f, 123456.79f, 1.0f / 3.0f};
  for (const float f : floats) {
    const std::string text = eng::ShortestText(f);
    const std::optional<double> read = eng::ParseDouble(text);
    ASSERT_TRUE(read.has_value()) << text;
    // The text is read as a double and narrowed, which must give back the very float that was
    // written.
    EXPECT_EQ(eng::BitCast<std::uint32_t>(static_cast<float>(*read)), eng::BitCast<std::uint32_t>(f)) << text;
  }
  // Includes both ends of the range, 5e-324 and DBL_MAX, and a number that needs 17 digits to
  // differ from 0.3.
  const double doubles[] = {0.1, 1.0 / 3.0, 5e-324, DBL_MAX, -2.5e-300, 0.30000000000000004};
  for (const double d : doubles) {
    const std::string text = eng::ShortestText(d);
    const std::optional<double> read = eng::ParseDouble(text);
    ASSERT_TRUE(read.has_value()) << text;
    EXPECT_EQ(eng::BitCast<std::uint64_t>(*read), eng::BitCast<std::uint64_t>(d)) << text;
  }
  // Shortest means no digit more than needed.
  EXPECT_EQ(eng::ShortestText(0.1f), "0.1");
  EXPECT_EQ(eng::ShortestText(-2.5), "-2.5");
  EXPECT_EQ(eng::ShortestText(std::nanf("")), "nan");
  EXPECT_EQ(eng::ShortestText(-INFINITY), "-inf");
}

}  // namespace
