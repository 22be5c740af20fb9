#include "visuals/field_visualization.h"

#include <cmath>

#include "simulation/universe.h"

namespace {

// 8 bits a channel, as the line's colour is stored.
float Quantize8(float v) { return std::round(v * 255.0f) / 255.0f; }

}  // namespace

void FieldVisualization::setVisible(bool value) {
  _visible = value;
  if (!value) _points.clear();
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
  _forces.resize(_grid.size());
  // Two points per grid point, reserved once so that no frame grows the buffer.
  _points.reserve(_grid.size() * 2);
}

void FieldVisualization::UpdateLine() {
  _points.clear();
  if (!_visible || universe == nullptr) return;
  // All the grid's forces in one call: each is ForceAtPosition at its point, bit for bit.
  const int n = static_cast<int>(_grid.size());
  universe->ForcesAtPositions(_grid.data(), n, referenceMass, _forces.data());
  const float maxSqr = segmentMaxLength * segmentMaxLength;
  for (int i = 0; i < n; ++i) {
    eng::Vec2 p = _grid[static_cast<size_t>(i)];
    eng::Vec2 f = _forces[static_cast<size_t>(i)];
    float sqr = f.x * f.x + f.y * f.y;
    if (sqr > maxSqr) f = f * (segmentMaxLength / std::sqrt(sqr));
    _points.push_back(p);
    _points.push_back({p.x + f.x, p.y + f.y});
  }
}

void FieldVisualization::Draw(eng::DrawList& list) {
  if (!_visible || _points.empty()) return;
  _style.texture = lineTexture;
  list.AddLine(_points, _style);
}
