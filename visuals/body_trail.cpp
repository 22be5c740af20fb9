#include "visuals/body_trail.h"

#include <algorithm>

#include "engine/draw_list.h"

void BodyTrail::LateUpdate() {
  float now = scene().time().unscaledTime;
  while (!_points.empty() && now - _points.front().time > _time) _points.pop_front();
  if (!_emitting) return;
  eng::Vec2 p = gameObject().position().xy();
  // A new point only after the body moved a little, so a resting body does not pile up points.
  if (_points.empty() || (p - _points.back().position).sqrMagnitude() > 1e-6f) _points.push_back({p, now});
}

void BodyTrail::Draw(eng::DrawList& list) {
  if (_points.size() < 2 || _time <= 0.0f) return;
  float now = scene().time().unscaledTime;
  _drawPoints.clear();
  _drawColors.clear();
  for (const Point& p : _points) {
    _drawPoints.push_back(p.position);
    // Older points fade out over the trail's duration.
    float age = std::clamp((now - p.time) / _time, 0.0f, 1.0f);
    _drawColors.push_back(_color.withAlpha(_color.a * 0.55f * (1.0f - age)));
  }
  _drawPoints.push_back(gameObject().position().xy());
  _drawColors.push_back(_color.withAlpha(_color.a * 0.55f));
  eng::LineStyle style;
  style.width = 3.0f;
  style.endWidth = 5.0f;
  style.type = eng::LineType::Continuous;
  style.joins = eng::Joins::Weld;
  style.colors = eng::LineColors::PerPoint;
  style.layer = eng::DrawLayer::Trails;
  style.space = eng::Space::World;
  list.AddLine(_drawPoints, style, _drawColors);
}
