#include "engine/draw_mesh.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

// Points closer than this (pixels) are one point: zero-length segments have no direction.
constexpr float kSamePoint = 0.05f;
// Welded corners sharper than this mitre length (in half-widths) are cut off rather than spiking.
constexpr float kWeldLimit = 4.0f;
// Filled corners sharper than this get a round wedge instead of a mitre.
constexpr float kFillLimit = 1.4f;
// Feathered edges fade over this many pixels; it is what makes edges look smooth without MSAA.
constexpr float kFeather = 1.0f;
// A point of a continuous line is left out when the line through its neighbours passes it this
// close, at this close a width, and in colours this close to its own: nobody can see it go. The
// distance is for a line in full ink: moving a faint line by a pixel changes its pixels by as little
// as moving a solid one by a fraction of one, so a line at a quarter of full ink may stray four
// times as far (a fading trail's tail), up to a pixel.
constexpr float kSimplifyPx = 0.25f;
constexpr float kSimplifyFaintPx = 1.0f;
constexpr float kSimplifyWidthPx = 0.2f;
constexpr float kSimplifyColor = 1.0f / 255.0f;
// Points one straight piece may stand in for at most; bounds the work per point.
constexpr size_t kSimplifyRun = 48;

Vec2 Perp(Vec2 d) { return {-d.y, d.x}; }
float Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
bool Finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

uint8_t Byte(float v) {
  if (!(v == v)) return 0;
  // Rounds as lround does for these non-negative values, without a library call: four a vertex.
  return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Corner arcs fine enough that the flat pieces deviate from the true curve by under a quarter pixel.
int ArcSegments(float radius, float angle) {
  if (radius <= 0.5f) return 1;
  float step = 2.0f * std::acos(std::max(0.0f, 1.0f - 0.25f / radius));
  if (step <= 1e-4f) return 32;
  return std::clamp(static_cast<int>(std::ceil(angle / step)), 1, 32);
}

Rect ToScreen(const Rect& r, Space space, const Camera2D& camera, float* scale) {
  if (space == Space::Screen) {
    *scale = 1.0f;
    return r;
  }
  *scale = camera.pixelsPerUnit();
  Vec2 a = camera.WorldToScreen(Vec2{r.x, r.y});
  Vec2 b = camera.WorldToScreen(Vec2{r.x + r.width, r.y + r.height});
  return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

}  // namespace

void DrawMesher::Build(const DrawList& list, const Camera2D& camera) {
  _vertices.clear();
  _indices.clear();
  _batches.clear();
  _viewW = camera.screenWidth();
  _viewH = camera.screenHeight();
  for (const DrawItem& item : list.SortedItems()) {
    switch (item.kind) {
      case DrawKind::Sprite:
        MeshSprite(list.sprites()[item.index], camera);
        break;
      case DrawKind::Line:
        MeshLine(list, list.lines()[item.index], camera);
        break;
      case DrawKind::Text: {
        MeshBatch b;
        b.texture = MeshTexture::Text;
        b.id = item.index;
        b.clip = list.texts()[item.index].clip;
        b.firstIndex = static_cast<uint32_t>(_indices.size());
        _batches.push_back(b);
        break;
      }
      case DrawKind::Rect:
        MeshRect(list.rects()[item.index], camera);
        break;
      case DrawKind::Image:
        MeshImage(list.images()[item.index], camera);
        break;
    }
  }
}

MeshStats DrawMesher::stats() const {
  MeshStats s;
  s.vertices = _vertices.size();
  s.triangles = _indices.size() / 3;
  for (const MeshBatch& b : _batches)
    if (b.indexCount > 0 || b.texture == MeshTexture::Text) ++s.drawCalls;
  return s;
}

void DrawMesher::Batch(MeshTexture texture, uint32_t id, int clip) {
  if (!_batches.empty()) {
    const MeshBatch& b = _batches.back();
    if (b.texture == texture && b.id == id && b.clip == clip && texture != MeshTexture::Text) return;
  }
  MeshBatch b;
  b.texture = texture;
  b.id = id;
  b.clip = clip;
  b.firstIndex = static_cast<uint32_t>(_indices.size());
  _batches.push_back(b);
}

uint32_t DrawMesher::Vertex(Vec2 p, Color c, float alpha, Vec2 uv) {
  MeshVertex v;
  v.position = p;
  v.color[0] = Byte(c.r);
  v.color[1] = Byte(c.g);
  v.color[2] = Byte(c.b);
  v.color[3] = Byte(c.a * alpha);
  v.uv = uv;
  _vertices.push_back(v);
  return static_cast<uint32_t>(_vertices.size() - 1);
}

void DrawMesher::Tri(uint32_t a, uint32_t b, uint32_t c) {
  _indices.push_back(a);
  _indices.push_back(b);
  _indices.push_back(c);
  _batches.back().indexCount += 3;
}

void DrawMesher::Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  Tri(a, b, c);
  Tri(a, c, d);
}

