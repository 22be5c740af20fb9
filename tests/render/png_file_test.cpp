// PNG files as the game writes screenshots and reads pictures: every pixel comes back, and what is
// not a whole PNG is refused with a reason instead of half read.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/log.h"

namespace {

namespace fs = std::filesystem;

// Binary mode matters here: text mode may translate line endings on some platforms and change the
// bytes.
std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the file is complete before anything
// reads it.
void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(PngFiles, EveryPixelComesBackOpaque) {
  const fs::path dir = fs::path(::testing::TempDir()) / "png_round_trip";
  fs::create_directories(dir);
  eng::Image picture;
  ASSERT_TRUE(picture.Resize(7, 5));
  // The step of 37 is odd, so the 140 byte values all differ, starting 11, 48, 85, 122. A swapped
  // channel or shifted row would show up.
  for (size_t i = 0; i < picture.rgba.size(); ++i) picture.rgba[i] = static_cast<uint8_t>((i * 37 + 11) % 256);
  const fs::path path = dir / "shot.png";
  ASSERT_TRUE(eng::SavePng(picture, path.string()));

  eng::Image back;
  ASSERT_TRUE(eng::LoadPng(path.string(), back));
  ASSERT_EQ(back.width, 7);
  ASSERT_EQ(back.height, 5);
  for (size_t p = 0; p < 7 * 5; ++p) {
    for (size_t c = 0; c < 3; ++c) ASSERT_EQ(back.rgba[4 * p + c], picture.rgba[4 * p + c]) << "pixel " << p;
    ASSERT_EQ(back.rgba[4 * p + 3], 255) << "screenshots have no alpha";
  }
  fs::remove_all(dir);
}

TEST(PngFiles, WhatIsNotAWholePictureIsRefused) {
  const fs::path dir = fs::path(::testing::TempDir()) / "png_refused";
  fs::create_directories(dir);
  eng::Image picture;
  ASSERT_TRUE(picture.Resize(40, 30, eng::Color{0.2f, 0.4f, 0.6f, 1.0f}));
  ASSERT_TRUE(eng::SavePng(picture, (dir / "whole.png").string()));
  const std::string whole = Bytes(dir / "whole.png");
  // Makes sure that byte 20, changed below, exists and that half the file is still more than a few
  // bytes.
  ASSERT_GT(whole.size(), 40u);
  Write(dir / "half.png", whole.substr(0, whole.size() / 2));
  Write(dir / "text.png", "not a picture at all");
  std::string badCrc = whole;
  // In a PNG, byte 20 is the first byte of the height, so 30 becomes 0x4000001E while the stored
  // checksum stays the same.
  badCrc[20] = static_cast<char>(badCrc[20] ^ 0x40);  // inside the header chunk: its check fails
  Write(dir / "bad-crc.png", badCrc);

  for (const char* name : {"missing.png", "half.png", "text.png", "bad-crc.png"}) {
    eng::LogCapture log;
    eng::Image out;
    // The picture starts out non-empty, so finding it empty afterwards proves that a failed load
    // clears it.
    ASSERT_TRUE(out.Resize(2, 2));
    EXPECT_FALSE(eng::LoadPng((dir / name).string(), out)) << name;
    EXPECT_TRUE(out.empty()) << name;
    EXPECT_TRUE(log.Contains("Cannot read the picture", eng::LogLevel::Error)) << name;
  }

  eng::LogCapture log;
  const fs::path nowhere = dir / "no-such-folder" / "shot.png";
  EXPECT_FALSE(eng::SavePng(picture, nowhere.string()));
  // An empty picture is refused without leaving a file behind.
  EXPECT_FALSE(eng::SavePng(eng::Image{}, (dir / "empty.png").string()));
  EXPECT_FALSE(fs::exists(dir / "empty.png"));
  EXPECT_TRUE(log.Contains("Cannot save", eng::LogLevel::Error));
  fs::remove_all(dir);
}

}  // namespace
