/*
 * Checks text measuring, wrapping, icon lookup, UTF-8 encoding and pixel size limits. Tests on the
 * fixture start the text engine first and are skipped when that fails. The last two tests are
 * plain ones that touch no font, so they run either way.
 */
#include "engine/text.h"
#include "engine/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using eng::Font;
using eng::MeasureText;

namespace {

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!eng::InitText()) GTEST_SKIP() << "fonts are not installed (fonts-roboto-unhinted, fonts-material-design-icons-iconfont)";
  }
};

TEST_F(TextTest, LongerStringsAndBiggerSizesMeasureLarger) {
  for (Font f : {Font::Regular, Font::Medium}) {
    auto a = MeasureText("START", 14, f);
    auto b = MeasureText("START LEVEL", 14, f);
    auto c = MeasureText("START", 28, f);
    EXPECT_GT(a.width, 20.0f);
    EXPECT_GT(b.width, a.width);
    // Doubling the size must about double the width: ratios from 1.8 to 2.2 pass, so widths need
    // not scale exactly.
    EXPECT_NEAR(c.width / a.width, 2.0f, 0.2f);
    EXPECT_GT(c.height, a.height);
    EXPECT_EQ(a.lines, 1);
    EXPECT_GT(a.ascent, 0.0f);
  }
  EXPECT_EQ(MeasureText("", 14).width, 0.0f);
}

TEST_F(TextTest, WrapsAtSpacesWithinTheWidth) {
  const char* text = "Send two planets once round the black hole";
  auto one = MeasureText(text, 16);
  // Half of the unwrapped width cannot hold the text on one line, so at least one break is forced
  // whatever the font's real widths are.
  auto wrapped = MeasureText(text, 16, Font::Regular, one.width * 0.5f);
  EXPECT_GE(wrapped.lines, 2);
  EXPECT_LE(wrapped.width, one.width * 0.5f);
  EXPECT_NEAR(wrapped.height, wrapped.lineHeight * wrapped.lines, 1e-3f);

  std::vector<eng::TextLine> lines;
  eng::LayoutText(text, 16, Font::Regular, one.width * 0.5f, lines);
  std::string joined;
  // Lines are ranges into the text, and the space at a break belongs to neither neighbour. Putting
  // one space back between lines must therefore restore the text exactly.
  for (const auto& l : lines) {
    if (!joined.empty()) joined += ' ';
    joined += std::string(text).substr(l.begin, l.length);
  }
  EXPECT_EQ(joined, text);  // nothing lost or doubled at the breaks

  // A word wider than the width keeps a line of its own; newlines always break.
  EXPECT_EQ(MeasureText("Supercalifragilistic", 16, Font::Regular, 10).lines, 1);
  // The empty line between the two newlines counts: a, b, nothing, c.
  EXPECT_EQ(MeasureText("a\nb\n\nc", 16).lines, 4);
}

TEST_F(TextTest, IconsAreFoundByName) {
  struct Case {
    const char* name;
    uint32_t codepoint;
  };
  for (const Case& c : {Case{"brush", 0xE3AE}, Case{"favorite", 0xE87D}, Case{"home", 0xE88A}, Case{"camera_alt", 0xE3B0}}) {
    EXPECT_EQ(eng::IconCodepoint(c.name), c.codepoint) << c.name;
  }
  // Zero means not found, and IconText turns that into an empty string.
  EXPECT_EQ(eng::IconCodepoint("not_an_icon"), 0u);
  EXPECT_EQ(eng::IconCodepoint(""), 0u);
  EXPECT_TRUE(eng::IconText("not_an_icon").empty());
  EXPECT_GT(eng::IconCount(), 1000);
  auto m = MeasureText(eng::IconText("home"), 24, Font::Icons);
  EXPECT_NEAR(m.width, 24.0f, 2.0f);  // icons are drawn on a square em
  EXPECT_FALSE(eng::FontPath(Font::Icons).empty());
  EXPECT_NE(eng::IconMapPath().find("_variables.scss"), std::string::npos);
}

TEST(Utf8, EncodesCodepoints) {
  struct Case {
    uint32_t cp;
    const char* utf8;
  };
  // One case for each encoded length from one to four bytes. The surrogate 0xD800 and 0x110000,
  // just past the last code point, both become U+FFFD, the bytes EF BF BD.
  const Case cases[] = {{0x41, "A"},           {0xE9, "\xC3\xA9"},          {0xE88A, "\xEE\xA2\x8A"},
                        {0x1F600, "\xF0\x9F\x98\x80"}, {0xD800, "\xEF\xBF\xBD"}, {0x110000, "\xEF\xBF\xBD"}};
  for (const auto& c : cases) {
    std::string s;
    eng::AppendUtf8(s, c.cp);
    EXPECT_EQ(s, c.utf8) << std::hex << c.cp;
  }
}

TEST(FontPixelSize, RoundsAndClamps) {
  EXPECT_EQ(eng::FontPixelSize(13.6f), 14);
  EXPECT_EQ(eng::FontPixelSize(0.0f), 1);
  EXPECT_EQ(eng::FontPixelSize(-5.0f), 1);
  EXPECT_EQ(eng::FontPixelSize(1e9f), 512);
  // NaN compares false with everything, so a plain range check would let it through; it must end
  // at the lower limit.
  EXPECT_EQ(eng::FontPixelSize(std::nanf("")), 1);
}

}  // namespace
