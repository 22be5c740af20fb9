#pragma once
// The path a moving body leaves: positions sampled as it moves, each fading out over `duration`
// seconds, drawn as one world-space line that thins and fades towards its oldest end.
//
// Plain data (not a scene component): the body's trail component owns one, feeds it the body's
// position every frame and submits it to the frame's draw list.
#include <vector>

#include "engine/camera.h"
#include "engine/draw_list.h"

namespace eng {

class Trail {
 public:
  static constexpr size_t kMaxPoints = 4096;

  // Seconds a point stays visible; 0 hides the trail at once. Negative and NaN count as 0.
  void setDuration(float seconds);
  float duration() const { return _duration; }
  // Minimum movement (world units) between kept points; closer samples only move the newest point.
  void setMinVertexDistance(float units) { _minDistance = units > 0.0f ? units : 0.0f; }
  float minVertexDistance() const { return _minDistance; }

  void Clear();
  // Records the body at `position` at `time` (seconds, the clock the trail fades on).
  void AddPoint(Vec2 position, double time);
  // Drops points older than the duration.
  void Prune(double now);
  size_t pointCount() const { return _count; }
  // Points the trail holds without growing (its buffers are kept when cleared).
  size_t capacity() const { return _ring.size(); }

  // Draws the points still alive at `now`: newest first, `startWidth` world units wide at the body,
  // `endWidth` at the oldest point, alpha falling from color.a to 0 with age.
  void Submit(DrawList& list, const Camera2D& camera, double now, Color color, float startWidth, float endWidth,
              int layer) const;

 private:
  struct Point {
    Vec2 position;
    double time = 0.0;
  };
  // Oldest first from _head, _count of them, wrapping round the buffer.
  const Point& At(size_t i) const { return _ring[(_head + i) % _ring.size()]; }
  Point& At(size_t i) { return _ring[(_head + i) % _ring.size()]; }
  void Grow();

  std::vector<Point> _ring;
  size_t _head = 0;
  size_t _count = 0;
  float _duration = 5.0f;
  float _minDistance = 0.03f;
};

}  // namespace eng
