#include "visuals/body_trail.h"

void BodyTrail::LateUpdate() {
  float now = scene().time().unscaledTime;
  while (!_points.empty() && now - _points.front().time > _time) _points.pop_front();
  if (!_emitting) return;
  eng::Vec2 p = gameObject().position().xy();
  // A new point only after the body moved a little, so a resting body does not pile up points.
  if (_points.empty() || (p - _points.back().position).sqrMagnitude() > 1e-6f) _points.push_back({p, now});
}
