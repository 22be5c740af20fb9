#pragma once
// The fading trail behind a moving body: points left behind as it moves, each living for the trail
// duration, drawn as one line that thins and fades towards its oldest end.
#include "core/behavior.h"
#include "engine/math.h"
#include "engine/scene.h"
#include "engine/trail.h"

class Body;

class BodyTrail : public Behavior {
 public:
  // Trail widths in pixels at the body and at the oldest point, and the share of the body's colour
  // alpha the trail keeps, so that trails stay behind the bodies they follow.
  static constexpr float kHeadWidthPx = 5.0f;
  static constexpr float kTailWidthPx = 1.5f;
  static constexpr float kAlpha = 0.55f;

  Body* body() const { return _body.get(); }
  // Follows `body` from now on: its colour, its trail duration, whether it moves (only a moving body
  // leaves a trail) and its reuse as a new body, which erases the trail.
  void setBody(Body* body);

  // Whether the trail is drawn and grows; off for bodies that do not move. Hiding keeps the points.
  bool visible() const { return _visible; }
  void setVisible(bool value) { _visible = value; }
  eng::Color color() const { return _color; }
  void setColor(eng::Color c) { _color = c; }
  // Seconds a point lives before it disappears; 0 hides the trail at once.
  float duration() const { return _trail.duration(); }
  void setDuration(float seconds) { _trail.setDuration(seconds); }
  // Erases the trail drawn so far.
  void Clear() { _trail.Clear(); }

  size_t pointCount() const { return _trail.pointCount(); }

  void LateUpdate() override;
  void Draw(eng::DrawList& list) override;
  void OnDestroy() override { setBody(nullptr); }

 private:
  eng::Vec2 position() const;

  eng::Ref<Body> _body;

  eng::Trail _trail;
  bool _visible = true;
  eng::Color _color{1, 1, 1, 1};
};
