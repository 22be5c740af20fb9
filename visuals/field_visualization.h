#pragma once
// The field display: a regular grid of short strokes, each pointing the way a small test body at
// its grid point would be pulled, as long as the pull up to a fixed maximum. Redrawn every frame
// while visible, so it follows moving bodies. It holds the universe it draws, and goes off whenever
// that universe is reset.
#include <vector>

#include "core/behavior.h"
#include "engine/draw_list.h"
#include "engine/frame_jobs.h"
#include "engine/math.h"
#include "engine/scene.h"
#include "simulation/gravity_kernel.h"

class Universe;

class FieldVisualization : public Behavior, private eng::FrameJob {
 public:
  Universe* universe() const { return _universe; }
  void setUniverse(Universe* universe);
  eng::LineTexture lineTexture = eng::LineTexture::Solid;

  const float xRange = 10.0f;
  const float yRange = 10.0f;
  const float xInterval = 0.5f;
  const float yInterval = 0.5f;
  const float z = 10.0f;
  const float segmentMaxLength = 0.2f;
  const float referenceMass = 0.25f;

  static constexpr float kWidthPx = 2.0f;

  bool visible() const { return _visible; }
  // Hiding empties the strokes at once, so they disappear in the same frame.
  void setVisible(bool value);

  // This frame's strokes in world units: every two points are one stroke, x outer and y inner.
  const std::vector<eng::Vec2>& points() const { return _points; }
  const eng::LineStyle& style() const { return _style; }

  void Awake() override { CreateLine(); }
  // Reads the bodies here and computes the strokes as a frame job split into rows of grid points,
  // run beside the previews; the strokes are ready when the frame's update ends.
  void LateUpdate() override {
    if (PrepareLine()) eng::FrameJobs::Of(scene()).Add(this);
  }
  void Draw(eng::DrawList& list) override;
  void OnDestroy() override { setUniverse(nullptr); }

  // Recomputes the strokes now; the frame hook calls it once per frame.
  void UpdateLine();

 private:
  void CreateLine();
  int GridPointCount() const;
  // Empties the strokes and, when visible, reads the field's sources; true when there is work.
  bool PrepareLine();
  int parts() const override;
  void RunPart(int part) override;

  Universe* _universe = nullptr;
  // The same universe, for unsubscribing: it may be gone first when the scene is torn down.
  eng::Ref<Universe> _subscribed;
  bool _visible = false;
  eng::LineStyle _style;
  std::vector<eng::Vec2> _points;
  // The grid points in stroke order and their forces; the grid never changes, so it is built once.
  std::vector<eng::Vec2> _grid;
  std::vector<float> _gridX, _gridY, _gridMass, _forceX, _forceY;
  GravitySources _sources;
  bool _queued = false;
};