void DrawMesher::MeshSprite(const SpriteCmd& s, const Camera2D& camera) {
  if (s.color.a <= 0.0f || s.sprite >= SpriteId::Count) return;
  Vec2 c = s.space == Space::World ? camera.WorldToScreen(s.center) : s.center;
  float scale = s.space == Space::World ? camera.pixelsPerUnit() : 1.0f;
  float f = SpriteShapeFraction(s.sprite);
  Vec2 q{std::fabs(s.size.x) * scale / f, std::fabs(s.size.y) * scale / f};
  if (!Finite(c) || !Finite(q) || (q.x < 0.05f && q.y < 0.05f)) return;
  float reach = 0.5f * q.magnitude();
  if (c.x + reach < 0 || c.y + reach < 0 || c.x - reach > _viewW || c.y - reach > _viewH) return;

  int level = ChooseSpriteLevel(std::max(q.x, q.y));
  Batch(MeshTexture::Sprite, SpriteTextureKey(s.sprite, level), s.clip);
  // Counter-clockwise as seen, in y-down pixels.
  float cs = std::cos(s.rotation);
  float sn = std::sin(s.rotation);
  auto corner = [&](float lx, float ly) { return Vec2{c.x + lx * cs + ly * sn, c.y - lx * sn + ly * cs}; };
  float hx = q.x * 0.5f;
  float hy = q.y * 0.5f;
  uint32_t a = Vertex(corner(-hx, -hy), s.color, 1.0f, {0, 0});
  uint32_t b = Vertex(corner(hx, -hy), s.color, 1.0f, {1, 0});
  uint32_t d = Vertex(corner(hx, hy), s.color, 1.0f, {1, 1});
  uint32_t e = Vertex(corner(-hx, hy), s.color, 1.0f, {0, 1});
  Quad(a, b, d, e);
}

void DrawMesher::MeshImage(const ImageCmd& s, const Camera2D& camera) {
  if (s.image == 0 || s.color.a <= 0.0f) return;
  float scale = 1.0f;
  Rect r = ToScreen(s.rect, s.space, camera, &scale);
  if (r.width <= 0 || r.height <= 0 || r.right() < 0 || r.bottom() < 0 || r.x > _viewW || r.y > _viewH) return;
  Batch(MeshTexture::Image, s.image, s.clip);
  uint32_t a = Vertex({r.x, r.y}, s.color, 1.0f, {0, 0});
  uint32_t b = Vertex({r.right(), r.y}, s.color, 1.0f, {1, 0});
  uint32_t d = Vertex({r.right(), r.bottom()}, s.color, 1.0f, {1, 1});
  uint32_t e = Vertex({r.x, r.bottom()}, s.color, 1.0f, {0, 1});
  Quad(a, b, d, e);
}

void DrawMesher::Outline(const Rect& r, float radius, float grow, int segs) {
  // A rounded rectangle offset outwards by `grow` is again one, with radius + grow; shrinking past
  // the radius leaves sharp corners.
  float inset = std::max(radius, -grow);
  float arcR = std::max(radius + grow, 0.0f);
  const Vec2 centres[4] = {{r.x + inset, r.y + inset},
                           {r.right() - inset, r.y + inset},
                           {r.right() - inset, r.bottom() - inset},
                           {r.x + inset, r.bottom() - inset}};
  for (int k = 0; k < 4; ++k) {
    float a0 = kPi + static_cast<float>(k) * kPi * 0.5f;  // left, up, right, down in y-down pixels
    for (int i = 0; i <= segs; ++i) {
      float a = a0 + static_cast<float>(i) / static_cast<float>(segs) * kPi * 0.5f;
      _outline.push_back(centres[k] + Vec2{std::cos(a), std::sin(a)} * arcR);
    }
  }
}

void DrawMesher::FeatheredShape(const Rect& r, float radius, Color color, const float* alphas, const float* offsets,
                                int rings) {
  float minHalf = std::min(r.width, r.height) * 0.5f;
  int segs = ArcSegments(radius + std::max(offsets[rings - 1], 0.0f), kPi * 0.5f);
  _prevRing.clear();
  for (int k = 0; k < rings; ++k) {
    float grow = std::max(offsets[k], -minHalf + 0.01f);
    _outline.clear();
    Outline(r, radius, grow, segs);
    _ring.clear();
    for (Vec2 p : _outline) _ring.push_back(Vertex(p, color, alphas[k]));
    if (k == 0 && alphas[0] > 0.0f) {
      uint32_t centre = Vertex(r.center(), color, alphas[0]);
      for (size_t i = 0; i < _ring.size(); ++i) Tri(centre, _ring[i], _ring[(i + 1) % _ring.size()]);
    }
    if (k > 0) {
      for (size_t i = 0; i < _ring.size(); ++i) {
        size_t j = (i + 1) % _ring.size();
        Quad(_prevRing[i], _prevRing[j], _ring[j], _ring[i]);
      }
    }
    _prevRing.swap(_ring);
  }
}

