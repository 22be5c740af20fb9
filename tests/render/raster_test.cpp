// What the renderer actually puts on screen, checked on pictures from the offscreen software
// rasteriser (the same drawing code as the window, with no display needed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/draw_list.h"
#include "engine/draw_mesh.h"
#include "engine/sdl/software_raster.h"
#include "engine/text.h"

using eng::Camera2D;
using eng::Color;
using eng::DrawList;
using eng::Image;
using eng::LineStyle;
using eng::Rect;
using eng::Space;
using eng::SpriteId;
using eng::Vec2;

namespace {

constexpr float kTol = 0.04f;

class RasterTest : public ::testing::Test {
 protected:
  RasterTest() : camera(200, 200) { list.setClearColor(Color::White()); }

  Image Render() {
    Image out;
    EXPECT_TRUE(eng::RasterizeFrame(list, camera, images, out));
    return out;
  }
  static bool Near(Color a, Color b, float tol = kTol) {
    return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol;
  }

  Camera2D camera;
  DrawList list;
  std::map<eng::ImageId, Image> images;
};

TEST_F(RasterTest, BlackHoleIsOpaqueBlackOnTheBackground) {
  list.setClearColor(Color::Hex("#FAFAFA"));
  list.AddSprite(SpriteId::BlackHole, {0, 0}, {2, 2}, Color::Black(), 0);  // 40 px across at 20 px per unit
  Image img = Render();
  ASSERT_EQ(img.width, 200);
  EXPECT_TRUE(Near(img.At(100, 100), Color::Black()));
  EXPECT_TRUE(Near(img.At(100 + 15, 100), Color::Black()));
  EXPECT_TRUE(Near(img.At(2, 2), Color::Hex("#FAFAFA")));
  // The soft rim darkens just outside the disc, less than the disc itself.
  Color rim = img.At(100 + 22, 100);
  EXPECT_LT(rim.r, 0.97f);
  EXPECT_GT(rim.r, 0.2f);
}

TEST_F(RasterTest, HigherLayersAndLaterSubmissionsDrawOnTop) {
  list.AddSprite(SpriteId::Square, {100, 100}, {40, 40}, Color{0, 0, 1, 1}, 5, Space::Screen);
  list.AddSprite(SpriteId::Square, {100, 100}, {40, 40}, Color{1, 0, 0, 1}, 1, Space::Screen);
  list.AddSprite(SpriteId::Square, {60, 60}, {20, 20}, Color{1, 0, 0, 1}, 0, Space::Screen);
  list.AddSprite(SpriteId::Square, {60, 60}, {20, 20}, Color{0, 1, 0, 1}, 0, Space::Screen);
  Image img = Render();
  EXPECT_TRUE(Near(img.At(100, 100), Color{0, 0, 1, 1}));
  EXPECT_TRUE(Near(img.At(60, 60), Color{0, 1, 0, 1}));
}

// Everything drawn inside a clip keeps within it, whatever path it takes to the screen: shapes and
// sprites go through the mesh, text through its own textures.
TEST_F(RasterTest, ClipKeepsEveryKindOfDrawingInsideItsRectangle) {
  const bool fonts = eng::InitText();
  struct Case {
    const char* name;
    std::function<void(DrawList&)> draw;
  };
  const Case cases[] = {
      {"rect", [](DrawList& l) { l.AddRect(Rect{10, 10, 180, 180}, 0.0f, Color::Black(), 0); }},
      {"sprite", [](DrawList& l) { l.AddSprite(SpriteId::Square, {100, 100}, {180, 180}, Color::Black(), 0, Space::Screen); }},
      {"line",
       [](DrawList& l) {
         const Vec2 pts[2] = {{0, 100}, {200, 100}};
         LineStyle s;
         s.color = Color::Black();
         s.width = 30;
         s.space = Space::Screen;
         l.AddLine(pts, s);
       }},
      {"text",
       [](DrawList& l) {
         eng::TextStyle t;
         t.size = 120;
         t.align = eng::TextAlign::Center;
         t.valign = eng::TextVAlign::Middle;
         l.AddText("WM", {100, 100}, t);
       }},
  };
  const Rect clip{60, 70, 80, 50};
  for (const Case& c : cases) {
    if (std::string_view(c.name) == "text" && !fonts) continue;
    SCOPED_TRACE(c.name);
    list.Clear();
    list.PushClip(clip);
    c.draw(list);
    list.PopClip();
    Image img = Render();
    int inside = 0, outside = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        if (img.At(x, y).r > 0.5f) continue;
        const bool in = x >= 60 && x < 140 && y >= 70 && y < 120;
        ++(in ? inside : outside);
      }
    EXPECT_GT(inside, 300);
    EXPECT_EQ(outside, 0);
  }
  // Outside any clip the same drawing reaches past that rectangle again.
  list.Clear();
  cases[0].draw(list);
  EXPECT_TRUE(Near(Render().At(20, 20), Color::Black()));
}

