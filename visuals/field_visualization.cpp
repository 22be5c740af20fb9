#include "visuals/field_visualization.h"

#include <algorithm>
#include <cmath>

#include "simulation/universe.h"

namespace {

// Grid points per part of the job: a multiple of the kernel's 16 lanes.
constexpr int kPartPoints = 128;

// 8 bits a channel, as the line's colour is stored.
float Quantize8(float v) { return std::round(v * 255.0f) / 255.0f; }

}  // namespace

void FieldVisualization::setUniverse(Universe* u) {
  if (Universe* old = _subscribed.get()) old->OnReset.Remove(this);
  _universe = u;
  _subscribed = eng::Ref<Universe>(u);
  if (u) u->OnReset.Add(this, [this] { setVisible(false); });
}

void FieldVisualization::setVisible(bool value) {
  _visible = value;
  if (!value) {
    _points.clear();
    _queued = false;
  }
}

int FieldVisualization::GridPointCount() const {
  int nx = 0;
  for (float x = -xRange; x <= xRange; x += xInterval) ++nx;
  int ny = 0;
  for (float y = -yRange; y <= yRange; y += yInterval) ++ny;
  return nx * ny;
}

void FieldVisualization::CreateLine() {
  _style.color = eng::Color{0.0f, 0.0f, 0.0f, Quantize8(0.25f)};
  _style.width = kWidthPx;
  _style.type = eng::LineType::Discrete;
  _style.joins = eng::Joins::None;
  _style.colors = eng::LineColors::Uniform;
  _style.texture = lineTexture;
  _style.layer = eng::DrawLayer::Field;
  _style.space = eng::Space::World;
  // Both loops step by repeated addition, so the grid's ends are included as the range gives them.
  _grid.clear();
  _grid.reserve(static_cast<size_t>(GridPointCount()));
  for (float x = -xRange; x <= xRange; x += xInterval)
    for (float y = -yRange; y <= yRange; y += yInterval) _grid.push_back({x, y});
  _gridX.clear();
  _gridY.clear();
  for (eng::Vec2 p : _grid) {
    _gridX.push_back(p.x);
    _gridY.push_back(p.y);
  }
  _gridMass.assign(_grid.size(), referenceMass);
  _forceX.resize(_grid.size());
  _forceY.resize(_grid.size());
  // Two points per grid point, reserved once so that no frame grows the buffer.
  _points.reserve(_grid.size() * 2);
}

void FieldVisualization::UpdateLine() {
  if (!PrepareLine()) return;
  for (int part = 0; part < parts(); ++part) RunPart(part);
}

bool FieldVisualization::PrepareLine() {
  _points.clear();
  _queued = false;
  if (!_visible || _universe == nullptr) return false;
  // Each force is ForceAtPosition at its grid point, bit for bit: the same sources in the same
  // order, each point summed on its own.
  _universe->GatherSources(_sources);
  _points.resize(_grid.size() * 2);
  _queued = true;
  return true;
}

int FieldVisualization::parts() const {
  return (static_cast<int>(_grid.size()) + kPartPoints - 1) / kPartPoints;
}

void FieldVisualization::RunPart(int part) {
  if (!_queued) return;
  const int n = static_cast<int>(_grid.size());
  const int first = part * kPartPoints;
  const int count = std::min(kPartPoints, n - first);
  if (count <= 0) return;
  gravity::SumForces(_sources, _gridX.data() + first, _gridY.data() + first, _gridMass.data() + first, count,
                     _forceX.data() + first, _forceY.data() + first);
  const float maxSqr = segmentMaxLength * segmentMaxLength;
  for (int i = first; i < first + count; ++i) {
    const auto k = static_cast<size_t>(i);
    eng::Vec2 p = _grid[k];
    eng::Vec2 f{_forceX[k], _forceY[k]};
    float sqr = f.x * f.x + f.y * f.y;
    if (sqr > maxSqr) f = f * (segmentMaxLength / std::sqrt(sqr));
    _points[2 * k] = p;
    _points[2 * k + 1] = {p.x + f.x, p.y + f.y};
  }
}

void FieldVisualization::Draw(eng::DrawList& list) {
  if (!_visible || _points.empty()) return;
  _style.texture = lineTexture;
  list.AddLine(_points, _style);
}
