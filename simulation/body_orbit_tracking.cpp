#include "simulation/body_orbit_tracking.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <string>

#include "simulation/body.h"
#include "simulation/universe.h"

using eng::Vec3;

namespace {
constexpr float kTwoPi = 6.2831855f;

Vec3 RotateZ(Vec3 v, float degrees) {
  float r = degrees * eng::kPi / 180.0f;
  float c = std::cos(r), s = std::sin(r);
  return {v.x * c - v.y * s, v.x * s + v.y * c, 0.0f};
}

// Unsigned angle between two directions, in radians.
float UnsignedAngle(Vec3 a, Vec3 b) {
  float la = a.magnitude(), lb = b.magnitude();
  if (la < 1e-15f || lb < 1e-15f) return 0.0f;
  float c = (a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb);
  return std::acos(std::clamp(c, -1.0f, 1.0f));
}
}  // namespace

void BodyOrbitTracking::Awake() { _orbitingBodies.clear(); }

void BodyOrbitTracking::ForgetOrbits() {
  _orbitingBodies.clear();
  _orbitalProgress = 0.0f;
  _progressArc = {};
  _bodyAngles.clear();
  _bodyNumOrbits.clear();
}

int BodyOrbitTracking::numOrbitsToGoal() const {
  return (body ? body->goal : 0) - static_cast<int>(_orbitingBodies.size());
}

float BodyOrbitTracking::ClockwiseAngle(Vec3 vector1, Vec3 vector2) {
  float a = std::atan2(vector1.y, vector1.x) - std::atan2(vector2.y, vector2.x);
  if (a < 0.0f) a += kTwoPi;
  return a;
}

void BodyOrbitTracking::CalculateOrbits() {
  // The maps are updated in place and stale entries swept afterwards: their nodes are reused from
  // pass to pass instead of being built anew.
  _seen.clear();
  _orbitingBodies.clear();
  _orbitalProgress = 0.0f;
  Universe* universe = body ? body->universe : nullptr;
  if (universe != nullptr) {
    Vec3 centre = gameObject().position();
    universe->activeDynamicNonInertBodies(_candidates);
    // Room for every candidate now, so that a body reaching its orbits does not grow a list later.
    _seen.reserve(_candidates.size());
    _orbitingBodies.reserve(_candidates.size());
    for (Body* b : _candidates) {
      if (b->type() == Body::Type::BlackHole) continue;
      Vec3 d = b->gameObject().position() - centre;
      d.z = 0.0f;
      float len = d.magnitude();
      Vec3 dir = len > 0.00001f ? Vec3{d.x / len, d.y / len, 0.0f} : Vec3{};

      auto prev = _bodyAngles.find(b);
      BodyAngles arc = prev != _bodyAngles.end() && prev->second.open
                           ? prev->second
                           : BodyAngles{RotateZ(dir, orbitAngleEpsilon), RotateZ(dir, -orbitAngleEpsilon)};
      auto prevCount = _bodyNumOrbits.find(b);
      int count = prevCount != _bodyNumOrbits.end() ? prevCount->second : 0;

      _seen.push_back(b);
      float s = ClockwiseAngle(arc.left, arc.right);
      const BodyAngles measured = arc;
      if (s > kTwoPi - 2.0f * orbitAngleEpsilon) {
        count += 1;  // the arc is dropped: the next one starts from the next pass's direction
        if (prev != _bodyAngles.end()) prev->second.open = false;
      } else {
        if (ClockwiseAngle(arc.left, dir) > s) {
          if (UnsignedAngle(arc.left, dir) < UnsignedAngle(arc.right, dir)) {
            arc.left = dir;
          } else {
            arc.right = dir;
          }
        }
        if (prev != _bodyAngles.end()) {
          prev->second = arc;
        } else {
          _bodyAngles.emplace(b, arc);
        }
      }
      if (prevCount != _bodyNumOrbits.end()) {
        prevCount->second = count;
      } else {
        _bodyNumOrbits.emplace(b, count);
      }

      if (count < minOrbitsPerBody) {
        if (s / kTwoPi > _orbitalProgress) {
          _orbitalProgress = s / kTwoPi;
          _progressArc = measured;
        }
      } else {
        _orbitingBodies.push_back(b);
        b->inOrbit = true;
      }
    }
  }
  UpdateCounterColor();
  std::sort(_seen.begin(), _seen.end(), std::less<Body*>());
  auto unseen = [this](const auto& entry) { return !std::binary_search(_seen.begin(), _seen.end(), entry.first, std::less<Body*>()); };
  std::erase_if(_bodyAngles, unseen);
  std::erase_if(_bodyNumOrbits, unseen);
}

void BodyOrbitTracking::UpdateCounterColor() {
  if (label == nullptr) return;
  float t = body && body->timeline ? body->timeline->time() : 0.0f;
  float a = 1.0f - std::fabs(std::fmod(2.0f * t, 2.0f) - 1.0f) * _orbitalProgress;
  label->color.a = a;
}

void BodyOrbitTracking::Update() {
  // A black hole on its way out (its level left, its universe replaced) keeps what it last showed:
  // its planets vanish with it, and counting them anew would put its whole goal back on screen.
  if (body && body->vanishing()) return;
  CalculateOrbits();
  if (label) label->text = goalSettled || numOrbitsToGoal() <= 0 ? std::string() : std::to_string(numOrbitsToGoal());
}
