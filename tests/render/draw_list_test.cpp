/*
 * These tests submit drawing commands to a DrawList and read them back through its accessors. Each
 * command is stored in an array for its kind, while SortedItems gives one order across the kinds:
 * by layer, then by submission. FillFrame builds the representative frame that the memory and copy
 * tests submit over and over. The remaining tests cover how colours are matched to a line, how
 * clip rectangles nest, and how icons turn into text entries. A LogCapture must exist before the
 * call whose message it is to catch, so those tests create it before the list.
 */
#include "engine/draw_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/log.h"

using eng::Color;
using eng::DrawKind;
using eng::DrawList;
using eng::LineColors;
using eng::LineStyle;
using eng::LineType;
using eng::Rect;
using eng::Space;
using eng::SpriteId;
using eng::TextStyle;
using eng::Vec2;

namespace {

// A frame like the game's: bodies, a preview with per-segment colours, field strokes, labels, UI.
void FillFrame(DrawList& list, int bodies) {
  // Clearing first makes each call a whole new frame in the same list, so the caller can compare
  // its capacity from one frame to the next.
  list.Clear();
  static std::vector<Vec2> points;
  static std::vector<Color> colors;
  for (int i = 0; i < bodies; ++i) {
    list.AddSprite(SpriteId::PlanetDisc, {0.1f * i, 0}, {0.24f, 0.24f}, Color::White(), 0);
  }
  points.clear();
  colors.clear();
  for (int i = 0; i < 1000; ++i) points.push_back({0.01f * i, 0.0f});
  // An open line of 1000 points has 999 segments, so 999 colours fit the PerSegment mode. Alpha
  // falls from 1 at the first segment to about 0.001 at the last.
  for (int i = 0; i < 999; ++i) colors.push_back(Color{1, 0, 0, 1.0f - i / 999.0f});
  LineStyle preview;
  preview.colors = LineColors::PerSegment;
  preview.space = Space::Screen;
  list.AddLine(points, preview, colors);
  TextStyle label;
  label.space = Space::World;
  for (int i = 0; i < 5; ++i) list.AddText("2", {0, 0}, label);
  list.PushClip(Rect{0, 0, 100, 100});
  list.AddRect(Rect{10, 10, 50, 20}, 4, Color::White(), 1000, 2);
  list.AddIcon("home", {20, 20}, 24, Color::Black(), 1000);
  list.PopClip();
}

TEST(DrawList, SortsByLayerThenSubmissionOrder) {
  DrawList list;
  list.AddSprite(SpriteId::PlanetDisc, {}, {1, 1}, Color::White(), 5);                      // 0
  list.AddRect(Rect{0, 0, 1, 1}, 0, Color::White(), -3);                                    // 1
  list.AddSprite(SpriteId::BlackHole, {}, {1, 1}, Color::Black(), 5);                        // 2
  list.AddText("x", {}, TextStyle{});                                                        // 3, layer 0
  const Vec2 pts[2] = {{0, 0}, {1, 1}};
  LineStyle s;
  s.layer = -3;
  list.AddLine(pts, s);                                                                      // 4
  const auto& items = list.SortedItems();
  ASSERT_EQ(items.size(), 5u);
  // The layers in submission order are 5, -3, 5, 0, -3. Sorting puts -3 first (orders 1 and 4),
  // then 0 (order 3), then 5 (orders 0 and 2); equal layers keep their submission order.
  const uint32_t expectedOrder[] = {1, 4, 3, 0, 2};
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].order, expectedOrder[i]) << i;
  EXPECT_EQ(items[0].kind, DrawKind::Rect);
  EXPECT_EQ(items[1].kind, DrawKind::Line);
  // An item's order counts commands of every kind, but its index counts only within its kind's
  // array: the black hole has order 2, yet is the second sprite.
  EXPECT_EQ(list.sprites()[items[4].index].sprite, SpriteId::BlackHole);
}

