#include "engine/trail.h"

#include <algorithm>
#include <cmath>

namespace eng {

void Trail::setDuration(float seconds) { _duration = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f; }

void Trail::Clear() {
  _head = 0;
  _count = 0;
}

void Trail::Grow() {
  // A point is left at most once a frame, so a trail holds about its duration in frames: the first
  // growth makes room for that at 60 frames a second, and a trail that has grown once does not grow
  // again in play. (Very long trails start at a few seconds' worth and double.)
  const double planned = std::min(static_cast<double>(_duration) * 60.0 + 16.0, 512.0);
  size_t size = std::max<size_t>(_ring.size() * 2, static_cast<size_t>(planned));
  size = std::clamp<size_t>(size, 16, kMaxPoints);
  std::vector<Point> grown(size);
  for (size_t i = 0; i < _count; ++i) grown[i] = At(i);
  _ring.swap(grown);
  _head = 0;
}

void Trail::AddPoint(Vec2 position, double time) {
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) return;
  // The newest point follows the body until it has moved far enough to leave a new point behind;
  // the one before the newest is the last one left behind.
  if (_count >= 2 && Distance(At(_count - 2).position, position) < _minDistance) {
    At(_count - 1) = Point{position, time};
    return;
  }
  if (_count == _ring.size() && _ring.size() < kMaxPoints) Grow();
  if (_count == _ring.size()) {  // full at the bound: the oldest point makes way
    _head = (_head + 1) % _ring.size();
    --_count;
  }
  ++_count;
  At(_count - 1) = Point{position, time};
}

void Trail::Prune(double now) {
  while (_count > 0 && now - At(0).time > static_cast<double>(_duration)) {
    _head = (_head + 1) % _ring.size();
    --_count;
  }
  if (_count == 0) _head = 0;
}

void Trail::Submit(DrawList& list, const Camera2D& camera, double now, Color color, float startWidth, float endWidth,
                   int layer) const {
  if (_duration <= 0.0f || pointCount() < 2 || color.a <= 0.0f) return;
  // Scratch shared by every trail (the draw list copies the line): it grows to the longest trail once.
  static thread_local std::vector<Vec2> drawPoints;
  static thread_local std::vector<Color> drawColors;
  drawPoints.clear();
  drawColors.clear();
  for (size_t i = _count; i-- > 0;) {
    const Point& p = At(i);
    double age = now - p.time;
    if (age > static_cast<double>(_duration)) break;
    float fade = 1.0f - static_cast<float>(std::max(age, 0.0) / static_cast<double>(_duration));
    drawPoints.push_back(p.position);
    drawColors.push_back(color.withAlpha(color.a * fade));
  }
  if (drawPoints.size() < 2) return;
  LineStyle style;
  style.width = std::max(startWidth, 0.0f) * camera.pixelsPerUnit();
  style.endWidth = std::max(endWidth, 0.0f) * camera.pixelsPerUnit();
  style.type = LineType::Continuous;
  style.joins = Joins::Weld;
  style.colors = LineColors::PerPoint;
  style.layer = layer;
  style.space = Space::World;
  list.AddLine(drawPoints, style, drawColors);
}

}  // namespace eng
