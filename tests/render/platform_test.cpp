#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "engine/headless/headless_platform.h"
#include "engine/log.h"
#include "engine/sdl/sdl_platform.h"
#include "engine/sdl/sdl_renderer.h"
#include "engine/sdl/software_raster.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define TESSALY_LSAN 1
#endif

using eng::Camera2D;
using eng::Color;
using eng::DrawList;
using eng::HeadlessPlatform;
using eng::Image;
using eng::SpriteId;

namespace {

// A black hole 4 units across (a third of a small window's height) with its counter.
void SampleFrame(DrawList& list) {
  list.Clear();
  list.setClearColor(Color::Hex("#FAFAFA"));
  list.AddSprite(SpriteId::BlackHole, {0, 0}, {4, 4}, Color::Black(), 0);
  eng::TextStyle t;
  t.space = eng::Space::World;
  t.size = 0.4f;
  t.color = Color::White();
  list.AddText("2", {0, 0}, t);
}

TEST(HeadlessPlatform, KeepsTheLastPresentedFrame) {
  HeadlessPlatform platform(540, 960);
  Camera2D camera(540, 960);
  DrawList list;
  SampleFrame(list);
  platform.Present(list, camera);
  list.Clear();  // the game reuses its list at once
  list.AddSprite(SpriteId::PlanetDisc, {}, {1, 1}, Color::White(), 0);
  EXPECT_EQ(platform.presentCount(), 1);
  ASSERT_EQ(platform.lastFrame().sprites().size(), 1u);
  EXPECT_EQ(platform.lastFrame().sprites()[0].sprite, SpriteId::BlackHole);
  EXPECT_EQ(platform.lastFrame().TextOf(platform.lastFrame().texts()[0]), "2");
  EXPECT_EQ(platform.lastCamera().screenWidth(), 540.0f);

  platform.setWindowSize(960, 540);
  EXPECT_EQ(platform.windowWidth(), 960);
  eng::Input input;
  EXPECT_TRUE(platform.PumpEvents(input));
  platform.RequestQuit();
  EXPECT_FALSE(platform.PumpEvents(input));
}

TEST(HeadlessPlatform, PicturesNeedARasteriser) {
  eng::LogCapture log;
  HeadlessPlatform platform(120, 80);
  Camera2D camera(120, 80);
  DrawList list;
  SampleFrame(list);
  platform.Present(list, camera);
  Image img;
  EXPECT_FALSE(platform.CaptureScreen(img));
  EXPECT_TRUE(log.Contains("no rasteriser", eng::LogLevel::Error));
  std::string path = ::testing::TempDir() + "render_headless_shot.png";
  EXPECT_FALSE(platform.SaveScreenshot(path));

  platform.setRasterizer(eng::SoftwareRasterizer());
  ASSERT_TRUE(platform.CaptureScreen(img));
  EXPECT_EQ(img.width, 120);
  EXPECT_EQ(img.height, 80);
  ASSERT_TRUE(platform.SaveScreenshot(path));
  Image back;
  ASSERT_TRUE(eng::LoadPng(path, back));
  EXPECT_EQ(back.width, 120);
  EXPECT_LT(back.At(60 + 10, 40).r, 0.1f);  // the black hole, beside its label
  EXPECT_GT(back.At(2, 2).r, 0.95f);
  std::remove(path.c_str());
}

TEST(HeadlessPlatform, RecordsLinksSharesAndImages) {
  eng::LogCapture log;
  HeadlessPlatform platform;
  EXPECT_TRUE(platform.OpenURL("https://example.org/levels?id=3"));
  for (const char* bad : {"javascript:alert(1)", "file:///etc/passwd", "https://", "http://a b", "", "tessaly://x"}) {
    EXPECT_FALSE(platform.OpenURL(bad)) << bad;
  }
  ASSERT_EQ(platform.openedUrls().size(), 1u);

  EXPECT_FALSE(platform.ShareFile("/no/such/screenshot.png"));
  std::string path = ::testing::TempDir() + "render_share.png";
  std::ofstream(path) << "x";
  EXPECT_TRUE(platform.ShareFile(path));
  EXPECT_EQ(platform.sharedFiles().size(), 1u);
  std::remove(path.c_str());

  EXPECT_TRUE(platform.SetClipboardText("level 42"));
  EXPECT_EQ(platform.GetClipboardText(), "level 42");

  Image img;
  EXPECT_EQ(platform.CreateImage(img), 0u);
  ASSERT_TRUE(img.Resize(4, 2, Color{1, 0, 0, 1}));
  eng::ImageId id = platform.CreateImage(img);
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(platform.UpdateImage(id, img));
  platform.DestroyImage(id);
  EXPECT_FALSE(platform.UpdateImage(id, img));
  EXPECT_TRUE(platform.audio().PlaySound("click"));
}

TEST(ParseWindowSize, AcceptsSizesAndExplainsBadOnes) {
  int w = 0;
  int h = 0;
  ASSERT_TRUE(eng::ParseWindowSize("1080x1920", w, h));
  EXPECT_EQ(w, 1080);
  EXPECT_EQ(h, 1920);
  ASSERT_TRUE(eng::ParseWindowSize("960X540", w, h));
  EXPECT_EQ(w, 960);
  ASSERT_TRUE(eng::ParseWindowSize("8192x64", w, h));
  EXPECT_EQ(w, 8192);
  for (const char* bad : {"", "1080", "x1920", "1080x", "10x10", "1080x1920x3", "-540x960", "abcxdef", "99999x100", "8193x540", "540x63", " 540x960"}) {
    std::string error;
    w = h = 7;
    EXPECT_FALSE(eng::ParseWindowSize(bad, w, h, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
    EXPECT_EQ(w, 7) << bad;
  }
}

// A real window needs a display; CI runs without one unless it starts Xvfb.
// What the window's renderer draws, read back from it: filled corners keep a line in three strips
// of vertex colours, while with welded ones a thin line is one strip across a texture of the same
// profile. A straight line has no corner, so both must draw the same line.
TEST(SdlRenderer, ThinLinesAsOneTexturedStripMatchTheThreeStripOnes) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display (DISPLAY is not set)";
#ifdef TESSALY_LSAN
  __lsan::ScopedDisabler displayLibraries;
#endif
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  constexpr int kSide = 200;
  SDL_Window* window = SDL_CreateWindow("lines", 0, 0, kSide, kSide, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  ASSERT_NE(renderer, nullptr) << SDL_GetError();
  SDL_Texture* target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, kSide, kSide);
  ASSERT_NE(target, nullptr) << SDL_GetError();
  {
    eng::SdlRenderer drawer(renderer);
    Camera2D camera(kSide, kSide);
    auto draw = [&](float width, eng::Vec2 to, eng::Joins joins, size_t* triangles) {
      DrawList list;
      list.setClearColor(Color::White());
      eng::LineStyle style;
      style.color = Color::Black();
      style.width = width;
      style.joins = joins;
      style.space = eng::Space::Screen;
      const eng::Vec2 points[2] = {{20, 30}, to};
      list.AddLine(points, style);
      SDL_SetRenderTarget(renderer, target);
      drawer.Render(list, camera);
      *triangles = drawer.meshStats().triangles;
      std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * 4);
      EXPECT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), kSide * 4), 0);
      SDL_SetRenderTarget(renderer, nullptr);
      return pixels;
    };
    for (float width : {1.5f, 3.0f, 6.0f, 12.0f}) {
      for (eng::Vec2 to : {eng::Vec2{180, 170}, eng::Vec2{60, 180}, eng::Vec2{180, 40}}) {
        SCOPED_TRACE(testing::Message() << "width " << width << " to " << to.x << "," << to.y);
        size_t three = 0, one = 0;
        std::vector<uint8_t> a = draw(width, to, eng::Joins::Fill, &three);
        std::vector<uint8_t> b = draw(width, to, eng::Joins::Weld, &one);
        EXPECT_EQ(three, 18u);  // three strips, and two ends of three
        EXPECT_EQ(one, 6u);     // one strip, and two ends of one
        int worst = 0;
        long total = 0, ink = 0;
        for (size_t i = 0; i < a.size(); i += 4) {
          const int d = std::abs(int(a[i]) - int(b[i]));
          worst = std::max(worst, d);
          total += d;
          ink += 255 - a[i];
        }
        // The two agree to within a texel at the ends, and hardly differ in the ink they lay down.
        EXPECT_LE(worst, 64);
        EXPECT_LT(static_cast<double>(total), 0.05 * static_cast<double>(ink));
      }
    }
  }
  SDL_DestroyTexture(target);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(SdlPlatform, ShowsAFrameAndCapturesIt) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display (DISPLAY is not set)";
  eng::SdlPlatformOptions options;
  options.width = 320;
  options.height = 480;
  options.hidden = true;
  options.vsync = false;
#ifdef TESSALY_LSAN
  // The X, GL and D-Bus libraries keep allocations for the life of the process, inside libraries SDL
  // unloads at the end, so the leak checker cannot tell whose they are. The drawing code itself is
  // leak-checked by the offscreen tests.
  __lsan::ScopedDisabler displayLibraries;
#endif
  auto platform = eng::SdlPlatform::Create(options);
  ASSERT_NE(platform, nullptr);
  EXPECT_FALSE(platform->rendererName().empty());
  Camera2D camera(static_cast<float>(platform->windowWidth()), static_cast<float>(platform->windowHeight()));
  DrawList list;
  SampleFrame(list);
  eng::Input input;
  input.BeginFrame();
  EXPECT_TRUE(platform->PumpEvents(input));
  platform->Present(list, camera);
  Image img;
  ASSERT_TRUE(platform->CaptureScreen(img));
  EXPECT_EQ(img.width, platform->windowWidth());
  EXPECT_LT(img.At(img.width / 2 + 12, img.height / 2).r, 0.1f);
  EXPECT_NEAR(img.At(3, 3).r, Color::Hex("#FAFAFA").r, 0.02f);
  EXPECT_FALSE(platform->OpenURL("file:///etc/passwd"));
}

}  // namespace