void DrawMesher::MeshRect(const RectCmd& cmd, const Camera2D& camera) {
  if (cmd.color.a <= 0.0f) return;
  float scale = 1.0f;
  Rect r = ToScreen(cmd.rect, cmd.space, camera, &scale);
  if (!(r.width > 0.0f) || !(r.height > 0.0f)) return;
  float radius = std::clamp(cmd.cornerRadius * scale, 0.0f, std::min(r.width, r.height) * 0.5f);
  float e = std::max(cmd.elevation, 0.0f);
  float reach = 2.0f * e + 2.0f + cmd.strokeWidth;
  if (r.right() + reach < 0 || r.bottom() + reach < 0 || r.x - reach > _viewW || r.y - reach > _viewH) return;
  Batch(MeshTexture::None, 0, cmd.clip);

  if (e > 0.0f && cmd.strokeWidth <= 0.0f) {
    // Two shadows, as paper casts them: a soft key light from above and a tight ambient one.
    const Color shadow{0, 0, 0, cmd.color.a};
    struct Layer {
      float dy, blur, alpha;
    };
    const Layer layers[2] = {{e * 0.6f, e * 1.6f + 1.0f, 0.20f}, {e * 0.15f, e * 0.5f + 1.0f, 0.12f}};
    for (const Layer& l : layers) {
      Rect s{r.x, r.y + l.dy, r.width, r.height};
      const float offsets[4] = {-l.blur * 0.5f, -l.blur / 6.0f, l.blur / 6.0f, l.blur * 0.5f};
      const float alphas[4] = {l.alpha, l.alpha * 0.74f, l.alpha * 0.26f, 0.0f};
      FeatheredShape(s, radius, shadow, alphas, offsets, 4);
    }
  }

  if (cmd.strokeWidth > 0.0f) {
    float w = std::max(cmd.strokeWidth, 1.0f);
    float f = std::min(cmd.strokeWidth, 1.0f);
    // The stroke is centred on the edge of the rectangle.
    const float h = w * 0.5f;
    const float offsets[4] = {-h - kFeather * 0.5f, -h + kFeather * 0.5f, h - kFeather * 0.5f, h + kFeather * 0.5f};
    const float alphas[4] = {0.0f, f, f, 0.0f};
    FeatheredShape(r, radius, cmd.color, alphas, offsets, 4);
  } else {
    const float offsets[2] = {-kFeather * 0.5f, kFeather * 0.5f};
    const float alphas[2] = {1.0f, 0.0f};
    FeatheredShape(r, radius, cmd.color, alphas, offsets, 2);
  }
}

bool DrawMesher::PieceOffScreen(size_t ia, size_t ib) const {
  const float reach = std::max(_sw[ia], _sw[ib]) * 0.5f * kWeldLimit + 2.0f;
  const Vec2 a = _sp[ia];
  const Vec2 b = _sp[ib];
  return std::max(a.x, b.x) + reach < 0.0f || std::max(a.y, b.y) + reach < 0.0f ||
         std::min(a.x, b.x) - reach > _viewW || std::min(a.y, b.y) - reach > _viewH;
}

