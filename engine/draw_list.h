#pragma once
// What one frame shows, as plain data: components submit sprites, lines, text, rounded rectangles
// and images each frame; a renderer (SDL window, offscreen software, or a test) reads it.
//
// Every buffer is a vector that Clear() empties without giving memory back, so once a frame of a
// given size has been seen, later frames of that size allocate nothing.
//
// Units: World-space positions and sizes are world units (converted by the camera at render time);
// Screen-space ones are window pixels with the origin at the top left and y down. Line widths and
// rectangle strokes are always pixels, whatever the space.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace eng {

enum class Space : uint8_t { World, Screen };

// Textures generated at start; all are white (tinted by the command's colour) on transparent.
enum class SpriteId : uint8_t {
  PlanetDisc,   // disc with a soft edge and a faint glow around it
  BlackHole,    // disc with a soft dark rim fading outwards
  ZoneRing,     // ring with a faintly filled inside
  Checkmark,    // a check stroke
  CheckBadge,   // a disc with the check cut out of it
  PulseRing,    // a thin soft ring
  Indicator,    // a small soft dot
  SolidCircle,  // a plain anti-aliased disc
  SoftShadow,   // a blurred disc, for shadows under round things
  Glow,         // a radial gradient
  Ring,         // a thin crisp ring
  Square,       // a filled square
  // The universe's look. Sphere and Rock carry their shading in their colour (lit from the top
  // left), so the tint becomes the lit colour and the far side darkens.
  Sphere,       // a shaded ball
  Highlight,    // the soft light spot of a ball, drawn in white over it
  Rock,         // a lumpy shaded stone with craters
  Craters,      // crater marks, drawn dark over a ball (a moon)
  StarRays,     // four long and four short rays round a clear middle, for a body fixed in place
  PushMarks,    // six chevrons pointing outwards round a clear middle, for a body that pushes
  Swirl,        // spiral arms that seem to flow inwards as the sprite turns, round a black hole
  GateRing,     // a dashed ring with a faint fill, for a zone
  Spark,        // a small four-pointed star (particles)
  Arrow,        // an arrowhead pointing along +x (markers at the window's edge)
  LineProfile,  // across: a line's cross-section with a pixel of soft edge; down: widths 1 to 16 px
  Count
};
const char* SpriteIdName(SpriteId id);

// Continuous: one polyline through all points. Discrete: every two points form their own segment.
enum class LineType : uint8_t { Continuous, Discrete };
// None: segments are drawn separately. Weld: the outline is mitred at every corner. Fill: mitred
// at gentle corners, with the wedge of a sharp corner filled by a bevel.
enum class Joins : uint8_t { None, Weld, Fill };
// How the colour span given to AddLine is read: not at all, one per segment, or one per point
// (blended along each segment).
enum class LineColors : uint8_t { Uniform, PerSegment, PerPoint };
// Patterns repeat along the line; their period scales with the line width and textureScale.
enum class LineTexture : uint8_t { Solid, Dashed, Dotted };

enum class Font : uint8_t { Regular, Medium, Icons };
enum class TextAlign : uint8_t { Left, Center, Right };
enum class TextVAlign : uint8_t { Top, Middle, Baseline, Bottom };

// Handle of a picture made by Platform::CreateImage; 0 is no picture.
using ImageId = uint32_t;

struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
  constexpr bool operator==(const Rect&) const = default;
  constexpr float right() const { return x + width; }
  constexpr float bottom() const { return y + height; }
  constexpr Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  constexpr bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
  // Empty (zero size) when the two do not overlap.
  static Rect Intersect(const Rect& a, const Rect& b);
};

// Suggested layers, low to high; any int works and equal layers draw in submission order.
namespace DrawLayer {
constexpr int Background = -1000;
constexpr int Field = -500;
constexpr int Trails = -300;
constexpr int Pulses = -200;
constexpr int Preview = -100;
constexpr int Bodies = 0;
constexpr int Labels = 100;
constexpr int Overlay = 200;
constexpr int UI = 1000;
constexpr int Dialogs = 2000;
constexpr int Top = 3000;
}  // namespace DrawLayer

struct SpriteCmd {
  SpriteId sprite = SpriteId::SolidCircle;
  Vec2 center;
  Vec2 size{1.0f, 1.0f};   // size of the shape itself; glows and shadows reach beyond it
  float rotation = 0.0f;   // radians, counter-clockwise as seen on screen
  Color color = Color::White();
  int layer = 0;
  Space space = Space::World;
  int clip = -1;           // index into clipRects(), -1 for none
};

struct LineStyle {
  Color color = Color::Black();  // used when colors is Uniform
  float width = 2.0f;            // pixels
  float endWidth = -1.0f;        // pixels at the last point (tapering trails); negative: same as width
  LineType type = LineType::Continuous;
  Joins joins = Joins::Weld;
  bool closed = false;           // Continuous only: joins the last point back to the first
  bool roundCaps = false;        // round ends on open lines and on every dash
  LineColors colors = LineColors::Uniform;
  LineTexture texture = LineTexture::Solid;
  float textureScale = 1.0f;     // stretches the pattern along the line
  // In pattern periods, read as a texture coordinate's offset: increasing it moves the dashes
  // towards the first point, decreasing it towards the last.
  float textureOffset = 0.0f;
  int layer = 0;
  Space space = Space::World;
};

struct LineCmd {
  LineStyle style;
  uint32_t firstPoint = 0;
  uint32_t pointCount = 0;
  uint32_t firstColor = 0;
  uint32_t colorCount = 0;  // 0 when the line is uniform
  int clip = -1;
};

