#include "engine/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using eng::Camera2D;
using eng::Vec2;

namespace {

struct ScreenCase {
  float width;
  float height;
  Vec2 center;
};

class CameraTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(CameraTest, WorldAndScreenRoundTrip) {
  const ScreenCase c = GetParam();
  Camera2D cam(c.width, c.height);
  cam.setCenter(c.center);
  for (Vec2 w : {Vec2{0, 0}, Vec2{4.9f, -4.9f}, Vec2{-20, 13.5f}, Vec2{0.12f, 0.37f}}) {
    Vec2 back = cam.ScreenToWorld(cam.WorldToScreen(w));
    EXPECT_NEAR(back.x, w.x, 1e-4f);
    EXPECT_NEAR(back.y, w.y, 1e-4f);
  }
  for (Vec2 s : {Vec2{0, 0}, Vec2{c.width, c.height}, Vec2{270, 480}}) {
    Vec2 back = cam.WorldToScreen(cam.ScreenToWorld(s));
    EXPECT_NEAR(back.x, s.x, 1e-3f);
    EXPECT_NEAR(back.y, s.y, 1e-3f);
  }
}

TEST_P(CameraTest, ShortSideSpansTenUnitsAroundTheCentre) {
  const ScreenCase c = GetParam();
  Camera2D cam(c.width, c.height);
  cam.setCenter(c.center);
  EXPECT_EQ(cam.portrait(), c.width <= c.height);
  float shortSide = cam.portrait() ? cam.ScreenToWorld({c.width, 0}).x - cam.ScreenToWorld({0, 0}).x
                                   : cam.ScreenToWorld({0, 0}).y - cam.ScreenToWorld({0, c.height}).y;
  EXPECT_NEAR(shortSide, 10.0f, 1e-4f);
  EXPECT_NEAR(cam.pixelsPerUnit(), std::min(c.width, c.height) / 10.0f, 1e-4f);
  Vec2 middle = cam.WorldToScreen(c.center);
  EXPECT_NEAR(middle.x, c.width / 2, 1e-3f);
  EXPECT_NEAR(middle.y, c.height / 2, 1e-3f);
  // World y points up, screen y down.
  EXPECT_LT(cam.WorldToScreen(c.center + Vec2{0, 1}).y, middle.y);
  EXPECT_GT(cam.WorldToScreen(c.center + Vec2{1, 0}).x, middle.x);
}

INSTANTIATE_TEST_SUITE_P(Screens, CameraTest,
                         ::testing::Values(ScreenCase{540, 960, {}}, ScreenCase{960, 540, {}},
                                           ScreenCase{1080, 1920, {1.5f, -2}}, ScreenCase{600, 600, {-3, 4}}),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                           return std::to_string(static_cast<int>(info.param.width)) + "x" +
                                  std::to_string(static_cast<int>(info.param.height)) + "_" + std::to_string(info.index);
                         });

TEST(Camera, NarrowPhoneShowsTenUnitsAcross) {
  Camera2D cam(540, 960);
  EXPECT_NEAR(0.24f * cam.pixelsPerUnit(), 12.96f, 1e-3f);  // a planet of radius 0.12
  EXPECT_NEAR(cam.worldHeight(), 960.0f / 54.0f, 1e-3f);
  EXPECT_NEAR(cam.visibleWorldMin().x, -5.0f, 1e-4f);
  EXPECT_NEAR(cam.visibleWorldMax().y, 960.0f / 54.0f / 2.0f, 1e-4f);
}

TEST(Camera, DegenerateSettingsKeepConversionsFinite) {
  Camera2D cam(0, -5);
  cam.setShortSideUnits(0);
  cam.setShortSideUnits(std::nanf(""));
  EXPECT_EQ(cam.shortSideUnits(), 10.0f);
  Vec2 w = cam.ScreenToWorld({10, 10});
  EXPECT_TRUE(std::isfinite(w.x) && std::isfinite(w.y));
  cam.setShortSideUnits(20);
  cam.setScreenSize(400, 800);
  EXPECT_NEAR(cam.pixelsPerUnit(), 20.0f, 1e-5f);
}

}  // namespace

namespace {

// Whether the rectangle of half size `half` about the camera's centre is on screen with `gap` pixels to spare.
bool Shows(const Camera2D& cam, Vec2 half, float gap) {
  const Vec2 lo = cam.WorldToScreen(cam.center() - half), hi = cam.WorldToScreen(cam.center() + half);
  return lo.x >= gap - 1e-3f && hi.y >= gap - 1e-3f && hi.x <= cam.screenWidth() - gap + 1e-3f &&
         lo.y <= cam.screenHeight() - gap + 1e-3f;
}

struct KeepCase {
  Vec2 half;
  float width, height;
  bool zoomsOut;
};

TEST(Camera, KeepsAnAreaWholeInEveryWindowShapeAndOnlyZoomsOut) {
  const KeepCase cases[] = {
      {{8, 8}, 540, 960, true},    // wider than the portrait view
      {{8, 8}, 960, 540, true},    // taller than the landscape view
      {{8, 8}, 768, 1024, true},
      {{4.2f, 4.2f}, 540, 960, false},  // fits the usual view with room to spare
      {{1, 8}, 540, 960, false},        // tall and narrow: fits portrait ...
      {{1, 8}, 960, 540, true},         // ... not landscape
      {{12, 0}, 960, 540, true},        // one axis only
  };
  for (const KeepCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.half.x) + "x" + std::to_string(c.half.y) + " on " + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    Camera2D cam(c.width, c.height);
    cam.setCenter({1.5f, -2});
    const float usual = cam.pixelsPerUnit();
    cam.setKeepInView(c.half, 0.04f);
    const float gap = 0.04f * std::min(c.width, c.height);
    EXPECT_TRUE(Shows(cam, c.half, gap));
    if (c.zoomsOut) {
      EXPECT_LT(cam.pixelsPerUnit(), usual);
      // As close as it can be: a little more and it no longer fits.
      Camera2D closer(c.width, c.height);
      closer.setShortSideUnits(std::min(c.width, c.height) / (cam.pixelsPerUnit() * 1.01f));
      closer.setCenter({1.5f, -2});
      EXPECT_FALSE(Shows(closer, c.half, gap));
    } else {
      EXPECT_FLOAT_EQ(cam.pixelsPerUnit(), usual);
    }
    // Turning the window keeps the area whole without being asked again.
    cam.setScreenSize(c.height, c.width);
    EXPECT_TRUE(Shows(cam, c.half, gap));
    cam.setKeepInView({}, 0.04f);
    EXPECT_FLOAT_EQ(cam.pixelsPerUnit(), std::min(c.width, c.height) / 10.0f);
  }
}

TEST(Camera, NonsenseAreasAskNothing) {
  Camera2D cam(540, 960);
  for (Vec2 half : {Vec2{-3, -3}, Vec2{std::nanf(""), std::numeric_limits<float>::infinity()}, Vec2{0, 0}}) {
    cam.setKeepInView(half, 0.04f);
    EXPECT_FLOAT_EQ(cam.pixelsPerUnit(), 54.0f);
  }
  // A margin of the whole screen leaves no room at all: it is held to less than half the short side.
  cam.setKeepInView({2, 2}, 5.0f);
  EXPECT_GT(cam.pixelsPerUnit(), 0.0f);
  EXPECT_TRUE(std::isfinite(cam.pixelsPerUnit()));
  cam.setKeepInView({2, 2}, std::nanf(""));
  EXPECT_FLOAT_EQ(cam.pixelsPerUnit(), 54.0f);
}

}  // namespace
