#pragma once
// The circle about the world origin beyond which moving bodies are lost.
#include <vector>

#include "core/behavior.h"
#include "engine/math.h"
#include "records/records.h"

class Universe;
class Body;

class UniverseBoundary : public Behavior {
 public:
  using Data = UniverseBoundaryData;
  static constexpr int kLinePoints = 100;

  Universe* universe = nullptr;
  eng::Color color{0.0f, 0.0f, 0.0f, 0.12f};
  float defaultRadius = 20.0f;

  float radius() const { return _radius; }
  void setRadius(float r) { _radius = r; }

  Data Serialize() const { return Data{_radius}; }
  void Deserialize(const Data& data) { _radius = data.radius == 0.0f ? defaultRadius : data.radius; }

  void Awake() override;
  void Update() override;
  void FixedUpdate() override;
  void Draw(eng::DrawList& list) override;

  // The circle as last laid out by the frame hook (world space).
  const std::vector<eng::Vec2>& linePoints() const { return _line; }

 private:
  float _radius = 20.0f;
  std::vector<eng::Vec2> _line;
  std::vector<Body*> _leaving;
};