TEST(DrawList, KeepsItsMemoryOnceFramesStopGrowing) {
  DrawList list;
  for (int i = 0; i < 2; ++i) {
    FillFrame(list, 40);
    list.SortedItems();
  }
  // The capacity is measured after two full-size frames, each with its sort, so whatever those
  // steps allocate is already counted.
  const size_t warm = list.capacityBytes();
  ASSERT_GT(warm, 0u);
  for (int frame = 0; frame < 20; ++frame) {
    // The body count runs from 40 down to 34 and back, so no frame needs more room than the
    // warm-up did.
    FillFrame(list, 40 - frame % 7);  // smaller frames must not shrink or regrow anything
    list.SortedItems();
    EXPECT_EQ(list.capacityBytes(), warm) << "frame " << frame;
  }
}

// A kept copy of every frame (the headless platform's last frame) holds what the frame held, and
// grows as the list grows: frames that get larger one command at a time reallocate it only a few
// times, not at every new largest frame.
TEST(DrawList, ACopyKeptEveryFrameHoldsTheFrameAndGrowsInSteps) {
  DrawList frame, kept;
  FillFrame(frame, 12);
  // The stray sprite shows that CopyFrom replaces what was there: had it appended, the copy would
  // hold 13 sprites instead of 12.
  kept.AddSprite(SpriteId::Ring, {9, 9}, {1, 1}, Color::Black(), 7);
  kept.CopyFrom(frame);
  ASSERT_EQ(kept.sprites().size(), frame.sprites().size());
  EXPECT_EQ(kept.sprites()[3].center, frame.sprites()[3].center);
  ASSERT_EQ(kept.lines().size(), 1u);
  EXPECT_EQ(kept.LinePoints(kept.lines()[0]).size(), 1000u);
  EXPECT_EQ(kept.LineColorsOf(kept.lines()[0])[998], frame.LineColorsOf(frame.lines()[0])[998]);
  EXPECT_EQ(kept.TextOf(kept.texts()[4]), "2");
  EXPECT_EQ(kept.clipRects().size(), 1u);
  ASSERT_EQ(kept.SortedItems().size(), frame.SortedItems().size());
  for (size_t i = 0; i < kept.SortedItems().size(); ++i) EXPECT_EQ(kept.SortedItems()[i].order, frame.SortedItems()[i].order);

  // Each of the 387 frames is one sprite larger than the one before. Storage that doubles from 12
  // passes 399 in six steps, well under the limit of 12, while growing to the exact size would
  // reallocate nearly every time.
  int regrown = 0;
  size_t capacity = kept.capacityBytes();
  for (int bodies = 13; bodies < 400; ++bodies) {
    FillFrame(frame, bodies);
    kept.CopyFrom(frame);
    kept.SortedItems();
    if (kept.capacityBytes() != capacity) ++regrown;
    capacity = kept.capacityBytes();
  }
  EXPECT_EQ(kept.sprites().size(), 399u);
  EXPECT_LT(regrown, 12) << "grown in steps, not once per frame";
}

TEST(DrawList, ReadsBackWhatWasSubmitted) {
  DrawList list;
  const Vec2 pts[3] = {{0, 0}, {1, 0}, {1, 1}};
  const Color cols[2] = {Color{1, 0, 0, 1}, Color{0, 1, 0, 1}};
  LineStyle s;
  s.colors = LineColors::PerSegment;
  list.AddLine(pts, s, cols);
  list.AddText("Level 12", {3, 4}, TextStyle{});
  ASSERT_EQ(list.lines().size(), 1u);
  auto p = list.LinePoints(list.lines()[0]);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[2], (Vec2{1, 1}));
  ASSERT_EQ(list.LineColorsOf(list.lines()[0]).size(), 2u);
  EXPECT_EQ(list.LineColorsOf(list.lines()[0])[1], cols[1]);
  EXPECT_EQ(list.TextOf(list.texts()[0]), "Level 12");
}