struct TextStyle {
  float size = 16.0f;  // font size: pixels in Screen space, world units in World space
  Color color = Color::Black();
  Font font = Font::Regular;
  TextAlign align = TextAlign::Left;
  TextVAlign valign = TextVAlign::Top;
  float wrapWidth = 0.0f;  // wraps at spaces when > 0 (same units as size)
  int layer = 0;
  Space space = Space::Screen;
};

struct TextCmd {
  TextStyle style;
  Vec2 position;
  uint32_t textBegin = 0;
  uint32_t textLength = 0;
  int clip = -1;
};

// A rectangle with rounded corners; a circle is one whose corner radius is half its size.
struct RectCmd {
  Rect rect;
  float cornerRadius = 0.0f;
  Color color = Color::White();
  float strokeWidth = 0.0f;  // pixels; 0 fills the shape
  float elevation = 0.0f;    // pixels of lift; > 0 draws a soft shadow below the shape
  int layer = 0;
  Space space = Space::Screen;
  int clip = -1;
};

struct ImageCmd {
  ImageId image = 0;
  Rect rect;
  Color color = Color::White();
  int layer = 0;
  Space space = Space::Screen;
  int clip = -1;
};

enum class DrawKind : uint8_t { Sprite, Line, Text, Rect, Image };

struct DrawItem {
  DrawKind kind = DrawKind::Sprite;
  int layer = 0;
  uint32_t index = 0;  // into the vector of its kind
  uint32_t order = 0;  // submission number within the frame
};

class DrawList {
 public:
  DrawList();

  // Empties the frame, keeping every buffer's memory.
  void Clear();
  // Becomes a copy of `other`, keeping this list's memory: a buffer that must grow grows to at least
  // twice its size, so a copy kept every frame allocates only a few times as frames grow, as the
  // list itself does (a plain copy would allocate at every new largest frame).
  void CopyFrom(const DrawList& other);

  void AddSprite(const SpriteCmd& sprite);
  void AddSprite(SpriteId sprite, Vec2 center, Vec2 size, Color color, int layer, Space space = Space::World,
                 float rotation = 0.0f);

  // `colors` is read as style.colors says: PerSegment wants one colour per segment (n − 1 for an open
  // continuous line, n when closed, n / 2 for discrete), PerPoint one per point. A span of another
  // length is reported and the line drawn in style.color. Lines with fewer than two points are kept
  // (they draw nothing) so that a reader sees every submission.
  void AddLine(std::span<const Vec2> points, const LineStyle& style, std::span<const Color> colors = {});

  void AddText(std::string_view utf8, Vec2 position, const TextStyle& style);
  // A Material icon by name, centred on `center`; unknown names draw nothing and are reported.
  void AddIcon(std::string_view name, Vec2 center, float size, Color color, int layer, Space space = Space::Screen);

  void AddRect(const Rect& rect, float cornerRadius, Color color, int layer, float elevation = 0.0f,
               float strokeWidth = 0.0f, Space space = Space::Screen);
  void AddCircle(Vec2 center, float radius, Color color, int layer, float elevation = 0.0f,
                 float strokeWidth = 0.0f, Space space = Space::Screen);
  void AddImage(ImageId image, const Rect& rect, Color color, int layer, Space space = Space::Screen);

  // Everything submitted until the matching PopClip is cut to `screenRect` (window pixels),
  // intersected with any clip already pushed. Unbalanced pops are reported and ignored.
  void PushClip(const Rect& screenRect);
  void PopClip();
  int clipDepth() const { return static_cast<int>(_clipStack.size()); }

  // The colour the frame is cleared to (the universe's background).
  Color clearColor() const { return _clearColor; }
  void setClearColor(Color c) { _clearColor = c; }

  // Items sorted by layer, then submission order.
  const std::vector<DrawItem>& SortedItems() const;
  size_t itemCount() const { return _items.size(); }

  const std::vector<SpriteCmd>& sprites() const { return _sprites; }
  const std::vector<LineCmd>& lines() const { return _lines; }
  const std::vector<TextCmd>& texts() const { return _texts; }
  const std::vector<RectCmd>& rects() const { return _rects; }
  const std::vector<ImageCmd>& images() const { return _images; }
  const std::vector<Rect>& clipRects() const { return _clips; }

  std::span<const Vec2> LinePoints(const LineCmd& line) const;
  std::span<const Color> LineColorsOf(const LineCmd& line) const;
  std::string_view TextOf(const TextCmd& text) const;

  // Sum of the capacities of every buffer, in bytes; steady once frames stop growing.
  size_t capacityBytes() const;

 private:
  void Push(DrawKind kind, int layer, size_t index);
  int currentClip() const { return _clipStack.empty() ? -1 : _clipStack.back(); }

  std::vector<SpriteCmd> _sprites;
  std::vector<LineCmd> _lines;
  std::vector<TextCmd> _texts;
  std::vector<RectCmd> _rects;
  std::vector<ImageCmd> _images;
  std::vector<Vec2> _points;
  std::vector<Color> _colors;
  std::string _chars;
  std::vector<Rect> _clips;
  std::vector<int> _clipStack;
  std::vector<DrawItem> _items;
  mutable std::vector<DrawItem> _sorted;
  mutable bool _sortedValid = false;
  Color _clearColor;
};

// Number of segments a line of this type and point count has.
uint32_t LineSegmentCount(LineType type, bool closed, uint32_t pointCount);

}  // namespace eng
