#pragma once
// The coasting of a flicked list.

namespace ui {

// A list keeps moving after a quick flick and slows down on its own, as phone lists do. Fed with
// the finger's movement while it drags, then asked each frame how far the list coasts.
class Fling {
 public:
  // A finger came down at `time`: whatever was coasting stops under it.
  void Begin(double time);
  // The finger moved the content by `delta` pixels at `time`.
  void Track(float delta, double time);
  // The finger lifted at `time`: coast when it was still moving fast.
  void Release(double time);
  void Stop() { _coasting = false; _velocity = 0.0f; }
  bool coasting() const { return _coasting; }
  // How far the content moves from the last step to `time` (0 when not coasting).
  float Step(double time);
  // `offset` moved on by this frame's coasting and kept within [0, max]; an end stops the list.
  float Advance(float offset, float max, double time);

  // Slower than this (pixels per second) a list is at rest; the speed falls by e in kDecaySeconds.
  static constexpr float kRestSpeed = 40.0f;
  static constexpr float kDecaySeconds = 0.33f;
  // A finger that held still this long before lifting has stopped the list.
  static constexpr double kHeldStill = 0.08;

 private:
  float _velocity = 0.0f;
  double _lastTime = 0.0;
  bool _coasting = false;
};

}  // namespace ui
