#pragma once
// Dims the universe behind the selected body; the selected body (depth below 0) is drawn again in
// front of the dimming, with a ring that marks it.
#include <functional>

#include "core/behavior.h"
#include "engine/tween.h"

class Universe;
class Body;
namespace eng {
class DrawList;
}

class BodyMask : public Behavior {
 public:
  static constexpr float kAlpha = 0.45f;
  static constexpr float kSeconds = 0.25f;

  Universe* universe = nullptr;
  // Draws a body's own shape at a layer and its details one above, as the universe shows it; set by
  // the scene's assembly. Unset, the body's sprite is drawn.
  std::function<void(eng::DrawList&, Body&, int layer)> drawBody;
  // The radius a body is drawn with (at least its physical one); unset, the physical radius.
  std::function<float(const Body&)> drawnRadius;

  void Show();
  void Hide(std::function<void()> onComplete = {});
  float alpha() const { return _alpha; }
  bool shown() const { return _target > 0.0f; }

  void Draw(eng::DrawList& list) override;

 private:
  // A hide that another Show or Hide cuts short still owes its completion: the body it was to send
  // back behind the mask would otherwise stay in front of it.
  void RunPendingHide();

  float _alpha = 0.0f;
  float _target = 0.0f;
  eng::TweenHandle _tween;
  std::function<void()> _onHidden;
};
