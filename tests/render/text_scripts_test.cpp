// Emoji, right-to-left scripts and broken input as players type them in titles and names.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/draw_list.h"
#include "engine/log.h"
#include "engine/sdl/software_raster.h"
#include "engine/text.h"

using eng::Font;
using eng::MeasureText;

namespace {

const char* const kEarthRocket = "\xF0\x9F\x8C\x8D\xF0\x9F\x9A\x80";
const char* const kArabic = "\xD9\x85\xD8\xAF\xD8\xA7\xD8\xB1 \xD8\xA7\xD9\x84\xD9\x83\xD9\x88\xD8\xA7\xD9\x83\xD8\xA8";  // orbit of the planets
const char* const kHebrew = "\xD7\x9E\xD7\xA1\xD7\x9C\xD7\x95\xD7\x9C";                                          // orbit

class ScriptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!eng::InitText()) GTEST_SKIP() << "fonts are not installed";
    if (eng::FallbackFontPath(0).empty() || eng::FallbackFontPath(1).empty() || eng::FallbackFontPath(2).empty())
      GTEST_SKIP() << "fallback fonts are not installed (fonts-noto-color-emoji, fonts-noto-core)";
  }

  // The runs' texts from left to right as seen.
  static std::vector<std::string> Visual(std::string_view text, std::vector<eng::TextRun>* runs = nullptr) {
    std::vector<eng::TextRun> local;
    std::vector<eng::TextRun>& r = runs != nullptr ? *runs : local;
    eng::LayoutTextRuns(text, 16, Font::Regular, r);
    std::vector<std::string> out;
    for (const auto& run : r) out.emplace_back(text.substr(run.begin, run.length));
    return out;
  }
};

TEST_F(ScriptsTest, EmojiMeasureAboutTheLineHeight) {
  for (float size : {14.0f, 24.0f, 48.0f}) {
    auto one = MeasureText("\xF0\x9F\x8C\x8D", size);
    EXPECT_GT(one.width, 0.0f);
    EXPECT_NEAR(one.width, one.lineHeight, one.lineHeight * 0.3f) << size;
    auto two = MeasureText(kEarthRocket, size);
    EXPECT_NEAR(two.width, 2.0f * one.width, 2.0f) << size;
    // Emoji are not in the box Roboto draws for what it lacks: the box is far narrower.
    EXPECT_GT(one.width, MeasureText("\xEF\xBF\xBF", size).width * 1.3f) << size;
  }
}

TEST_F(ScriptsTest, EmojiAreRasterisedInColourNotInTheTextColour) {
  eng::Camera2D camera(160, 80);
  eng::DrawList list;
  list.setClearColor(eng::Color::White());
  eng::TextStyle style;
  style.size = 32;
  style.color = eng::Color::Black();
  list.AddText(kEarthRocket, {8, 8}, style);
  eng::Image img;
  ASSERT_TRUE(eng::RasterizeFrame(list, camera, {}, img));
  int coloured = 0;
  int inked = 0;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      eng::Color c = img.At(x, y);
      const float hi = std::max({c.r, c.g, c.b});
      const float lo = std::min({c.r, c.g, c.b});
      if (lo < 0.9f) ++inked;
      if (hi - lo > 0.25f) ++coloured;
    }
  }
  EXPECT_GT(inked, 300);
  EXPECT_GT(coloured, 200);  // black text would leave only greys
}

TEST_F(ScriptsTest, RightToLeftRunsAreOrderedAsRead) {
  struct Case {
    const char* text;
    std::vector<std::string> visual;
    bool startsRtl;
  };
  const std::string he = kHebrew;
  const Case cases[] = {
      // Left-to-right paragraph: the Hebrew word sits where it is, drawn right to left within.
      {"abc \xD7\x9E\xD7\xA1\xD7\x9C\xD7\x95\xD7\x9C def", {"abc", " ", he, " ", "def"}, false},
      // Right-to-left paragraph: words go from the right; digits keep their own order.
      {"\xD7\x9E\xD7\xA1\xD7\x9C\xD7\x95\xD7\x9C 42", {"42", " ", he}, true},
      {"3 \xD7\x9E\xD7\xA1\xD7\x9C\xD7\x95\xD7\x9C", {he, " ", "3"}, true},
      {"\xD7\x9E\xD7\xA1\xD7\x9C\xD7\x95\xD7\x9C Level 3", {"Level", " ", "3", " ", he}, true},
  };
  for (const Case& c : cases) {
    std::vector<eng::TextRun> runs;
    EXPECT_EQ(Visual(c.text, &runs), c.visual) << c.text;
    EXPECT_EQ(eng::StartsRightToLeft(c.text), c.startsRtl) << c.text;
    for (const auto& r : runs) {
      const std::string_view piece = std::string_view(c.text).substr(r.begin, r.length);
      if (piece == he || piece == "Level" || piece == "42") {
        EXPECT_EQ(r.rtl, piece == he) << c.text << " / " << piece;
      }
    }
    // Runs sit side by side in the order returned.
    for (size_t k = 1; k < runs.size(); ++k) EXPECT_NEAR(runs[k].x, runs[k - 1].x + runs[k - 1].width, 1e-3f);
  }
}

