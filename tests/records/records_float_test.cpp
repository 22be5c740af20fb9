/*
 * Checks that a finite float written as JSON text comes back with the same 32 bits, and that
 * common values get short text. Single values travel inside a UniverseBoundaryData through
 * ToJsonText and FromJsonText; the random ones go through FloatToJson and FloatFromJson in long
 * lists. Results are compared as bit patterns, since == would miss a zero that lost its sign.
 */
#include "records/records.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/number_text.h"

namespace {

// The boundary is the smallest record with a float, so its text is one number in a fixed frame.
std::string FloatText(float value) {
  const std::string text = ToJsonText(UniverseBoundaryData{value});
  const std::string prefix = R"({"radius":)";
  // An unexpected frame is returned as text, so the caller's comparison fails and shows it. For
  // {"radius":0.12} the prefix is 10 of 15 characters, which leaves 15 - 10 - 1 = 4, the "0.12".
  if (text.rfind(prefix, 0) != 0 || text.back() != '}') return "unexpected frame: " + text;
  return text.substr(prefix.size(), text.size() - prefix.size() - 1);
}

bool ReadsBackIdentical(float value, std::string* failure) {
  const std::string text = ToJsonText(UniverseBoundaryData{value});
  // Starts at a value the tests do not use, so a read that reports success without storing
  // anything is caught.
  UniverseBoundaryData read{-1.0f};
  std::string error;
  if (!FromJsonText(text, read, &error)) {
    *failure = text + ": " + error;
    return false;
  }
  if (eng::BitCast<std::uint32_t>(read.radius) != eng::BitCast<std::uint32_t>(value)) {
    *failure = text + " read back with other bits";
    return false;
  }
  return true;
}

TEST(RecordFloat, TypicalValuesPrintShort) {
  struct Case {
    float value;
    const char* text;
  };
  // Whole numbers print without a fraction, except negative zero: it keeps "-0.0", because a plain
  // "-0" can be read as an integer, which has no signed zero.
  const Case cases[] = {
      {0.12f, "0.12"}, {1.5f, "1.5"},   {-2.0f, "-2"},        {0.25f, "0.25"},
      {10.0f, "10"},   {0.0f, "0"},     {-0.0f, "-0.0"},      {0.1f, "0.1"},
      {1.15f, "1.15"}, {-3.1f, "-3.1"}, {16777216.0f, "16777216"},
      {FLT_MAX, "3.4028235e+38"}, {FLT_TRUE_MIN, "1e-45"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatText(c.value), c.text);
    std::string failure;
    EXPECT_TRUE(ReadsBackIdentical(c.value, &failure)) << failure;
  }
}

TEST(RecordFloat, ShortestTextThatDoubleRoundsAwayIsWrittenExactly) {
  // The shortest text of this float, "7.038531e-26", reads as a double that rounds to the
  // neighbouring float; it is one of the very few such floats.
  for (const std::uint32_t bits : {0x15ae43fdu, 0x95ae43fdu}) {
    // The two patterns differ in the top bit alone, so the same magnitude is tried with both
    // signs.
    const float value = eng::BitCast<float>(bits);
    // Looks for the longer digits anywhere in the text, as the negative value has a minus sign in
    // front.
    EXPECT_NE(FloatText(value).find("7.03853069185"), std::string::npos) << FloatText(value);
    std::string failure;
    EXPECT_TRUE(ReadsBackIdentical(value, &failure)) << failure;
  }
}

TEST(RecordFloat, RandomFiniteBitPatternsReadBackIdentical) {
  // Through the JSON text as the records carry it, in batches, so that a million stay quick even
  // in a sanitizer build.
  std::mt19937 generator(20240611u);
  constexpr int kTotal = 1000000;
  constexpr int kBatch = 10000;
  std::vector<float> values;
  int failures = 0;
  for (int done = 0; done < kTotal; done += kBatch) {
    values.clear();
    // Draws until the batch is full, because infinities and NaNs are dropped: JSON has no number
    // for them. A total of 1,000,000 makes 100 batches.
    while (values.size() < static_cast<std::size_t>(kBatch)) {
      const float value = eng::BitCast<float>(static_cast<std::uint32_t>(generator()));
      if (std::isfinite(value)) values.push_back(value);
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const float value : values) list.push_back(FloatToJson(value));
    const auto read = nlohmann::ordered_json::parse(list.dump());
    ASSERT_EQ(read.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      float back = 0.0f;
      const bool ok = FloatFromJson(read[i], back);
      // The counter goes up for a mismatch alone, as && stops before it otherwise. The first five
      // are printed in detail; later ones are just counted for the check at the end.
      if ((!ok || eng::BitCast<std::uint32_t>(back) != eng::BitCast<std::uint32_t>(values[i])) && ++failures <= 5) {
        ADD_FAILURE() << std::hex << eng::BitCast<std::uint32_t>(values[i]) << " written as " << read[i].dump();
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(RecordFloat, EdgeValuesReadBackIdentical) {
  // Clusters around places where floats change character: the largest value, the smallest normal
  // one with subnormals below it, and 16777216, where the spacing grows from 1 to 2, so that its
  // neighbours are 16777215 and 16777218.
  const float values[] = {FLT_MIN, -FLT_MIN, FLT_TRUE_MIN, -FLT_TRUE_MIN, FLT_MAX, -FLT_MAX,
                          std::nextafter(FLT_MAX, 0.0f), std::nextafter(16777216.0f, 0.0f),
                          std::nextafter(16777216.0f, FLT_MAX), 16777218.0f, -16777218.0f,
                          std::nextafter(FLT_MIN, 0.0f), 1e-40f, 123456789.0f, 0.3f, 1.0f / 3.0f};
  for (const float value : values) {
    std::string failure;
    EXPECT_TRUE(ReadsBackIdentical(value, &failure)) << failure;
  }
}

}  // namespace