TEST_F(RasterTest, LinesHaveTheirWidthAndSoftEdges) {
  // Centred half-way down a pixel row, so that the rows 4 px away are exactly half covered.
  const Vec2 pts[2] = {{20, 100.5f}, {180, 100.5f}};
  LineStyle s;
  s.color = Color::Black();
  s.width = 8;
  s.space = Space::Screen;
  list.AddLine(pts, s);
  Image img = Render();
  EXPECT_TRUE(Near(img.At(100, 100), Color::Black()));
  EXPECT_TRUE(Near(img.At(100, 97), Color::Black()));
  EXPECT_TRUE(Near(img.At(100, 103), Color::Black()));
  EXPECT_TRUE(Near(img.At(100, 106), Color::White()));
  EXPECT_TRUE(Near(img.At(100, 94), Color::White()));
  // The edge rows are partly covered: neither background nor line.
  for (int y : {96, 104}) {
    Color edge = img.At(100, y);
    EXPECT_GT(edge.r, 0.3f) << y;
    EXPECT_LT(edge.r, 0.7f) << y;
  }
}

TEST_F(RasterTest, RoundCapsReachHalfAWidthPastTheEnds) {
  const Vec2 pts[2] = {{50, 100.5f}, {150, 100.5f}};
  LineStyle s;
  s.color = Color::Black();
  s.width = 10;
  s.space = Space::Screen;
  list.AddLine(pts, s);
  Image butt = Render();
  list.Clear();
  s.roundCaps = true;
  list.AddLine(pts, s);
  Image round = Render();
  for (int x : {46, 153}) {
    EXPECT_TRUE(Near(butt.At(x, 100), Color::White())) << x;
    EXPECT_LT(round.At(x, 100).r, 0.3f) << x;
  }
  // Rounded, not square: the corners past the ends stay clear.
  EXPECT_TRUE(Near(round.At(45, 96), Color::White(), 0.05f));  // 6 px from the end, inside a square one
  EXPECT_TRUE(Near(round.At(42, 100), Color::White()));
}

TEST_F(RasterTest, DashesLeaveGapsAndScrollWithTheOffset) {
  const Vec2 pts[2] = {{0, 100}, {200, 100}};
  LineStyle s;
  s.color = Color::Black();
  s.width = 4;
  s.space = Space::Screen;
  s.texture = eng::LineTexture::Dashed;
  auto darkColumns = [&](float offset) {
    list.Clear();
    s.textureOffset = offset;
    list.AddLine(pts, s);
    Image img = Render();
    std::vector<bool> dark(200);
    for (int x = 0; x < 200; ++x) dark[static_cast<size_t>(x)] = img.At(x, 100).r < 0.5f;
    return dark;
  };
  std::vector<bool> a = darkColumns(0.0f);
  int on = 0;
  for (bool d : a) on += d;
  EXPECT_GT(on, 60);   // dashes cover a little more than half
  EXPECT_LT(on, 150);  // and the gaps are really gaps
  // The offset is read as a texture coordinate's: a quarter period more (period 16 px for a 4-px
  // line) moves every dash 4 px back towards the first point, a quarter less 4 px on towards the last.
  std::vector<bool> back = darkColumns(0.25f);
  std::vector<bool> ahead = darkColumns(-0.25f);
  int sameBack = 0, sameOn = 0;
  for (int x = 10; x < 190; ++x) {
    sameBack += a[static_cast<size_t>(x)] == back[static_cast<size_t>(x - 4)];
    sameOn += a[static_cast<size_t>(x)] == ahead[static_cast<size_t>(x + 4)];
  }
  EXPECT_GT(sameBack, 170);
  EXPECT_GT(sameOn, 170);
  EXPECT_NE(a, back);
}

