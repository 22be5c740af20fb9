#include "engine/trail.h"

#include <algorithm>
#include <cmath>

namespace eng {

void Trail::setDuration(float seconds) { _duration = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f; }

void Trail::Clear() {
  _points.clear();
  _start = 0;
}

void Trail::AddPoint(Vec2 position, double time) {
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) return;
  // The newest point follows the body until it has moved far enough to leave a new point behind;
  // the one before the newest is the last one left behind.
  if (pointCount() >= 2 && Distance(_points[_points.size() - 2].position, position) < _minDistance) {
    _points.back() = Point{position, time};
    return;
  }
  if (pointCount() >= kMaxPoints) ++_start;
  _points.push_back(Point{position, time});
  // Compacting when half the buffer is dead keeps the memory bounded with no allocation.
  if (_start > 0 && _start * 2 >= _points.size()) {
    _points.erase(_points.begin(), _points.begin() + static_cast<std::ptrdiff_t>(_start));
    _start = 0;
  }
}

void Trail::Prune(double now) {
  while (_start < _points.size() && now - _points[_start].time > static_cast<double>(_duration)) ++_start;
  if (_start == _points.size()) Clear();
}

void Trail::Submit(DrawList& list, const Camera2D& camera, double now, Color color, float startWidth, float endWidth,
                   int layer) const {
  if (_duration <= 0.0f || pointCount() < 2 || color.a <= 0.0f) return;
  _drawPoints.clear();
  _drawColors.clear();
  for (size_t i = _points.size(); i-- > _start;) {
    double age = now - _points[i].time;
    if (age > static_cast<double>(_duration)) break;
    float fade = 1.0f - static_cast<float>(std::max(age, 0.0) / static_cast<double>(_duration));
    _drawPoints.push_back(_points[i].position);
    _drawColors.push_back(color.withAlpha(color.a * fade));
  }
  if (_drawPoints.size() < 2) return;
  LineStyle style;
  style.width = std::max(startWidth, 0.0f) * camera.pixelsPerUnit();
  style.endWidth = std::max(endWidth, 0.0f) * camera.pixelsPerUnit();
  style.type = LineType::Continuous;
  style.joins = Joins::Weld;
  style.colors = LineColors::PerPoint;
  style.layer = layer;
  style.space = Space::World;
  list.AddLine(_drawPoints, style, _drawColors);
}

}  // namespace eng
