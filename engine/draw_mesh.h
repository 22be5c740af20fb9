#pragma once
// Turns a DrawList into triangles in window pixels, ready for a triangle rasteriser
// (SDL_RenderGeometry): lines become strips with a one-pixel feathered edge, dashes are cut along
// the line's length, rounded rectangles get feathered outlines and soft shadows, sprites become
// textured quads. Text is left to the renderer (it needs glyph textures): a Text batch marks its place.
//
// All buffers are reused from frame to frame.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/camera.h"
#include "engine/draw_list.h"
#include "engine/sprite_art.h"

namespace eng {

struct MeshVertex {
  Vec2 position;  // window pixels
  uint8_t color[4] = {255, 255, 255, 255};  // straight (not premultiplied) RGBA
  Vec2 uv;
};

enum class MeshTexture : uint8_t { None, Sprite, Image, Text };

struct MeshBatch {
  MeshTexture texture = MeshTexture::None;
  uint32_t id = 0;   // Sprite: SpriteTextureKey; Image: the ImageId; Text: index into DrawList::texts()
  int clip = -1;     // index into DrawList::clipRects()
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
};

constexpr uint32_t SpriteTextureKey(SpriteId id, int level) {
  return static_cast<uint32_t>(id) * static_cast<uint32_t>(kSpriteLevels) + static_cast<uint32_t>(level);
}

// What one built frame hands to the rasteriser.
struct MeshStats {
  size_t vertices = 0;   // distinct vertices (a renderer that cannot index sends 3 per triangle)
  size_t triangles = 0;
  size_t drawCalls = 0;  // batches with triangles, and text batches (at least one call each)
};

class DrawMesher {
 public:
  void Build(const DrawList& list, const Camera2D& camera);
  MeshStats stats() const;

  const std::vector<MeshVertex>& vertices() const { return _vertices; }
  const std::vector<uint32_t>& indices() const { return _indices; }
  const std::vector<MeshBatch>& batches() const { return _batches; }

 private:
  struct Color8 {
    uint8_t r, g, b, a;
  };

  void Batch(MeshTexture texture, uint32_t id, int clip);
  uint32_t Vertex(Vec2 p, Color c, float alpha, Vec2 uv = {});
  void Tri(uint32_t a, uint32_t b, uint32_t c);
  void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);

  void MeshSprite(const SpriteCmd& s, const Camera2D& camera);
  void MeshImage(const ImageCmd& s, const Camera2D& camera);
  void MeshRect(const RectCmd& r, const Camera2D& camera);
  void MeshLine(const DrawList& list, const LineCmd& line, const Camera2D& camera);
  // Whether the piece between screen points _sp[a] and _sp[b] lies wholly off the screen, widths
  // and welded corners included: it draws nothing, and the pieces beside it keep their own ends.
  bool PieceOffScreen(size_t a, size_t b) const;

  // Leaves out the points of the line in _lp/_lw/_keep (n points as given, read in `mode` from
  // `colors`) that a straight piece between their neighbours draws the same within a fraction of
  // a pixel, of a pixel's width and of a colour step.
  void Simplify(LineColors mode, std::span<const Color> colors, size_t n);
  bool Stands(size_t a, size_t b, LineColors mode) const;
  // Strokes the polyline in _sp/_sw with per-segment colours _scs/_sce.
  void Stroke(bool closed, Joins joins, bool caps);
  // The same with the line profile texture across one strip, for thin lines with square ends.
  void StrokeProfiled(bool closed, Joins joins, bool caps);
  void RoundJoin(Vec2 center, Vec2 fromNormal, Vec2 toNormal, float halfWidth, float alpha, Color color);
  void Fan(Vec2 center, float startAngle, float sweep, float halfWidth, float alpha, Color color);
  // Half a disc at the end of a line, bulging towards `outward`.
  void RoundCap(Vec2 center, Vec2 normal, Vec2 outward, float halfWidth, float alpha, Color color);
  void Dashes(const LineCmd& line, bool dotted);
  void DotAt(Vec2 center, float diameter, Color color, int clip);

  // Rounded-rectangle outline at offset `grow` (negative shrinks), appended to _outline.
  void Outline(const Rect& r, float radius, float grow, int segmentsPerCorner);
  // Concentric outlines at `offsets` with `alphas`, joined by strips; filled inside when alphas[0] > 0.
  void FeatheredShape(const Rect& r, float radius, Color color, const float* alphas, const float* offsets, int rings);

  std::vector<MeshVertex> _vertices;
  std::vector<uint32_t> _indices;
  std::vector<MeshBatch> _batches;

  int _clip = -1;
  bool _roundCaps = false;
  float _inkUniform = 1.0f;  // the opacity of a line of one colour
  float _viewW = 0.0f;
  float _viewH = 0.0f;

  // Scratch: the line in pixels after removing repeated points, its widths and segment colours.
  std::vector<Vec2> _lp;
  std::vector<float> _lw;
  std::vector<Color> _lcs;
  std::vector<Color> _lce;
  std::vector<uint32_t> _keep;  // original index of each kept point
  std::vector<uint32_t> _simple;  // the points Simplify keeps
  std::vector<float> _reach;      // how far (pixels) a straight piece may pass each point
  std::vector<Color> _pointColor;  // each point's colour, or its segment's
  // Scratch: the polyline being stroked (a whole line, a dash, a discrete segment).
  std::vector<Vec2> _sp;
  std::vector<float> _sw;
  std::vector<Color> _scs;
  std::vector<Color> _sce;
  std::vector<Vec2> _outline;
  std::vector<uint32_t> _ring;
  std::vector<uint32_t> _prevRing;
};

}  // namespace eng
