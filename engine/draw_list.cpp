/*
 * Records a frame's drawing commands and hands them back in painting order. Each Add method stores
 * its command in the array for its kind, with points, colours and characters in shared pools that
 * commands refer to by offset and length, and then Push adds an item naming the kind and index.
 * Commands also take the clip in force when they are added, so PushClip and PopClip must surround
 * the calls they affect. SortedItems orders the items by layer on demand, and Clear empties
 * everything for the next round.
 */
#include "engine/draw_list.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/text.h"
#include "engine/utf8.h"

namespace eng {

namespace {
// A malformed submission repeats every frame; the first few reports are enough to find it.
constexpr int kMaxReports = 8;
// These counters belong to the process, not to one list: all lists share the same allowance of
// reports, and Clear does not restore it.
int g_lineReports = 0;
int g_clipReports = 0;
int g_iconReports = 0;

// Indexed by the value of SpriteId, so the order must follow the enum. The assertion below catches
// a missing or extra name but not two that are swapped.
const char* const kSpriteNames[] = {"PlanetDisc", "BlackHole", "ZoneRing",    "Checkmark",  "CheckBadge", "PulseRing",
                                    "Indicator",  "SolidCircle", "SoftShadow", "Glow",       "Ring",       "Square",
                                    "Sphere",     "Highlight",   "Rock",       "Craters",    "StarRays",   "PushMarks",
                                    "Swirl",      "GateRing",    "Spark",      "Arrow",      "LineProfile"};
static_assert(std::size(kSpriteNames) == static_cast<size_t>(SpriteId::Count));
}  // namespace

const char* SpriteIdName(SpriteId id) {
  auto i = static_cast<size_t>(id);
  return i < std::size(kSpriteNames) ? kSpriteNames[i] : "Unknown";
}

Rect Rect::Intersect(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x);
  float y0 = std::max(a.y, b.y);
  float x1 = std::min(a.right(), b.right());
  float y1 = std::min(a.bottom(), b.bottom());
  // Rectangles that only touch or lie apart give zero size. Returning here keeps width and height
  // from going negative.
  if (x1 <= x0 || y1 <= y0) return Rect{x0, y0, 0.0f, 0.0f};
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

// Discrete lines use points in pairs, so 5 points make 2 segments and the last point is left over.
// Otherwise 4 points make 3 segments, or 4 when closed. Closing 2 points adds nothing, since the
// extra segment would run back over the first.
uint32_t LineSegmentCount(LineType type, bool closed, uint32_t pointCount) {
  if (pointCount < 2) return 0;
  if (type == LineType::Discrete) return pointCount / 2;
  return closed && pointCount > 2 ? pointCount : pointCount - 1;
}

DrawList::DrawList() : _clearColor(Color::Hex("#FAFAFA")) {}

namespace {
// Growing at least doubles the capacity, so a source that gets a little longer each time does not
// cause an allocation on every copy. With room for 100 and 101 to copy, it reserves 200.
template <typename V>
void AssignGrowing(V& to, const V& from) {
  if (to.capacity() < from.size()) to.reserve(std::max(from.size(), 2 * to.capacity()));
  to.assign(from.begin(), from.end());
}
}  // namespace

void DrawList::CopyFrom(const DrawList& other) {
  // Assigning a container from its own iterators is not allowed, so copying a list onto itself
  // must stop here.
  if (this == &other) return;
  AssignGrowing(_sprites, other._sprites);
  AssignGrowing(_lines, other._lines);
  AssignGrowing(_texts, other._texts);
  AssignGrowing(_rects, other._rects);
  AssignGrowing(_images, other._images);
  AssignGrowing(_points, other._points);
  AssignGrowing(_colors, other._colors);
  AssignGrowing(_chars, other._chars);
  AssignGrowing(_clips, other._clips);
  AssignGrowing(_clipStack, other._clipStack);
  AssignGrowing(_items, other._items);
  // The sorted items are not copied; they are rebuilt from `_items` when next asked for.
  _sortedValid = false;
  _clearColor = other._clearColor;
}

// Clearing a vector keeps its memory, so the next round of commands can fill it without allocating
// again. Spans and indices obtained earlier are no longer valid.
void DrawList::Clear() {
  _sprites.clear();
  _lines.clear();
  _texts.clear();
  _rects.clear();
  _images.clear();
  _points.clear();
  _colors.clear();
  _chars.clear();
  _clips.clear();
  _items.clear();
  _sorted.clear();
  _sortedValid = false;
  if (!_clipStack.empty()) {
    if (g_clipReports++ < kMaxReports) Log::warn("DrawList: {0} clip rectangles were pushed and never popped", _clipStack.size());
    _clipStack.clear();
  }
}

// Call this after the command is stored, with its position in the array for its kind. `order`
// counts submissions across all kinds, which lets a sprite and a text on the same layer keep the
// order they were added in.
void DrawList::Push(DrawKind kind, int layer, size_t index) {
  DrawItem item;
  item.kind = kind;
  item.layer = layer;
  item.index = static_cast<uint32_t>(index);
  item.order = static_cast<uint32_t>(_items.size());
  _items.push_back(item);
  _sortedValid = false;
}

void DrawList::AddSprite(const SpriteCmd& sprite) {
  _sprites.push_back(sprite);
  // Replaces whatever clip the caller's command carried.
  _sprites.back().clip = currentClip();
  Push(DrawKind::Sprite, sprite.layer, _sprites.size() - 1);
}

void DrawList::AddSprite(SpriteId sprite, Vec2 center, Vec2 size, Color color, int layer, Space space, float rotation) {
  SpriteCmd cmd;
  cmd.sprite = sprite;
  cmd.center = center;
  cmd.size = size;
  cmd.color = color;
  cmd.layer = layer;
  cmd.space = space;
  cmd.rotation = rotation;
  AddSprite(cmd);
}

void DrawList::AddLine(std::span<const Vec2> points, const LineStyle& style, std::span<const Color> colors) {
  LineCmd cmd;
  cmd.style = style;
  cmd.firstPoint = static_cast<uint32_t>(_points.size());
  cmd.pointCount = static_cast<uint32_t>(points.size());
  cmd.clip = currentClip();
  _points.insert(_points.end(), points.begin(), points.end());

  if (style.colors != LineColors::Uniform) {
    // One colour for each point, or else one for each segment: an open, non-discrete line of 4
    // points expects 4 or 3.
    size_t expected = style.colors == LineColors::PerPoint
                          ? points.size()
                          : LineSegmentCount(style.type, style.closed, cmd.pointCount);
    if (colors.size() == expected) {
      cmd.firstColor = static_cast<uint32_t>(_colors.size());
      cmd.colorCount = static_cast<uint32_t>(colors.size());
      _colors.insert(_colors.end(), colors.begin(), colors.end());
    } else {
      if (g_lineReports++ < kMaxReports) {
        Log::warn("DrawList: a line of {0} points has {1} colours where {2} were expected; drawn in one colour",
                  points.size(), colors.size(), expected);
      }
      // Changes only the stored copy of the style. The line is still drawn, without reading
      // colours that were never added to the pool.
      cmd.style.colors = LineColors::Uniform;
    }
  }
  _lines.push_back(cmd);
  Push(DrawKind::Line, style.layer, _lines.size() - 1);
}

void DrawList::AddText(std::string_view utf8, Vec2 position, const TextStyle& style) {
  TextCmd cmd;
  cmd.style = style;
  cmd.position = position;
  cmd.textBegin = static_cast<uint32_t>(_chars.size());
  // Length in bytes, not characters.
  cmd.textLength = static_cast<uint32_t>(utf8.size());
  cmd.clip = currentClip();
  _chars.append(utf8);
  _texts.push_back(cmd);
  Push(DrawKind::Text, style.layer, _texts.size() - 1);
}

void DrawList::AddIcon(std::string_view name, Vec2 center, float size, Color color, int layer, Space space) {
  uint32_t cp = IconCodepoint(name);
  if (cp == 0) {
    if (g_iconReports++ < kMaxReports) Log::warn("DrawList: unknown icon name \"{0}\"", name);
    // Leaves before anything is stored, so an unknown icon adds neither characters nor an item.
    return;
  }
  TextCmd cmd;
  cmd.style.size = size;
  cmd.style.color = color;
  cmd.style.font = Font::Icons;
  cmd.style.align = TextAlign::Center;
  cmd.style.valign = TextVAlign::Middle;
  cmd.style.layer = layer;
  cmd.style.space = space;
  cmd.position = center;
  cmd.textBegin = static_cast<uint32_t>(_chars.size());
  AppendUtf8(_chars, cp);
  // Measured after appending, because the number of UTF-8 bytes depends on the code point.
  cmd.textLength = static_cast<uint32_t>(_chars.size() - cmd.textBegin);
  cmd.clip = currentClip();
  _texts.push_back(cmd);
  Push(DrawKind::Text, layer, _texts.size() - 1);
}

void DrawList::AddRect(const Rect& rect, float cornerRadius, Color color, int layer, float elevation, float strokeWidth,
                       Space space) {
  RectCmd cmd;
  cmd.rect = rect;
  cmd.cornerRadius = cornerRadius;
  cmd.color = color;
  cmd.layer = layer;
  cmd.elevation = elevation;
  cmd.strokeWidth = strokeWidth;
  cmd.space = space;
  cmd.clip = currentClip();
  _rects.push_back(cmd);
  Push(DrawKind::Rect, layer, _rects.size() - 1);
}

void DrawList::AddCircle(Vec2 center, float radius, Color color, int layer, float elevation, float strokeWidth,
                         Space space) {
  // A circle is a square whose corner radius is half its side: radius 5 around (10, 10) becomes a
  // 10 by 10 rectangle at (5, 5).
  AddRect(Rect{center.x - radius, center.y - radius, 2 * radius, 2 * radius}, radius, color, layer, elevation,
          strokeWidth, space);
}

void DrawList::AddImage(ImageId image, const Rect& rect, Color color, int layer, Space space) {
  ImageCmd cmd;
  cmd.image = image;
  cmd.rect = rect;
  cmd.color = color;
  cmd.layer = layer;
  cmd.space = space;
  cmd.clip = currentClip();
  _images.push_back(cmd);
  Push(DrawKind::Image, layer, _images.size() - 1);
}

void DrawList::PushClip(const Rect& screenRect) {
  Rect r = screenRect;
  if (r.width < 0) r.width = 0;
  if (r.height < 0) r.height = 0;
  // The top of the stack is already cut to the clips around it, so intersecting with it alone
  // covers all of them. A nested clip can shrink the area but never widen it.
  if (!_clipStack.empty()) r = Rect::Intersect(_clips[static_cast<size_t>(_clipStack.back())], r);
  _clips.push_back(r);
  _clipStack.push_back(static_cast<int>(_clips.size() - 1));
}

void DrawList::PopClip() {
  if (_clipStack.empty()) {
    if (g_clipReports++ < kMaxReports) Log::warn("DrawList: PopClip without a matching PushClip");
    return;
  }
  // Only the stack entry goes. The rectangle stays in `_clips`, since commands already added may
  // refer to it by index.
  _clipStack.pop_back();
}

// Sorting is put off until the first call after a change, and later calls return the same result.
// The reference shows the list as of this call; items added afterwards appear only after calling
// again.
const std::vector<DrawItem>& DrawList::SortedItems() const {
  if (!_sortedValid) {
    AssignGrowing(_sorted, _items);
    // (layer, order) is unique, so the unstable sort is deterministic and needs no scratch memory.
    std::sort(_sorted.begin(), _sorted.end(), [](const DrawItem& a, const DrawItem& b) {
      // Lower layers come first, then earlier submissions. Items added on layers 2, 0 and 2 come
      // out as the second, the first and the third.
      return a.layer != b.layer ? a.layer < b.layer : a.order < b.order;
    });
    _sortedValid = true;
  }
  return _sorted;
}

std::span<const Vec2> DrawList::LinePoints(const LineCmd& line) const {
  // Widened before adding, so that where size_t is 64 bits the sum cannot wrap around and pass the
  // check. A range outside the pool gives an empty span.
  if (static_cast<size_t>(line.firstPoint) + line.pointCount > _points.size()) return {};
  return std::span<const Vec2>(_points.data() + line.firstPoint, line.pointCount);
}

std::span<const Color> DrawList::LineColorsOf(const LineCmd& line) const {
  if (line.colorCount == 0 || static_cast<size_t>(line.firstColor) + line.colorCount > _colors.size()) return {};
  return std::span<const Color>(_colors.data() + line.firstColor, line.colorCount);
}

std::string_view DrawList::TextOf(const TextCmd& text) const {
  if (static_cast<size_t>(text.textBegin) + text.textLength > _chars.size()) return {};
  return std::string_view(_chars).substr(text.textBegin, text.textLength);
}

// Counts reserved memory rather than what is in use, so clearing the vectors does not lower it.
size_t DrawList::capacityBytes() const {
  return _sprites.capacity() * sizeof(SpriteCmd) + _lines.capacity() * sizeof(LineCmd) +
         _texts.capacity() * sizeof(TextCmd) + _rects.capacity() * sizeof(RectCmd) +
         _images.capacity() * sizeof(ImageCmd) + _points.capacity() * sizeof(Vec2) +
         _colors.capacity() * sizeof(Color) + _chars.capacity() + _clips.capacity() * sizeof(Rect) +
         _clipStack.capacity() * sizeof(int) + _items.capacity() * sizeof(DrawItem) +
         _sorted.capacity() * sizeof(DrawItem);
}

}  // namespace eng
