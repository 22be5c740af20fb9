#pragma once
// The slingshot on a body: while a pointer holds the body, a line runs from the touch-down point to
// the finger, an indicator follows the finger, and the launch impulse grows with the pull. On release
// the indicator snaps back and the body receives the impulse. A fixed body is dragged instead.
//
// The component lives on a child object of the body; that child is the indicator, moved under the
// finger each frame.
#include <array>

#include "core/fsm.h"
#include "engine/enum_names.h"
#include "engine/draw_list.h"
#include "engine/event.h"
#include "engine/math.h"
#include "engine/tween.h"

class Body;

// The states, in the order of FSM<T>::ChangeState(int).
enum class BodyPullState : int { Start = 0, Dormant = 1, Active = 2, Finishing = 3 };
template <>
struct eng::EnumNames<BodyPullState> {
  static constexpr std::array<const char*, 4> names{
      "Start", "Dormant", "Active", "Finishing"};
};

class BodyPullUI : public FSM<BodyPullState> {
 public:
  using State = BodyPullState;

  // World size of the indicator: its scale is kept at this whatever the body's size.
  static constexpr float radius = 0.025f;
  // The indicator art spans this many world units at scale 1, so `radius` draws a fingertip-sized ring.
  static constexpr float kIndicatorSpan = 20.0f;
  static constexpr float timeToLock = 0.35f;
  static constexpr float lockDuration = 0.2f;

  Body* body = nullptr;
  // Raised when a release hands the body its impulse, just before it starts to move: the views play
  // the launch.
  eng::Event<Body*> OnReleased;
  eng::SpriteId indicatorSprite = eng::SpriteId::Ring;
  eng::LineTexture slingshotLineTexture = eng::LineTexture::Solid;
  float slingshotLineWidthSpread = 500.0f;

  // Screen pixels.
  eng::Vec2 startPosition;
  eng::Vec2 currentPosition;
  // World units × mass: the impulse a release now would give. It is kept on the body as its aim
  // impulse, where the preview reads it.
  eng::Vec2 slingshotForce() const;

  eng::Vec3 initialPosition;
  eng::Vec2 lastPosition;
  float lastPositionChangeTime = 0.0f;
  float lockTimeRemaining = 0.0f;
  eng::Vec2 lockPosition;

  // Adds the pull indicator object under a body's object and wires it to the body: the indicator
  // takes the body's colour whenever it changes.
  static BodyPullUI* AddTo(eng::GameObject& bodyObject, Body& body);

  eng::Color color() const { return _color; }
  void setColor(eng::Color c) { _color = c; }
  float distanceFactor() const;
  // How long the slingshot's release takes after the finger lifts from a pull this long (screen
  // points): the flight starts then. Longer pulls spread it over a little more, up to 0.15 s.
  static float ReleaseDuration(float pullLength, float spread = 500.0f);
  // The screen point converted to world x and y, with the z of this object.
  eng::Vec3 WorldPoint(eng::Vec2 position) const;

  bool indicatorVisible() const { return _indicatorVisible; }
  bool hasSlingshotLine() const { return _hasLine; }
  float slingshotLineWidth() const { return _lineStyle.width; }

  void Awake() override;
  void OnDestroy() override;
  void Draw(eng::DrawList& list) override;

 protected:
  void BindStates() override;

 private:
  void Dormant_Enter();
  void Dormant_Exit();
  void Active_Enter();
  void Active_Update();
  void Finishing_Enter();
  void Finishing_Update();
  void Finishing_Exit();

  void CreateSlingshotLine();
  void DestroySlingshotLine();
  void UpdateSlingshot();
  void UpdateSlingshotForce();
  void UpdateSize();
  void Slingshot();
  void HandleBodyDestroyed();
  void setSlingshotForce(eng::Vec2 impulse);

  eng::Color _color{1, 1, 1, 1};
  bool _indicatorVisible = false;
  bool _hasLine = false;
  eng::LineStyle _lineStyle;
  std::array<eng::Vec2, 2> _linePoints{};
  eng::TweenHandle _releaseTween;
  eng::Ref<Body> _subscribedBody;
  // The body whose colour the indicator follows.
  eng::Ref<Body> _colorSource;
};