void DrawMesher::MeshLine(const DrawList& list, const LineCmd& line, const Camera2D& camera) {
  const LineStyle& st = line.style;
  std::span<const Vec2> pts = list.LinePoints(line);
  std::span<const Color> colors = list.LineColorsOf(line);
  const LineColors mode = colors.empty() ? LineColors::Uniform : st.colors;
  const size_t n = pts.size();
  if (n < 2) return;
  const float w0 = std::isfinite(st.width) ? std::max(st.width, 0.0f) : 0.0f;
  const float w1 = st.endWidth < 0.0f || !std::isfinite(st.endWidth) ? w0 : st.endWidth;
  if (w0 <= 0.0f && w1 <= 0.0f) return;
  _clip = line.clip;
  _roundCaps = st.roundCaps;
  _inkUniform = std::isfinite(st.color.a) ? std::clamp(st.color.a, 0.0f, 1.0f) : 1.0f;
  const bool world = st.space == Space::World;
  auto toPx = [&](Vec2 p) { return world ? camera.WorldToScreen(p) : p; };
  auto widthAt = [&](size_t i) { return Lerp(w0, w1, static_cast<float>(i) / static_cast<float>(n - 1)); };
  const bool patterned = st.texture != LineTexture::Solid;

  if (st.type == LineType::Discrete) {
    for (size_t j = 0; j + 1 < n; j += 2) {
      Vec2 a = toPx(pts[j]);
      Vec2 b = toPx(pts[j + 1]);
      if (!Finite(a) || !Finite(b) || Distance(a, b) < kSamePoint) continue;
      float reach = std::max(w0, w1) + 2.0f;
      if (std::max(a.x, b.x) + reach < 0 || std::max(a.y, b.y) + reach < 0 || std::min(a.x, b.x) - reach > _viewW ||
          std::min(a.y, b.y) - reach > _viewH) {
        continue;
      }
      Color ca = st.color;
      Color cb = st.color;
      if (mode == LineColors::PerSegment) {
        ca = cb = colors[j / 2];
      } else if (mode == LineColors::PerPoint) {
        ca = colors[j];
        cb = colors[j + 1];
      }
      _lp.assign({a, b});
      _lw.assign({widthAt(j), widthAt(j + 1)});
      _lcs.assign({ca});
      _lce.assign({cb});
      if (patterned) {
        Dashes(line, st.texture == LineTexture::Dotted);
      } else {
        _sp = _lp;
        _sw = _lw;
        _scs = _lcs;
        _sce = _lce;
        Stroke(false, Joins::None, true);
      }
    }
    return;
  }

  // Continuous: drop repeated and non-finite points, remembering which original point each kept
  // point was, so that colours and widths still follow the caller's indices.
  _lp.clear();
  _lw.clear();
  _lcs.clear();
  _lce.clear();
  _keep.clear();
  for (size_t i = 0; i < n; ++i) {
    Vec2 p = toPx(pts[i]);
    if (!Finite(p)) continue;
    // A segment from a repeated point has no length; the segment before it carries the colour.
    if (!_lp.empty() && Distance(p, _lp.back()) < kSamePoint) continue;
    _lp.push_back(p);
    _lw.push_back(widthAt(i));
    _keep.push_back(static_cast<uint32_t>(i));
  }
  bool closed = st.closed && _lp.size() >= 3;
  if (closed && Distance(_lp.front(), _lp.back()) < kSamePoint) {
    _lp.pop_back();
    _lw.pop_back();
    _keep.pop_back();
    closed = _lp.size() >= 3;
  }
  Simplify(mode, colors, n);
  const size_t m = _lp.size();
  if (m < 2) return;
  const size_t segs = closed ? m : m - 1;
  for (size_t j = 0; j < segs; ++j) {
    uint32_t a = _keep[j];
    uint32_t b = j + 1 < m ? _keep[j + 1] : static_cast<uint32_t>(n);
    Color ca = st.color;
    Color cb = st.color;
    if (mode == LineColors::PerSegment) {
      size_t k = b > 0 ? b - 1 : 0;
      ca = cb = colors[std::min(k, colors.size() - 1)];
    } else if (mode == LineColors::PerPoint) {
      ca = colors[a];
      cb = colors[b < n ? b : 0];
    }
    _lcs.push_back(ca);
    _lce.push_back(cb);
  }

  float minX = _lp[0].x, maxX = _lp[0].x, minY = _lp[0].y, maxY = _lp[0].y;
  for (Vec2 p : _lp) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  float reach = std::max(w0, w1) + 2.0f;
  if (maxX + reach < 0 || maxY + reach < 0 || minX - reach > _viewW || minY - reach > _viewH) return;

  if (patterned) {
    if (closed) {
      // A pattern runs once round the loop: open it by repeating the first point.
      _lp.push_back(_lp.front());
      _lw.push_back(_lw.front());
    }
    Dashes(line, st.texture == LineTexture::Dotted);
    return;
  }
  _sp = _lp;
  _sw = _lw;
  _scs = _lcs;
  _sce = _lce;
  Stroke(closed, st.joins, !closed);
}

bool DrawMesher::Stands(size_t a, size_t b, LineColors mode) const {
  const Vec2 pa = _lp[a];
  const Vec2 ab = _lp[b] - pa;
  const float len2 = Dot(ab, ab);
  if (!(len2 > 0.0f)) return false;
  auto near = [](Color x, Color y) {
    return std::fabs(x.r - y.r) <= kSimplifyColor && std::fabs(x.g - y.g) <= kSimplifyColor &&
           std::fabs(x.b - y.b) <= kSimplifyColor && std::fabs(x.a - y.a) <= kSimplifyColor;
  };
  const float length = std::sqrt(len2);
  const float wa = _lw[a], wb = _lw[b];
  for (size_t k = a + 1; k < b; ++k) {
    const Vec2 ak = _lp[k] - pa;
    const float t = Dot(ak, ab) / len2;
    if (!(t > 0.0f && t < 1.0f)) return false;
    if (std::fabs(Cross(ab, ak)) > _reach[k] * length) return false;
    if (std::fabs(_lw[k] - Lerp(wa, wb, t)) > kSimplifyWidthPx) return false;
    if (mode == LineColors::PerPoint && !near(_pointColor[k], Lerp(_pointColor[a], _pointColor[b], t))) return false;
    if (mode == LineColors::PerSegment && !near(_pointColor[k - 1], _pointColor[b - 1])) return false;
  }
  return true;
}

