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

// Brightness of a ball at p (inside the unit disc, y down) lit from the top left: 1 where the light
// falls square on, about 0.6 on the far rim. The middle stays at 1, so the tint is the body's colour.
float BallShade(Vec2 p, float ambient) {
  const float rr = p.x * p.x + p.y * p.y;
  const float z = std::sqrt(std::max(0.0f, 1.0f - rr));
  const float lambert = std::max(0.0f, -0.40f * p.x - 0.50f * p.y + 0.768f * z);
  return Clamp01(ambient + (1.02f - ambient) / 0.768f * lambert);
}

struct Crater {
  Vec2 c;
  float r;
};
constexpr Crater kCraters[] = {{{0.34f, 0.20f}, 0.21f}, {{-0.33f, 0.36f}, 0.15f}, {{0.08f, -0.46f}, 0.13f},
                               {{-0.50f, -0.10f}, 0.10f}};

// Signed distance from p to a closed polygon (negative inside).
template <size_t N>
float PolygonDistance(Vec2 p, const Vec2 (&v)[N]) {
  float d = Dot(p - v[0], p - v[0]);
  bool inside = false;
  for (size_t i = 0, j = N - 1; i < N; j = i++) {
    const Vec2 e = v[j] - v[i];
    const Vec2 w = p - v[i];
    const Vec2 b = w - e * std::clamp(Dot(w, e) / Dot(e, e), 0.0f, 1.0f);
    d = std::min(d, Dot(b, b));
    const bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) inside = !inside;
  }
  return (inside ? -1.0f : 1.0f) * std::sqrt(d);
}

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
    case SpriteId::Sphere:
    case SpriteId::Highlight:
    case SpriteId::Rock:
    case SpriteId::Craters:
    case SpriteId::StarRays:
    case SpriteId::PushMarks:
    case SpriteId::Swirl:
    case SpriteId::GateRing:
    case SpriteId::Spark:
    case SpriteId::Arrow:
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
      float shade = 1.0f;
      const float theta = std::atan2(p.y, p.x);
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
        case SpriteId::Sphere:
          a = disc;
          shade = BallShade(r > 1.0f ? p / r : p, 0.60f);
          break;
        case SpriteId::Highlight: {
          const float d = Distance(p, {-0.36f, -0.40f}) / 0.44f;
          a = 0.85f * std::pow(1.0f - Smoothstep(0.0f, 1.0f, d), 2.0f) * disc;
          break;
        }
        case SpriteId::Rock: {
          // A lumpy outline, flatter shading than a ball, and craters with a lit lower rim.
          const float edgeR = 0.985f * (0.90f + 0.05f * std::sin(3.0f * theta + 0.7f) +
                                        0.035f * std::sin(5.0f * theta + 2.1f) + 0.02f * std::sin(8.0f * theta + 0.4f));
          a = Coverage((r - edgeR) / px);
          const Vec2 q = r > edgeR ? p * (edgeR / r) : p;
          shade = BallShade(q / edgeR, 0.66f);
          for (const Crater& c : kCraters) {
            const Vec2 d = (p - c.c) / c.r;
            const float dl = d.magnitude();
            if (dl < 1.0f) shade *= 0.80f + 0.12f * dl * dl;
            const float rim = 1.0f - std::fabs(dl - 1.0f) / 0.18f;
            if (rim > 0.0f && dl > 0.0f) shade += 0.10f * rim * std::max(0.0f, (0.6f * d.x + 0.8f * d.y) / dl);
          }
          shade = Clamp01(shade);
          break;
        }
        case SpriteId::Craters: {
          for (const Crater& c : kCraters) {
            const float dl = Distance(p, c.c) / (c.r * 0.9f);
            a = std::max(a, 0.9f * (1.0f - Smoothstep(0.55f, 1.0f, dl)) * (0.55f + 0.45f * Smoothstep(0.0f, 0.9f, dl)));
          }
          a *= disc;
          break;
        }
        case SpriteId::StarRays: {
          const float longRays = std::pow(std::fabs(std::cos(2.0f * theta)), 36.0f) * (1.0f - Smoothstep(0.25f, 0.98f, r));
          const float shortRays = std::pow(std::fabs(std::sin(2.0f * theta)), 36.0f) * (1.0f - Smoothstep(0.2f, 0.62f, r));
          const float glow = 0.32f * std::exp(-3.2f * r) * (1.0f - Smoothstep(0.6f, 1.0f, r));
          a = std::max({longRays, 0.8f * shortRays, glow});
          break;
        }
        case SpriteId::PushMarks: {
          // The nearest of six directions, in its own frame: u outwards, v across.
          const float step = kPi / 3.0f;
          const float k = std::round(theta / step) * step;
          const float u = p.x * std::cos(k) + p.y * std::sin(k);
          const float v = -p.x * std::sin(k) + p.y * std::cos(k);
          const Vec2 q{u, v};
          const float d = std::min(SegmentDistance(q, {0.72f, -0.17f}, {0.92f, 0.0f}), SegmentDistance(q, {0.72f, 0.17f}, {0.92f, 0.0f}));
          a = Coverage((d - std::max(0.05f, px)) / px);
          break;
        }
        case SpriteId::Swirl: {
          // Logarithmic spiral arms: turned counter-clockwise on screen, they seem to run inwards.
          const float phase = 4.0f * theta + 6.5f * std::log(std::max(r, 1e-3f));
          const float arms = std::pow(0.5f + 0.5f * std::cos(phase), 8.0f);
          a = arms * Smoothstep(0.3f, 0.42f, r) * (1.0f - Smoothstep(0.5f, 1.0f, r)) * (1.25f - r);
          break;
        }
        case SpriteId::GateRing: {
          const float width = std::max(0.07f, 2.0f * px);
          const float ring = Coverage((std::fabs(r - (1.0f - width * 0.5f)) - width * 0.5f) / px);
          const float dashes = Smoothstep(-0.25f, 0.25f, std::cos(16.0f * theta));
          const float inner = 0.45f * Coverage((std::fabs(r - 0.80f) - std::max(0.012f, 0.5f * px)) / px);
          const float fill = 0.09f * Coverage((r - 0.80f) / px);
          a = std::max({ring * dashes, inner, fill});
          break;
        }
        case SpriteId::Spark: {
          const float q = std::pow(std::fabs(p.x), 2.0f / 3.0f) + std::pow(std::fabs(p.y), 2.0f / 3.0f);
          a = std::max(1.0f - Smoothstep(0.75f, 1.0f, q), 0.35f * std::exp(-5.0f * r) * disc);
          break;
        }
        case SpriteId::Arrow: {
          static constexpr Vec2 kArrow[] = {{0.95f, 0.0f}, {-0.75f, 0.80f}, {-0.38f, 0.0f}, {-0.75f, -0.80f}};
          a = Coverage(PolygonDistance(p, kArrow) / px);
          break;
        }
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
      out.Set(x, y, Color{shade, shade, shade, Clamp01(a)});
    }
  }
  return true;
}

}  // namespace eng
