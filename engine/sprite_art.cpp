#include "engine/sprite_art.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

float Smoothstep(float e0, float e1, float x) {
  float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3.0f - 2.0f * t);
}

// Distance from p to the segment ab.
float SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
  Vec2 ab = b - a;
  float t = std::clamp(Dot(p - a, ab) / std::max(Dot(ab, ab), 1e-12f), 0.0f, 1.0f);
  return Distance(p, a + ab * t);
}

// The check stroke in a unit box (y down), the proportions of the usual check glyph.
float CheckDistance(Vec2 p) {
  const Vec2 a{0.22f, 0.53f};
  const Vec2 b{0.42f, 0.72f};
  const Vec2 c{0.79f, 0.31f};
  return std::min(SegmentDistance(p, a, b), SegmentDistance(p, b, c));
}

// Coverage of an edge at signed distance d (pixels, negative inside), over one pixel.
float Coverage(float dPixels) { return Clamp01(0.5f - dPixels); }

}  // namespace

int SpriteLevelSize(int level) { return 16 << std::clamp(level, 0, kSpriteLevels - 1); }

int ChooseSpriteLevel(float quadPixels) {
  for (int i = 0; i < kSpriteLevels; ++i) {
    if (static_cast<float>(SpriteLevelSize(i)) >= quadPixels) return i;
  }
  return kSpriteLevels - 1;
}

float SpriteShapeFraction(SpriteId id) {
  switch (id) {
    case SpriteId::PlanetDisc: return 1.0f / 1.6f;
    case SpriteId::BlackHole: return 1.0f / 1.7f;
    case SpriteId::ZoneRing: return 1.0f / 1.08f;
    case SpriteId::PulseRing: return 1.0f / 1.12f;
    case SpriteId::Indicator: return 1.0f / 1.8f;
    case SpriteId::SoftShadow: return 1.0f / 2.0f;
    case SpriteId::LineProfile:
    case SpriteId::Checkmark:
    case SpriteId::CheckBadge:
    case SpriteId::SolidCircle:
    case SpriteId::Glow:
    case SpriteId::Ring:
    case SpriteId::Square:
    case SpriteId::Count:
      break;
  }
  return 1.0f;
}

float LineProfileV(float widthPx) {
  const int size = SpriteLevelSize(kLineProfileLevel);
  const float t = Clamp01((widthPx - kLineProfileMinWidth) / (kLineProfileMaxWidth - kLineProfileMinWidth));
  // The centre of the row drawn for that width.
  return (t * static_cast<float>(size - 1) + 0.5f) / static_cast<float>(size);
}

bool GenerateSprite(SpriteId id, int size, Image& out) {
  if (id >= SpriteId::Count || size < 4 || size > 4096) return false;
  if (!out.Resize(size, size, Color{1, 1, 1, 0})) return false;
  const float half = static_cast<float>(size) * 0.5f;
  // Shape radius in pixels, leaving a pixel of margin so the outer edge can fade.
  const float shapeR = std::max(1.0f, half * SpriteShapeFraction(id) - (SpriteShapeFraction(id) >= 1.0f ? 1.0f : 0.0f));
  const float px = 1.0f / shapeR;  // one pixel in units of the shape radius

  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Vec2 p{(static_cast<float>(x) + 0.5f - half) / shapeR, (static_cast<float>(y) + 0.5f - half) / shapeR};
      float r = p.magnitude();
      float disc = Coverage((r - 1.0f) / px);
      float a = 0.0f;
      switch (id) {
        case SpriteId::PlanetDisc: {
          // A slightly soft edge (1.5 px) and a faint halo that reads as light on a pale background.
          float edge = Clamp01(0.5f - (r - 1.0f) / (1.5f * px));
          float glow = 0.22f * std::pow(1.0f - Smoothstep(1.0f, 1.6f, r), 2.0f) * (r > 0.9f ? 1.0f : 0.0f);
          a = edge + (1.0f - edge) * glow;
          break;
        }
        case SpriteId::BlackHole: {
          float rim = r > 1.0f ? 0.38f * std::exp(-(r - 1.0f) * 5.0f) * (1.0f - Smoothstep(1.3f, 1.7f, r)) : 0.0f;
          a = disc + (1.0f - disc) * rim;
          break;
        }
        case SpriteId::ZoneRing: {
          const float width = std::max(0.06f, 2.0f * px);
          float d = std::fabs(r - (1.0f - width * 0.5f)) - width * 0.5f;
          float ring = Coverage(d / px);
          float inside = 0.10f * disc;
          a = ring + (1.0f - ring) * inside;
          break;
        }
        case SpriteId::PulseRing: {
          const float sigma = std::max(0.03f, 1.2f * px);
          float d = (r - 0.96f) / sigma;
          a = std::exp(-0.5f * d * d);
          break;
        }
        case SpriteId::Indicator: {
          float edge = Clamp01(0.5f - (r - 1.0f) / (1.5f * px));
          float halo = r > 1.0f ? 0.3f * std::pow(1.0f - Smoothstep(1.0f, 1.8f, r), 2.0f) : 0.0f;
          a = edge + (1.0f - edge) * halo;
          break;
        }
        case SpriteId::SoftShadow: {
          a = 0.55f * std::pow(1.0f - Smoothstep(0.0f, 2.0f, r), 1.5f);
          break;
        }
        case SpriteId::Glow: {
          a = std::pow(Clamp01(1.0f - r), 2.0f);
          break;
        }
        case SpriteId::Ring: {
          const float width = std::max(0.05f, 1.5f * px);
          a = Coverage((std::fabs(r - (1.0f - width * 0.5f)) - width * 0.5f) / px);
          break;
        }
        case SpriteId::SolidCircle:
          a = disc;
          break;
        case SpriteId::Checkmark: {
          Vec2 u{(p.x + 1.0f) * 0.5f, (p.y + 1.0f) * 0.5f};
          float d = (CheckDistance(u) - 0.065f) * 2.0f;  // back to shape-radius units
          a = Coverage(d / px);
          break;
        }
        case SpriteId::CheckBadge: {
          // The check sits in the middle 70% of the disc and is cut out of it.
          Vec2 u{(p.x / 0.7f + 1.0f) * 0.5f, (p.y / 0.7f + 1.0f) * 0.5f};
          float d = (CheckDistance(u) - 0.07f) * 2.0f * 0.7f;
          a = disc * (1.0f - Coverage(d / px));
          break;
        }
        case SpriteId::Square:
          a = 1.0f;
          break;
        case SpriteId::LineProfile: {
          // The strip reaches half a pixel past the line's edges; alpha falls from 1 to 0 over the
          // outer pixel, as the untextured strips' vertex colours do.
          const float t = (static_cast<float>(y) + 0.5f - 0.5f) / static_cast<float>(std::max(size - 1, 1));
          const float w = kLineProfileMinWidth + Clamp01(t) * (kLineProfileMaxWidth - kLineProfileMinWidth);
          // The outermost texels sit on the strip's edges, where the line has faded to nothing.
          const float centre = static_cast<float>(size - 1) * 0.5f;
          const float across = (static_cast<float>(x) - centre) / centre * (w + 1.0f) * 0.5f;
          a = w * 0.5f + 0.5f - std::fabs(across);
          break;
        }
        case SpriteId::Count:
          break;
      }
      out.Set(x, y, Color{1, 1, 1, Clamp01(a)});
    }
  }
  return true;
}

}  // namespace eng
