#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "engine/headless/headless_platform.h"
#include "engine/log.h"
#include "engine/sdl/sdl_platform.h"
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