TEST_F(RasterTest, PerSegmentColoursColourTheirSegments) {
  const Vec2 pts[3] = {{20, 100}, {100, 100}, {180, 100}};
  const Color cols[2] = {Color{1, 0, 0, 1}, Color{0, 0, 1, 1}};
  LineStyle s;
  s.width = 6;
  s.space = Space::Screen;
  s.colors = eng::LineColors::PerSegment;
  list.AddLine(pts, s, cols);
  Image img = Render();
  EXPECT_TRUE(Near(img.At(50, 100), cols[0]));
  EXPECT_TRUE(Near(img.At(150, 100), cols[1]));
}

TEST_F(RasterTest, ClipRectsCutWhatIsInside) {
  list.PushClip(Rect{0, 0, 100, 200});
  list.AddRect(Rect{50, 50, 100, 100}, 0, Color{0, 0, 0, 1}, 0);
  list.PopClip();
  Image img = Render();
  EXPECT_TRUE(Near(img.At(75, 100), Color::Black()));
  EXPECT_TRUE(Near(img.At(125, 100), Color::White()));
}

TEST_F(RasterTest, RoundedRectsHaveRoundCornersAndCastShadows) {
  list.setClearColor(Color::Hex("#FAFAFA"));
  list.AddRect(Rect{40, 40, 120, 80}, 20, Color::White(), 0, 8);
  Image img = Render();
  EXPECT_TRUE(Near(img.At(100, 80), Color::White()));
  // The very corner lies outside the rounding.
  EXPECT_FALSE(Near(img.At(41, 41), Color::White(), 0.005f));
  // Below the card the shadow darkens the background, fading with distance.
  Color near = img.At(100, 124);
  Color far = img.At(100, 150);
  EXPECT_LT(near.r, Color::Hex("#FAFAFA").r - 0.02f);
  EXPECT_GT(far.r, near.r);
}

TEST_F(RasterTest, TextAndIconsPutInkWhereTheyAreAnchored) {
  if (!eng::InitText()) GTEST_SKIP() << "fonts are not installed";
  eng::TextStyle t;
  t.size = 40;
  t.color = Color::Black();
  t.align = eng::TextAlign::Center;
  t.valign = eng::TextVAlign::Middle;
  list.AddText("H", {50, 100}, t);
  list.AddIcon("home", {150, 100}, 48, Color::Black(), 0);
  Image img = Render();
  auto inkIn = [&](int x0, int x1) {
    int ink = 0;
    for (int y = 60; y < 140; ++y)
      for (int x = x0; x < x1; ++x) ink += img.At(x, y).r < 0.5f;
    return ink;
  };
  EXPECT_GT(inkIn(30, 70), 40);
  EXPECT_GT(inkIn(126, 174), 200);
  EXPECT_EQ(inkIn(80, 120), 0);
  // Centred both ways: the letter's ink is balanced around its anchor.
  long sumX = 0;
  long sumY = 0;
  long n = 0;
  for (int y = 60; y < 140; ++y) {
    for (int x = 20; x < 80; ++x) {
      if (img.At(x, y).r < 0.5f) {
        sumX += x;
        sumY += y;
        ++n;
      }
    }
  }
  ASSERT_GT(n, 0);
  EXPECT_NEAR(static_cast<float>(sumX) / n, 50.0f, 2.0f);
  EXPECT_NEAR(static_cast<float>(sumY) / n, 100.0f, 5.0f);
}