void DrawMesher::Simplify(LineColors mode, std::span<const Color> colors, size_t n) {
  // Each kept point reaches as far along the line as one straight piece can stand in for the points
  // it passes. Ends stay; so do corners, where no straight piece fits.
  const size_t m = _lp.size();
  if (m < 3) return;
  // What each point needs, read once: how far a piece may pass it, and its colour (per point), or
  // the colour of the piece that starts there (per segment, as MeshLine reads it).
  _reach.resize(m);
  _pointColor.resize(mode == LineColors::Uniform ? 0 : m);
  for (size_t k = 0; k < m; ++k) {
    if (mode == LineColors::PerPoint) _pointColor[k] = colors[_keep[k]];
    if (mode == LineColors::PerSegment) {
      const size_t last = (k + 1 < m ? _keep[k + 1] : n) - 1;
      _pointColor[k] = colors[std::min(last, colors.size() - 1)];
    }
  }
  for (size_t k = 0; k < m; ++k) {
    // How much ink the line puts down at the point: its colour's opacity, less for a line under a
    // pixel wide. Unreadable opacities count as full ink, which leaves the most points.
    float alpha = _inkUniform;
    if (mode == LineColors::PerPoint) alpha = _pointColor[k].a;
    if (mode == LineColors::PerSegment) alpha = std::max(_pointColor[k > 0 ? k - 1 : 0].a, _pointColor[k].a);
    float ink = alpha * std::min(_lw[k], 1.0f);
    ink = ink >= 0.0f ? std::min(ink, 1.0f) : (ink == ink ? 0.0f : 1.0f);
    _reach[k] = kSimplifyPx / std::max(ink, kSimplifyPx / kSimplifyFaintPx);
  }
  // From each kept point, the farthest point a straight piece reaches: found in strides that double
  // and then halve, since a piece that stands for a run of points mostly stands for a shorter one;
  // trying every end in turn costs the square of a run's length.
  _simple.clear();
  _simple.push_back(0);
  size_t anchor = 0;
  while (anchor + 1 < m) {
    const size_t limit = std::min(m - 1, anchor + kSimplifyRun);
    size_t good = anchor + 1;  // the next point always stands
    size_t bad = limit + 1;
    for (size_t step = 1; good < limit; step *= 2) {
      const size_t j = std::min(good + step, limit);
      if (!Stands(anchor, j, mode)) {
        bad = j;
        break;
      }
      good = j;
    }
    while (bad - good > 1 && bad <= limit) {
      const size_t mid = good + (bad - good) / 2;
      (Stands(anchor, mid, mode) ? good : bad) = mid;
    }
    _simple.push_back(static_cast<uint32_t>(good));
    anchor = good;
  }
  if (_simple.size() == m) return;
  // Kept indices only grow, so the arrays compact in place.
  for (size_t o = 0; o < _simple.size(); ++o) {
    const size_t k = _simple[o];
    _lp[o] = _lp[k];
    _lw[o] = _lw[k];
    _keep[o] = _keep[k];
  }
  _lp.resize(_simple.size());
  _lw.resize(_simple.size());
  _keep.resize(_simple.size());
}

