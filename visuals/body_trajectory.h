#pragma once
// The fading line that shows where a body will fly: while a planet is aimed it shows the path the
// launch would give it; for a selected moving body, its free flight.
//
// Every frame the body's BodySimulation is reset from the real body, given the body's aim impulse
// (what the slingshot would launch it with now) and stepped through the universe's field; the line
// stops where the path would touch a black hole or leave the universe.
#include <vector>

#include "core/behavior.h"
#include "engine/camera.h"
#include "engine/draw_list.h"
#include "engine/frame_jobs.h"
#include "engine/math.h"
#include "engine/scene.h"
#include "simulation/gravity_kernel.h"

class Body;
class BodySimulation;
class Universe;

class BodyTrajectory : public Behavior, private eng::FrameJob {
 public:
  static constexpr int kFullLength = 1000;
  static constexpr int kMinShortLength = 25;
  static constexpr float kWidthPx = 8.0f;

  BodySimulation* simulation = nullptr;
  eng::LineTexture lineTexture = eng::LineTexture::Dashed;

  Body* body() const { return _body; }
  // Follows `body` from now on: the line takes its colour, and shows while a moving body is selected.
  void setBody(Body* body);

  bool visible() const { return _visible; }
  // Hiding empties the line at once, so it disappears in the same frame.
  void setVisible(bool value);
  eng::Color color() const { return _color; }
  void setColor(eng::Color c) { _color = c; }

  // Prediction steps: 1000, or during level play fewer as more planets move.
  int length() const;
  // For a shortened preview with n moving planets: max(1000 ÷ (5n² + 1), 25), truncated.
  static int ShortenedLength(int movingPlanets);

  // This frame's line: screen points and one colour per segment (empty with fewer than two points).
  const std::vector<eng::Vec2>& points() const { return _points; }
  const std::vector<eng::Color>& segmentColors() const { return _colors; }

  void Awake() override { CreateLine(); }
  // Reads the body and the field here and steps the path as a frame job, so that the previews and
  // the field display run side by side; the line is ready when the frame's update ends.
  void LateUpdate() override { UpdateLine(); }
  void Draw(eng::DrawList& list) override;
  void OnDestroy() override { setBody(nullptr); }

 private:
  void CreateLine();
  void UpdateLine();
  int parts() const override { return 1; }
  void RunPart(int) override { StepLine(); }
  void StepLine();
  void GatherHoles(const Universe* universe);
  bool TouchesHole(eng::Vec2 p) const;

  Body* _body = nullptr;
  // The same body, for unsubscribing: it may be gone first when the scene is torn down.
  eng::Ref<Body> _subscribed;
  bool _visible = false;
  eng::Color _color{1, 1, 1, 1};
  eng::LineStyle _style;
  std::vector<eng::Vec2> _points;
  std::vector<eng::Color> _colors;
  // Kept between frames: the field and the black holes the path is tested against, read once per
  // frame since nothing moves while the preview is computed.
  GravitySources _field;
  struct Hole {
    eng::Vec2 position;
    float reach;
  };
  std::vector<Hole> _holes;
  // What the queued job reads, copied when it was queued.
  bool _queued = false;
  eng::Camera2D _camera;
  eng::Color _lineColor;
  int _steps = 0;
};
