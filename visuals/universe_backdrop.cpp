/*
 * Paints the sky in layers: two large Glow sprites, then a grid of cells holding at most one star
 * each. A cell's column and row are hashed into its star's presence, position, kind, alpha and
 * size, so only the twinkle depends on time. WashArt and Draw share WashSide and the 0.8 ratio,
 * which must stay in step for the announced art to match what is drawn.
 */
#include "visuals/universe_backdrop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/screen.h"
#include "engine/sprite_art.h"

namespace {

uint32_t Hash(uint32_t x, uint32_t y, uint32_t salt) {
  uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ salt * 0xCB1AB31Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// Uses the low 16 bits, so both 0 and 1 can come out.
float Unit(uint32_t h) { return static_cast<float>(h & 0xFFFFu) / 65535.0f; }

}  // namespace

namespace {
// The larger wash's side in window pixels; the other is 0.8 of it.
float WashSide(float w, float h) { return std::max(w, h) * 1.5f; }
}  // namespace

// A 1000 by 600 window gives washes of 1500 and 1200 pixels, each enlarged by the sprite's shape
// fraction before a level is chosen.
std::vector<eng::SpriteArtKey> UniverseBackdrop::WashArt(int width, int height) {
  const float big = WashSide(static_cast<float>(width), static_cast<float>(height));
  std::vector<eng::SpriteArtKey> keys;
  for (float side : {big, big * 0.8f}) {
    const float quad = side / eng::SpriteShapeFraction(eng::SpriteId::Glow);
    const eng::SpriteArtKey key{eng::SpriteId::Glow, eng::SpriteLevelSize(eng::ChooseSpriteLevel(quad))};
    // Both washes may land on the same level, which is then listed once.
    if (keys.empty() || keys.back().size != key.size) keys.push_back(key);
  }
  return keys;
}

void UniverseBackdrop::Draw(eng::DrawList& list) {
  const eng::Screen& screen = eng::Screen::Of(scene());
  const float w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);
  const float dp = std::max(0.75f, screen.dpiScale);
  const float t = time().unscaledTime;
  const int layer = eng::DrawLayer::Background;
  // Two broad washes, cool at the top left and warmer at the bottom right: the page has depth.
  const float big = WashSide(w, h);
  list.AddSprite(eng::SpriteId::Glow, {w * 0.15f, h * 0.12f}, {big, big}, eng::Color::Hex("#DCE7F3").withAlpha(0.55f), layer,
                 eng::Space::Screen);
  list.AddSprite(eng::SpriteId::Glow, {w * 0.9f, h * 0.92f}, {big * 0.8f, big * 0.8f},
                 eng::Color::Hex("#EDE3F1").withAlpha(0.5f), layer, eng::Space::Screen);

  const float cell = kCellPx * dp;
  // Rounding up covers the partial cell at the edge: 1000 pixels over 52 is 19.2, so 20 columns.
  const int cols = static_cast<int>(std::ceil(w / cell));
  const int rows = static_cast<int>(std::ceil(h / cell));
  const eng::Color ink = eng::Color::Hex("#7F93A8");
  _stars = 0;
  for (int cy = 0; cy < rows; ++cy) {
    for (int cx = 0; cx < cols; ++cx) {
      const uint32_t hv = Hash(static_cast<uint32_t>(cx), static_cast<uint32_t>(cy), 17u);
      // Later traits rehash hv with their own inputs; reusing this value would confine them to
      // 0.55 and below.
      if (Unit(hv) > 0.55f) continue;
      const float px = (static_cast<float>(cx) + Unit(Hash(hv, 1, 3))) * cell;
      const float py = (static_cast<float>(cy) + Unit(Hash(hv, 2, 5))) * cell;
      const float kind = Unit(Hash(hv, 3, 7));
      float alpha = 0.16f + 0.3f * Unit(Hash(hv, 4, 11));
      // One star in four twinkles, each at its own pace.
      if (kind < 0.25f) alpha *= 0.6f + 0.4f * std::sin(t * (0.8f + 1.6f * kind * 4.0f) + 6.28f * Unit(Hash(hv, 5, 13)));
      if (kind > 0.93f) {
        // A few brighter ones with four points.
        const float s = (6.0f + 5.0f * Unit(Hash(hv, 6, 17))) * dp;
        list.AddSprite(eng::SpriteId::Spark, {px, py}, {s, s}, ink.withAlpha(alpha + 0.1f), layer, eng::Space::Screen);
      } else {
        // Multiplying two hashes favours small stars: halves give 1.6 + 2.2 * 0.25, about 2.15 dp.
        const float s = (1.6f + 2.2f * Unit(Hash(hv, 6, 17)) * Unit(Hash(hv, 7, 19))) * dp;
        list.AddSprite(eng::SpriteId::SolidCircle, {px, py}, {s, s}, ink.withAlpha(alpha), layer, eng::Space::Screen);
      }
      ++_stars;
    }
  }
}