TEST_F(ScriptsTest, ArabicAndHebrewMeasureAndWrapInsideTheBox) {
  for (const char* text : {kArabic, kHebrew}) {
    auto m = MeasureText(text, 16);
    EXPECT_GT(m.width, 16.0f) << text;
    EXPECT_EQ(m.lines, 1);
  }
  std::string sentence;
  for (int i = 0; i < 6; ++i) sentence += std::string(i ? " " : "") + kArabic + " " + kHebrew;
  const float box = MeasureText(sentence, 16).width * 0.3f;
  std::vector<eng::TextLine> lines;
  eng::LayoutText(sentence, 16, Font::Regular, box, lines);
  EXPECT_GE(lines.size(), 3u);
  for (const auto& l : lines) {
    EXPECT_GT(l.width, 0.0f);
    EXPECT_LE(l.width, box);
  }
}

TEST_F(ScriptsTest, BrokenTextNeitherCrashesNorLosesBytes) {
  const std::string cases[] = {
      "\xFF\xFE\xFD",                        // bytes that start nothing
      "a\xF0\x9F",                           // cut short at the end
      "\xE2\x82",                            // cut short alone
      "\xCC\x81",                            // a combining accent with nothing to sit on
      "\xD9\x8E\xD9\x8E",                    // Arabic vowel marks alone
      "\xE2\x80\x8D\xEF\xB8\x8F",            // a joiner and a variation selector alone
      "\xED\xA0\x80",                        // an encoded surrogate
      "\xD7\x9E\xF0\x9F\x9A\x80\xFF" "abc",  // Hebrew, emoji, junk and Latin together
      std::string("a\0b", 3),
  };
  for (const std::string& text : cases) {
    auto m = MeasureText(text, 16, Font::Regular, 40);
    EXPECT_TRUE(std::isfinite(m.width)) << text;
    EXPECT_GE(m.width, 0.0f);
    std::vector<eng::TextRun> runs;
    eng::LayoutTextRuns(text, 16, Font::Regular, runs);
    size_t bytes = 0;
    for (const auto& r : runs) bytes += r.length;
    EXPECT_EQ(bytes, text.size()) << text;  // every byte belongs to exactly one run

    eng::Camera2D camera(120, 40);
    eng::DrawList list;
    eng::TextStyle style;
    style.size = 16;
    list.AddText(text, {2, 2}, style);
    eng::Image img;
    EXPECT_TRUE(eng::RasterizeFrame(list, camera, {}, img));
  }
}

// Points the fallback search at a missing folder; the normal fonts are back after each test.
class MissingFallbackTest : public ::testing::Test {
 protected:
  void TearDown() override {
    eng::ShutdownText();
    eng::SetFallbackFontDir("");
    eng::InitText();
  }
};

TEST_F(MissingFallbackTest, EmojiBecomeBoxesWithOneLogLine) {
  eng::ShutdownText();
  eng::SetFallbackFontDir("/nonexistent/tessaly-fonts");
  eng::LogCapture log;
  if (!eng::InitText()) GTEST_SKIP() << "fonts are not installed";
  EXPECT_TRUE(eng::FallbackFontPath(0).empty());
  auto m = MeasureText(std::string(kEarthRocket) + kArabic, 16);
  EXPECT_GT(m.width, 0.0f);
  MeasureText(kHebrew, 16);
  EXPECT_EQ(log.Count("fallback fonts not found"), 1);
  int warnings = 0;
  for (const auto& line : log.lines()) warnings += line.level != eng::LogLevel::Info;
  EXPECT_EQ(warnings, 1);
}

}  // namespace
