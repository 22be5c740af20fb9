#pragma once
// The fading trail behind a moving body: time-stamped points that live for the trail duration.
#include <deque>
#include <vector>

#include "core/behavior.h"
#include "engine/math.h"

class BodyTrail : public Behavior {
 public:
  struct Point {
    eng::Vec2 position;
    float time;  // unscaled seconds when recorded
  };

  // Whether new points are recorded ("the trail is drawn").
  bool emitting() const { return _emitting; }
  void setEmitting(bool value) { _emitting = value; }
  // Seconds a point lives.
  float time() const { return _time; }
  void setTime(float seconds) { _time = seconds; }
  eng::Color color() const { return _color; }
  void setColor(eng::Color c) { _color = c; }
  void Clear() { _points.clear(); }

  const std::deque<Point>& points() const { return _points; }

  void LateUpdate() override;
  void Draw(eng::DrawList& list) override;

 private:
  std::deque<Point> _points;
  std::vector<eng::Vec2> _drawPoints;
  std::vector<eng::Color> _drawColors;
  bool _emitting = true;
  float _time = 2.0f;
  eng::Color _color{1, 1, 1, 1};
};