TEST_F(RasterTest, ImagesAreDrawnFromThePlatformsPictures) {
  Image red;
  red.Resize(4, 4, Color{1, 0, 0, 1});
  images[7] = red;
  list.AddImage(7, Rect{10, 10, 50, 50}, Color::White(), 0);
  list.AddImage(99, Rect{100, 100, 50, 50}, Color::White(), 0);  // unknown: nothing
  Image img = Render();
  EXPECT_TRUE(Near(img.At(35, 35), Color{1, 0, 0, 1}));
  EXPECT_TRUE(Near(img.At(125, 125), Color::White()));
}

// The mesher on its own: the shapes that must not produce broken geometry.
TEST(DrawMesher, AwkwardLinesGiveFiniteGeometryOrNone) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    eng::LineType type;
    eng::Joins joins;
    bool closed;
    bool expectGeometry;
  };
  const std::vector<Case> cases = {
      {"hairpin weld", {{10, 10}, {100, 10}, {10, 10.5f}}, eng::LineType::Continuous, eng::Joins::Weld, false, true},
      {"hairpin fill", {{10, 10}, {100, 10}, {10, 11}}, eng::LineType::Continuous, eng::Joins::Fill, false, true},
      {"repeated points", {{5, 5}, {5, 5}, {5, 5}, {50, 5}, {50, 5}}, eng::LineType::Continuous, eng::Joins::Weld, false, true},
      {"closed with its start repeated", {{10, 10}, {90, 10}, {90, 90}, {10, 10}}, eng::LineType::Continuous,
       eng::Joins::Fill, true, true},
      {"all one point", {{5, 5}, {5, 5}}, eng::LineType::Continuous, eng::Joins::Weld, false, false},
      {"not a number", {{NAN, 5}, {5, INFINITY}}, eng::LineType::Continuous, eng::Joins::Weld, false, false},
      {"zero-length strokes", {{5, 5}, {5, 5}, {9, 9}, {9, 9}}, eng::LineType::Discrete, eng::Joins::None, false, false},
  };
  Camera2D camera(200, 200);
  for (const auto& c : cases) {
    DrawList list;
    LineStyle s;
    s.width = 6;
    s.space = Space::Screen;
    s.type = c.type;
    s.joins = c.joins;
    s.closed = c.closed;
    list.AddLine(c.points, s);
    eng::DrawMesher mesher;
    mesher.Build(list, camera);
    EXPECT_EQ(!mesher.indices().empty(), c.expectGeometry) << c.name;
    for (const auto& v : mesher.vertices()) {
      ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y)) << c.name;
      // Mitres are limited: nothing reaches far beyond the points.
      EXPECT_LT(std::fabs(v.position.x - 50), 100) << c.name;
      EXPECT_LT(std::fabs(v.position.y - 50), 100) << c.name;
    }
    for (uint32_t i : mesher.indices()) ASSERT_LT(i, mesher.vertices().size()) << c.name;
  }
}