TEST(DrawList, ColourCountsThatDoNotFitTheLineFallBackToOneColour) {
  struct Case {
    LineType type;
    bool closed;
    LineColors mode;
    size_t points;
    size_t colors;
    bool kept;
  };
  // The colour count must match what the mode colours. Four continuous points make 3 segments when
  // open and 4 when closed, six discrete points make 3 separate pairs, and PerPoint needs one
  // colour for each point.
  const Case cases[] = {
      {LineType::Continuous, false, LineColors::PerSegment, 4, 3, true},
      {LineType::Continuous, true, LineColors::PerSegment, 4, 4, true},
      {LineType::Continuous, false, LineColors::PerSegment, 4, 4, false},
      {LineType::Discrete, false, LineColors::PerSegment, 6, 3, true},
      {LineType::Discrete, false, LineColors::PerSegment, 6, 5, false},
      {LineType::Continuous, false, LineColors::PerPoint, 4, 4, true},
      {LineType::Continuous, false, LineColors::PerPoint, 4, 3, false},
  };
  for (const auto& c : cases) {
    // A new capture for each case keeps a message from an earlier mismatch out of this case's
    // check.
    eng::LogCapture log;
    DrawList list;
    std::vector<Vec2> pts(c.points);
    std::vector<Color> cols(c.colors, Color{1, 0, 0, 1});
    LineStyle s;
    s.type = c.type;
    s.closed = c.closed;
    s.colors = c.mode;
    list.AddLine(pts, s, cols);
    const auto& line = list.lines()[0];
    // On a mismatch the line itself is still stored, but with no colours and the Uniform mode, and
    // a message is logged. A match must log nothing.
    EXPECT_EQ(line.colorCount, c.kept ? c.colors : 0u) << c.points << " points, " << c.colors << " colours";
    EXPECT_EQ(line.style.colors, c.kept ? c.mode : LineColors::Uniform);
    EXPECT_EQ(log.lines().empty(), c.kept);
  }
}

TEST(DrawList, ClipRectsNestAndApplyToWhatIsSubmittedInside) {
  eng::LogCapture log;
  DrawList list;
  list.AddRect(Rect{0, 0, 5, 5}, 0, Color::White(), 0);
  list.PushClip(Rect{0, 0, 100, 100});
  list.PushClip(Rect{50, 60, 100, 100});
  list.AddText("in", {}, TextStyle{});
  list.PopClip();
  list.AddSprite(SpriteId::Square, {}, {1, 1}, Color::White(), 0, Space::Screen);
  list.PopClip();
  list.PopClip();  // one too many: reported, ignored
  list.AddRect(Rect{0, 0, 5, 5}, 0, Color::White(), 0);

  EXPECT_EQ(list.rects()[0].clip, -1);
  ASSERT_GE(list.texts()[0].clip, 0);
  // A nested clip is cut to the one around it: x from 50 to 100 and y from 60 to 100 leave a
  // rectangle 50 wide and 40 high.
  EXPECT_EQ(list.clipRects()[static_cast<size_t>(list.texts()[0].clip)], (Rect{50, 60, 50, 40}));
  EXPECT_EQ(list.clipRects()[static_cast<size_t>(list.sprites()[0].clip)], (Rect{0, 0, 100, 100}));
  // After the surplus PopClip the state is still "no clip", which reads as -1, so later commands
  // are not affected.
  EXPECT_EQ(list.rects()[1].clip, -1);
  EXPECT_TRUE(log.Contains("PopClip without a matching PushClip"));
}

TEST(DrawList, UnknownIconsDrawNothing) {
  eng::LogCapture log;
  DrawList list;
  list.AddIcon("no_such_icon_name", {10, 10}, 24, Color::Black(), 0);
  list.AddIcon("favorite", {10, 10}, 24, Color::Black(), 0);
  // The unknown name adds no entry, so the known icon is text 0.
  ASSERT_EQ(list.texts().size(), 1u);
  EXPECT_EQ(list.texts()[0].style.font, eng::Font::Icons);
  EXPECT_EQ(list.TextOf(list.texts()[0]), "\xEE\xA1\xBD");  // U+E87D
  EXPECT_TRUE(log.Contains("no_such_icon_name"));
}

}  // namespace
