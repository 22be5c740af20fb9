#include "engine/sprite_art.h"

#include <gtest/gtest.h>

#include "engine/sprite_art_ahead.h"

using eng::Image;
using eng::SpriteId;

namespace {

TEST(SpriteArt, ShapesAreOpaqueInsideAndClearOutside) {
  for (int id = 0; id < static_cast<int>(SpriteId::Count); ++id) {
    auto sprite = static_cast<SpriteId>(id);
    Image img;
    ASSERT_TRUE(eng::GenerateSprite(sprite, 64, img)) << eng::SpriteIdName(sprite);
    ASSERT_EQ(img.width, 64);
    // White everywhere: colour comes from the tint when drawn.
    EXPECT_EQ(img.At(32, 32).r, 1.0f) << eng::SpriteIdName(sprite);
    if (sprite != SpriteId::Square) {
      EXPECT_EQ(img.At(0, 0).a, 0.0f) << eng::SpriteIdName(sprite);
    }
  }
  Image disc;
  ASSERT_TRUE(eng::GenerateSprite(SpriteId::PlanetDisc, 128, disc));
  EXPECT_EQ(disc.At(64, 64).a, 1.0f);
  // The disc covers 1/1.6 of the texture; just outside it the glow is faint, further out nothing.
  float rim = disc.At(64 + 44, 64).a;
  EXPECT_GT(rim, 0.0f);
  EXPECT_LT(rim, 0.3f);
  EXPECT_EQ(disc.At(127, 64).a, 0.0f);

  Image ring;
  ASSERT_TRUE(eng::GenerateSprite(SpriteId::PulseRing, 128, ring));
  EXPECT_LT(ring.At(64, 64).a, 0.01f);  // hollow
  Image badge;
  ASSERT_TRUE(eng::GenerateSprite(SpriteId::CheckBadge, 128, badge));
  EXPECT_EQ(badge.At(64, 20).a, 1.0f);
  EXPECT_LT(badge.At(54, 76).a, 0.2f);  // the check is cut out of the disc

  Image bad;
  EXPECT_FALSE(eng::GenerateSprite(SpriteId::Count, 64, bad));
  EXPECT_FALSE(eng::GenerateSprite(SpriteId::Glow, 2, bad));
}

TEST(SpriteArt, ChoosesTheSmallestLevelThatIsLargeEnough) {
  struct Case {
    float pixels;
    int level;
  };
  for (const Case& c : {Case{1, 0}, Case{16, 0}, Case{16.5f, 1}, Case{100, 3}, Case{512, 5}, Case{5000, 5}}) {
    EXPECT_EQ(eng::ChooseSpriteLevel(c.pixels), c.level) << c.pixels;
  }
}

// Art made ahead on its own thread is the very picture drawn on demand, handed over once; what was
// never asked for, or cannot be drawn, is not there to take.
TEST(SpriteArt, ArtMadeAheadIsTheSameAndHandedOverOnce) {
  eng::PrepareSpriteArt({{SpriteId::Glow, 128}, {SpriteId::Glow, 128}, {SpriteId::Ring, 64}, {SpriteId::Count, 64}, {SpriteId::Glow, 2}});
  for (const eng::SpriteArtKey& key : {eng::SpriteArtKey{SpriteId::Glow, 128}, eng::SpriteArtKey{SpriteId::Ring, 64}}) {
    Image ahead;
    ASSERT_TRUE(eng::TakePreparedSpriteArt(key.id, key.size, ahead)) << eng::SpriteIdName(key.id);
    Image now;
    ASSERT_TRUE(eng::GenerateSprite(key.id, key.size, now));
    EXPECT_EQ(ahead.width, now.width);
    EXPECT_EQ(ahead.height, now.height);
    EXPECT_TRUE(ahead.rgba == now.rgba) << eng::SpriteIdName(key.id);
    Image again;
    EXPECT_FALSE(eng::TakePreparedSpriteArt(key.id, key.size, again)) << "taken twice";
  }
  Image none;
  EXPECT_FALSE(eng::TakePreparedSpriteArt(SpriteId::Glow, 64, none));
  EXPECT_FALSE(eng::TakePreparedSpriteArt(SpriteId::Count, 64, none));
  EXPECT_FALSE(eng::TakePreparedSpriteArt(SpriteId::Glow, 2, none));
  EXPECT_TRUE(none.empty());
}

}  // namespace