void DrawMesher::Stroke(bool closed, Joins joins, bool caps) {
  const size_t m = _sp.size();
  if (m < 2) return;
  const size_t segs = closed ? m : m - 1;
  // Thin lines with plain ends and corners are one textured strip: a third of the triangles. Round
  // ends and filled corners add fans of their own, which the untextured strips share a batch with.
  // So does a line with a level or upright piece: a software rasteriser takes such a textured strip
  // for a rectangle, which it stretches to whole pixels without turning the texture.
  auto squareToTheScreen = [&] {
    for (size_t k = 0; k < segs; ++k) {
      const Vec2 d = _sp[(k + 1) % m] - _sp[k];
      if (std::fabs(d.x) < 1e-3f || std::fabs(d.y) < 1e-3f) return true;
    }
    return false;
  };
  if (joins != Joins::Fill && !(caps && _roundCaps) &&
      *std::max_element(_sw.begin(), _sw.end()) <= kLineProfileMaxWidth && !squareToTheScreen()) {
    StrokeProfiled(closed, joins, caps);
    return;
  }
  Batch(MeshTexture::None, 0, _clip);

  auto dirOf = [&](size_t k) {  // direction of segment k
    return (_sp[(k + 1) % m] - _sp[k]).normalized();
  };
  // Normal and mitre scale at point i, seen from segment `seg` (which starts or ends there).
  struct Side {
    Vec2 normal;
    float scale;
    bool split;
  };
  auto sideAt = [&](size_t i, Vec2 segDir) -> Side {
    Vec2 n = Perp(segDir);
    bool interior = closed || (i > 0 && i + 1 < m);
    if (joins == Joins::None || !interior) return {n, 1.0f, false};
    Vec2 dIn = dirOf((i + m - 1) % m);
    Vec2 dOut = dirOf(i);
    Vec2 miter = (Perp(dIn) + Perp(dOut)).normalized();
    float cosHalf = Dot(miter, n);
    if (cosHalf < 1e-3f) return {n, 1.0f, joins == Joins::Fill};
    float scale = 1.0f / cosHalf;
    if (joins == Joins::Fill && scale > kFillLimit) return {n, 1.0f, true};
    return {miter, std::min(scale, kWeldLimit), false};
  };

  for (size_t k = 0; k < segs; ++k) {
    const size_t ia = k;
    const size_t ib = (k + 1) % m;
    Vec2 d = dirOf(k);
    if (d == Vec2{}) continue;
    if (PieceOffScreen(ia, ib)) continue;
    Side sa = sideAt(ia, d);
    Side sb = sideAt(ib, d);
    const float wa = std::max(_sw[ia], 1.0f);
    const float wb = std::max(_sw[ib], 1.0f);
    const float fa = std::min(_sw[ia], 1.0f);
    const float fb = std::min(_sw[ib], 1.0f);
    const float ha = wa * 0.5f;
    const float hb = wb * 0.5f;
    const float offA[4] = {-ha - 0.5f, -ha + 0.5f, ha - 0.5f, ha + 0.5f};
    const float offB[4] = {-hb - 0.5f, -hb + 0.5f, hb - 0.5f, hb + 0.5f};
    const float alpha[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    uint32_t A[4];
    uint32_t B[4];
    for (int r = 0; r < 4; ++r) {
      A[r] = Vertex(_sp[ia] + sa.normal * (offA[r] * sa.scale), _scs[k], alpha[r] * fa);
      B[r] = Vertex(_sp[ib] + sb.normal * (offB[r] * sb.scale), _sce[k], alpha[r] * fb);
    }
    for (int r = 0; r < 3; ++r) Quad(A[r], A[r + 1], B[r + 1], B[r]);

    if (caps && !closed && k == 0) {
      Vec2 n = Perp(d);
      if (_roundCaps) {
        RoundCap(_sp[ia], n, -d, ha, fa, _scs[k]);
      } else {
        uint32_t C[4];
        for (int r = 0; r < 4; ++r) C[r] = Vertex(_sp[ia] - d * 0.7f + n * offA[r], _scs[k], 0.0f);
        for (int r = 0; r < 3; ++r) Quad(C[r], C[r + 1], A[r + 1], A[r]);
      }
    }
    if (caps && !closed && k + 1 == segs) {
      Vec2 n = Perp(d);
      if (_roundCaps) {
        RoundCap(_sp[ib], n, d, hb, fb, _sce[k]);
      } else {
        uint32_t C[4];
        for (int r = 0; r < 4; ++r) C[r] = Vertex(_sp[ib] + d * 0.7f + n * offB[r], _sce[k], 0.0f);
        for (int r = 0; r < 3; ++r) Quad(B[r], B[r + 1], C[r + 1], C[r]);
      }
    }
    // The wedge left open at a sharp filled corner, drawn once, with the segment that ends there.
    if (sb.split) {
      Vec2 dOut = dirOf(ib);
      if (dOut != Vec2{}) {
        float turn = Cross(d, dOut);
        float sign = turn > 0.0f ? -1.0f : 1.0f;
        RoundJoin(_sp[ib], Perp(d) * sign, Perp(dOut) * sign, hb, fb, _sce[k]);
      }
    }
  }
}

void DrawMesher::StrokeProfiled(bool closed, Joins joins, bool caps) {
  const size_t m = _sp.size();
  const size_t segs = closed ? m : m - 1;
  Batch(MeshTexture::Sprite, SpriteTextureKey(SpriteId::LineProfile, kLineProfileLevel), _clip);
  auto dirOf = [&](size_t k) { return (_sp[(k + 1) % m] - _sp[k]).normalized(); };
  // The same corners as Stroke: a mitre along the bisector, cut off when too long.
  auto sideAt = [&](size_t i, Vec2 segDir, float* scale) -> Vec2 {
    Vec2 n = Perp(segDir);
    *scale = 1.0f;
    const bool interior = closed || (i > 0 && i + 1 < m);
    if (joins == Joins::None || !interior) return n;
    Vec2 miter = (Perp(dirOf((i + m - 1) % m)) + Perp(dirOf(i))).normalized();
    float cosHalf = Dot(miter, n);
    if (cosHalf < 1e-3f) return n;
    *scale = std::min(1.0f / cosHalf, kWeldLimit);
    return miter;
  };
  // Two vertices across the point: the strip's outer edges, half a pixel past the line's. The ends of
  // a piece read rows half a texel apart, so that no triangle is flat in the texture (software
  // rasterisers draw such a triangle without it); neighbouring rows differ by a fraction of a pixel.
  const float halfTexel = 0.5f / static_cast<float>(SpriteLevelSize(kLineProfileLevel));
  auto across = [&](Vec2 p, Vec2 normal, float scale, float width, Color c, float alpha, bool far, uint32_t* out) {
    const float w = std::max(width, 1.0f);
    const float reach = (w * 0.5f + 0.5f) * scale;
    const float v = LineProfileV(w) + (far ? halfTexel : -halfTexel);
    out[0] = Vertex(p - normal * reach, c, alpha, {0.0f, v});
    out[1] = Vertex(p + normal * reach, c, alpha, {1.0f, v});
  };
  for (size_t k = 0; k < segs; ++k) {
    const size_t ia = k;
    const size_t ib = (k + 1) % m;
    const Vec2 d = dirOf(k);
    if (d == Vec2{}) continue;
    if (PieceOffScreen(ia, ib)) continue;
    float sa = 1.0f, sb = 1.0f;
    const Vec2 na = sideAt(ia, d, &sa);
    const Vec2 nb = sideAt(ib, d, &sb);
    const float fa = std::min(_sw[ia], 1.0f);
    const float fb = std::min(_sw[ib], 1.0f);
    uint32_t A[2], B[2];
    across(_sp[ia], na, sa, _sw[ia], _scs[k], fa, false, A);
    across(_sp[ib], nb, sb, _sw[ib], _sce[k], fb, true, B);
    Quad(A[0], A[1], B[1], B[0]);
    // Square ends fade out over 0.7 px past the point.
    if (caps && !closed && k == 0) {
      uint32_t C[2];
      across(_sp[ia] - d * 0.7f, Perp(d), 1.0f, _sw[ia], _scs[k], 0.0f, true, C);
      Quad(C[0], C[1], A[1], A[0]);
    }
    if (caps && !closed && k + 1 == segs) {
      uint32_t C[2];
      across(_sp[ib] + d * 0.7f, Perp(d), 1.0f, _sw[ib], _sce[k], 0.0f, false, C);
      Quad(B[0], B[1], C[1], C[0]);
    }
  }
}

void DrawMesher::RoundCap(Vec2 center, Vec2 normal, Vec2 outward, float halfWidth, float alpha, Color color) {
  // From +normal round through `outward` to −normal: the sweep's sign says which way that is.
  float a0 = std::atan2(normal.y, normal.x);
  float delta = Cross(normal, outward) > 0.0f ? kPi : -kPi;
  Fan(center, a0, delta, halfWidth, alpha, color);
}

void DrawMesher::RoundJoin(Vec2 center, Vec2 fromNormal, Vec2 toNormal, float halfWidth, float alpha, Color color) {
  float a0 = std::atan2(fromNormal.y, fromNormal.x);
  float a1 = std::atan2(toNormal.y, toNormal.x);
  float delta = a1 - a0;
  while (delta > kPi) delta -= 2.0f * kPi;
  while (delta < -kPi) delta += 2.0f * kPi;
  Fan(center, a0, delta, halfWidth, alpha, color);
}

void DrawMesher::Fan(Vec2 center, float a0, float delta, float halfWidth, float alpha, Color color) {
  int steps = ArcSegments(halfWidth + 0.5f, std::fabs(delta));
  uint32_t c = Vertex(center, color, alpha);
  uint32_t prevCore = 0;
  uint32_t prevEdge = 0;
  for (int i = 0; i <= steps; ++i) {
    float a = a0 + delta * static_cast<float>(i) / static_cast<float>(steps);
    Vec2 dir{std::cos(a), std::sin(a)};
    uint32_t core = Vertex(center + dir * std::max(halfWidth - 0.5f, 0.0f), color, alpha);
    uint32_t edge = Vertex(center + dir * (halfWidth + 0.5f), color, 0.0f);
    if (i > 0) {
      Tri(c, prevCore, core);
      Quad(prevCore, prevEdge, edge, core);
    }
    prevCore = core;
    prevEdge = edge;
  }
}

void DrawMesher::Dashes(const LineCmd& line, bool dotted) {
  const LineStyle& st = line.style;
  const size_t m = _lp.size();
  if (m < 2) return;
  float wref = 1.0f;
  for (float w : _lw) wref = std::max(wref, w);
  float texScale = std::isfinite(st.textureScale) ? std::max(st.textureScale, 0.05f) : 1.0f;
  const float period = (dotted ? std::max(2.2f * wref, 4.0f) : std::max(4.0f * wref, 10.0f)) * texScale;
  // Round caps add half a width at each end; the straight part shrinks so the dash looks as long.
  const float onLength = st.roundCaps ? std::max(0.55f * period - wref, 0.02f * period) : 0.55f * period;
  float offset = std::isfinite(st.textureOffset) ? st.textureOffset - std::floor(st.textureOffset) : 0.0f;
  // The pattern is read at (length / period + offset), as a texture is read at its coordinate plus
  // its offset: increasing the offset moves the dashes towards the start, so a falling offset
  // (the first-launch hint's −5 × time) runs them from the first point to the last.
  const float shift = -offset * period;

  auto colourAt = [&](size_t seg, float t) { return Lerp(_lcs[seg], _lce[seg], t); };
  float s = 0.0f;  // length along the line at the start of the segment
  bool inDash = false;
  float lastT = 0.0f;  // where the dash's last point lies on the current segment (fraction)

  auto finishDash = [&]() {
    if (_sp.size() >= 2) Stroke(false, st.joins == Joins::None ? Joins::Weld : st.joins, true);
    _sp.clear();
    _sw.clear();
    _scs.clear();
    _sce.clear();
    inDash = false;
  };
  _sp.clear();
  _sw.clear();
  _scs.clear();
  _sce.clear();

  for (size_t j = 0; j + 1 < m; ++j) {
    Vec2 a = _lp[j];
    Vec2 b = _lp[j + 1];
    float L = Distance(a, b);
    if (L <= 0.0f) continue;
    size_t seg = std::min(j, _lcs.size() - 1);
    auto pointAt = [&](float t) { return Lerp(a, b, t / L); };
    auto widthAt = [&](float t) { return Lerp(_lw[j], _lw[j + 1], t / L); };

    if (dotted) {
      // Dot centres sit at the middle of each period.
      float first = std::ceil((s - shift - period * 0.5f) / period);
      for (float k = first;; k += 1.0f) {
        float at = k * period + period * 0.5f + shift - s;
        if (at >= L) break;
        if (at < 0.0f) continue;
        DotAt(pointAt(at), widthAt(at), colourAt(seg, at / L), line.clip);
      }
      s += L;
      continue;
    }

    lastT = 0.0f;
    float t = 0.0f;
    int guard = 0;
    while (t < L && guard++ < 100000) {
      float phase = std::fmod(s + t - shift, period);
      if (phase < 0.0f) phase += period;
      if (phase < onLength && onLength - phase > 1e-3f) {
        if (!inDash) {
          _sp.push_back(pointAt(t));
          _sw.push_back(widthAt(t));
          inDash = true;
          lastT = t;
        }
        float end = t + (onLength - phase);
        float stop = std::min(end, L);
        if (stop - lastT > 1e-3f) {
          _sp.push_back(pointAt(stop));
          _sw.push_back(widthAt(stop));
          _scs.push_back(colourAt(seg, lastT / L));
          _sce.push_back(colourAt(seg, stop / L));
        }
        lastT = stop;
        if (end <= L) finishDash();
        t = std::max(stop, t + 1e-3f);
      } else {
        if (inDash) finishDash();
        t = std::min(t + std::max(period - phase, 1e-3f), L);
      }
    }
    s += L;
  }
  if (inDash) finishDash();
}

void DrawMesher::DotAt(Vec2 center, float diameter, Color color, int clip) {
  if (diameter <= 0.0f || color.a <= 0.0f) return;
  if (center.x + diameter < 0 || center.y + diameter < 0 || center.x - diameter > _viewW || center.y - diameter > _viewH)
    return;
  float q = diameter / SpriteShapeFraction(SpriteId::SolidCircle) + 1.0f;
  Batch(MeshTexture::Sprite, SpriteTextureKey(SpriteId::SolidCircle, ChooseSpriteLevel(q)), clip);
  float h = q * 0.5f;
  uint32_t a = Vertex(center + Vec2{-h, -h}, color, 1.0f, {0, 0});
  uint32_t b = Vertex(center + Vec2{h, -h}, color, 1.0f, {1, 0});
  uint32_t c = Vertex(center + Vec2{h, h}, color, 1.0f, {1, 1});
  uint32_t d = Vertex(center + Vec2{-h, h}, color, 1.0f, {0, 1});
  Quad(a, b, c, d);
}

}  // namespace eng
