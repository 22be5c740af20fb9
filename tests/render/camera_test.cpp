#include "engine/camera.h"

#include <gtest/gtest.h>

#include <cmath>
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
