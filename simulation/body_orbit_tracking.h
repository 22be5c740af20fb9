#pragma once
// Counts the turns that moving bodies make round a black hole and shows how many more are needed.
#include <unordered_map>
#include <vector>

#include "core/behavior.h"
#include "engine/math.h"
#include "engine/sprite.h"

class Body;

class BodyOrbitTracking : public Behavior {
 public:
  // The arc of directions swept since the last completed turn, clockwise from left to right.
  struct BodyAngles {
    eng::Vec3 left;
    eng::Vec3 right;
    // False once the arc closed: the next pass starts a new one. The entry stays so that closing
    // an orbit does not free and reallocate the map's node.
    bool open = true;
  };

  Body* body = nullptr;
  eng::TextLabel* label = nullptr;
  // Set when the level round this black hole is won: the counting goes on, but the label shows the
  // goal as met from then on, also when the planets are lost afterwards. A body taken anew from the
  // pool starts unsettled.
  bool goalSettled = false;
  int minOrbitsPerBody = 1;
  float orbitAngleEpsilon = 0.1f;

  bool visible() const { return gameObject().activeSelf(); }
  void setVisible(bool value) { gameObject().SetActive(value); }
  const std::vector<Body*>& orbitingBodies() const { return _orbitingBodies; }
  void setOrbitingBodies(std::vector<Body*> v) { _orbitingBodies = std::move(v); }
  float orbitalProgress() const { return _orbitalProgress; }
  void setOrbitalProgress(float v) { _orbitalProgress = v; }
  int numOrbitsToGoal() const;
  // The arc behind `orbitalProgress`: the one swept by the body nearest to closing a turn, as it
  // stood when it was measured; false when no body counts towards it.
  bool progressArc(BodyAngles& out) const {
    out = _progressArc;
    return _orbitalProgress > 0.0f;
  }

  const std::unordered_map<Body*, BodyAngles>& bodyAngles() const { return _bodyAngles; }
  const std::unordered_map<Body*, int>& bodyNumOrbits() const { return _bodyNumOrbits; }

  void Awake() override;
  void Update() override;
  // A body taken anew from the pool counts from nothing: the turns it counted in its earlier life
  // (a level won round it, say) are not its new level's, and would count until its next update.
  void ForgetOrbits();

  void CalculateOrbits();
  static float ClockwiseAngle(eng::Vec3 vector1, eng::Vec3 vector2);
  void UpdateCounterColor();

 private:
  std::vector<Body*> _orbitingBodies;
  float _orbitalProgress = 0.0f;
  BodyAngles _progressArc;
  std::unordered_map<Body*, BodyAngles> _bodyAngles;
  std::unordered_map<Body*, int> _bodyNumOrbits;
  // Reused between passes so that a pass allocates nothing once the bodies are known.
  std::vector<Body*> _candidates;
  std::vector<Body*> _seen;
};