TEST(DrawMesher, LinesKeepOnlyThePointsTheirLookNeeds) {
  // Each case: a line of many points, and the few of them that draw it; the two must give the same
  // triangles, vertex for vertex.
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    std::vector<Color> colors;  // per point when not empty
    std::vector<size_t> needed;
  };
  auto along = [](Vec2 a, Vec2 b, int n) {
    std::vector<Vec2> out;
    for (int i = 0; i < n; ++i) out.push_back(eng::Lerp(a, b, static_cast<float>(i) / static_cast<float>(n - 1)));
    return out;
  };
  std::vector<Color> fade;
  for (int i = 0; i < 41; ++i) fade.push_back(Color::Black().withAlpha(1.0f - static_cast<float>(i) / 40.0f));
  std::vector<Vec2> corner = along({20, 20}, {180, 20}, 33);
  std::vector<Vec2> down = along({180, 20}, {180, 180}, 33);
  corner.insert(corner.end(), down.begin() + 1, down.end());
  std::vector<Color> jump(41, Color::Hex("#E53935"));
  for (size_t i = 20; i < jump.size(); ++i) jump[i] = Color::Hex("#1E88E5");
  std::vector<Vec2> wave;
  for (int i = 0; i < 40; ++i) wave.push_back({20.0f + 4.0f * static_cast<float>(i), 100.0f + (i % 2 == 0 ? 1.0f : -1.0f)});
  std::vector<size_t> everyWavePoint;
  for (size_t i = 0; i < wave.size(); ++i) everyWavePoint.push_back(i);
  // A third of a pixel either way: too far for a solid line to pass it straight, not for a faint one.
  std::vector<Vec2> ripple;
  for (int i = 0; i < 40; ++i) ripple.push_back({20.0f + 4.0f * static_cast<float>(i), 100.0f + (i % 2 == 0 ? 0.3f : -0.3f)});
  const std::vector<Color> solid(40, Color::Black()), faint(40, Color::Black().withAlpha(0.2f));
  const std::vector<Case> cases = {
      {"straight", along({20, 30}, {180, 170}, 41), {}, {0, 40}},
      {"a corner", corner, {}, {0, 32, 64}},
      {"a steady fade", along({20, 100}, {180, 100}, 41), fade, {0, 40}},
      {"a colour that changes at once", along({20, 100}, {180, 100}, 41), jump, {0, 19, 20, 40}},
      {"a wave of a pixel either way", wave, {}, everyWavePoint},
      {"a solid ripple", ripple, solid, everyWavePoint},
      {"a faint ripple", ripple, faint, {0, 39}},
      {"a faint wave of a pixel either way", wave, faint, everyWavePoint},
  };
  Camera2D camera(200, 200);
  auto mesh = [&](const std::vector<Vec2>& points, const std::vector<Color>& colors) {
    DrawList list;
    LineStyle s;
    s.width = 4;
    s.space = Space::Screen;
    s.colors = colors.empty() ? eng::LineColors::Uniform : eng::LineColors::PerPoint;
    list.AddLine(points, s, colors);
    eng::DrawMesher mesher;
    mesher.Build(list, camera);
    return mesher;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Vec2> points;
    std::vector<Color> colors;
    for (size_t i : c.needed) {
      points.push_back(c.points[i]);
      if (!c.colors.empty()) colors.push_back(c.colors[i]);
    }
    eng::DrawMesher many = mesh(c.points, c.colors);
    eng::DrawMesher few = mesh(points, colors);
    EXPECT_EQ(many.stats().triangles, few.stats().triangles);
    ASSERT_EQ(many.vertices().size(), few.vertices().size());
    EXPECT_EQ(many.indices(), few.indices());
    for (size_t i = 0; i < few.vertices().size(); ++i) {
      const eng::MeshVertex& a = many.vertices()[i];
      const eng::MeshVertex& b = few.vertices()[i];
      EXPECT_NEAR(a.position.x, b.position.x, 1e-3f) << "vertex " << i;
      EXPECT_NEAR(a.position.y, b.position.y, 1e-3f) << "vertex " << i;
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(a.color[k], b.color[k], 1) << "vertex " << i;
    }
  }
}

TEST(DrawMesher, OffScreenThingsAreSkippedAndBatchesFollowDrawOrder) {
  Camera2D camera(200, 200);
  DrawList list;
  list.AddSprite(SpriteId::PlanetDisc, {1000, 1000}, {1, 1}, Color::White(), 0);  // far off screen
  list.AddSprite(SpriteId::PlanetDisc, {0, 0}, {1, 1}, Color::White(), 0);
  list.AddSprite(SpriteId::PlanetDisc, {1, 0}, {1, 1}, Color::White(), 0);
  list.AddText("a", {10, 10}, eng::TextStyle{});
  list.AddRect(Rect{0, 0, 10, 10}, 2, Color::White(), -1);
  eng::DrawMesher mesher;
  mesher.Build(list, camera);
  const auto& b = mesher.batches();
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].texture, eng::MeshTexture::None);    // the rectangle, lowest layer
  EXPECT_EQ(b[1].texture, eng::MeshTexture::Sprite);  // both visible planets in one batch
  EXPECT_EQ(b[1].indexCount, 12u);
  EXPECT_EQ(b[2].texture, eng::MeshTexture::Text);
}

}  // namespace
