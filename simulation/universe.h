#pragma once
// Holds every body of the scene and makes them attract each other with a softened
// inverse-square force; answers the field at any point for the preview and the field display.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "core/behavior.h"
#include "engine/event.h"
#include "engine/math.h"
#include "engine/physics.h"
#include "simulation/gravity_kernel.h"
#include "records/records.h"

class Body;
class UniverseBoundary;

class Universe : public Behavior {
 public:
  using Data = UniverseData;

  // Softening term of the force law: the square of a softening length of about 0.158 units.
  static constexpr float kSoftening = gravity::kSoftening;
  static constexpr float kInfiniteTrail = 100000.0f;

  UniverseBoundary* boundary = nullptr;
  // Raised by Reset, after the universe's own settings went back: displays that belong to one
  // screen (the field display) switch themselves off.
  eng::Event<> OnReset;
  // Where the default trail duration comes from, read at each use (the Constants resource, which can
  // change while the game runs). Set before the universe wakes; without one it is 0.
  std::function<float()> defaultTrailDurationSource;

  void Awake() override;
  void OnDestroy() override;
  // The gravity step: the summed pull on every moving body, handed to its rigid body as a force.
  // The physics world asks for it before each of its substeps.
  void ApplyGravity();

  const std::vector<Body*>& bodies() const { return _bodies; }
  const std::vector<Body*>& dynamicBodies() const { return _dynamicBodies; }
  const std::vector<Body*>& affectingBodies() const { return _affectingBodies; }
  std::vector<Body*> activeDynamicBodies() const;
  std::vector<Body*> activeDynamicNonInertBodies() const;
  // The size of activeDynamicNonInertBodies() without building the list (read every frame).
  int numActiveDynamicNonInertBodies() const;
  std::vector<Body*> activeAffectingBodies() const;
  // The same lists written into `out` (cleared first), for callers that keep a buffer between frames.
  void activeDynamicBodies(std::vector<Body*>& out) const;
  void activeDynamicNonInertBodies(std::vector<Body*>& out) const;
  void activeAffectingBodies(std::vector<Body*>& out) const;
  int numActiveBodies() const;
  int numOrbitingBodies() const;

  bool collisionsDisabled() const { return _collisionsDisabled; }
  void setCollisionsDisabled(bool value);
  bool holdToChangeSize = false;
  float trailDuration() const { return _trailDuration; }
  void setTrailDuration(float value);
  bool trailDurationInfinity() const { return _trailDuration >= kInfiniteTrail; }
  void setTrailDurationInfinity(bool value);
  bool trailDurationNotInfinity() const { return _trailDuration < kInfiniteTrail; }
  float defaultTrailDuration() const;
  bool shortenTrajectories = false;
  int numInitialBodies = 0;
  int numBodiesCreated = 0;

  void AddBody(Body* body);
  void RemoveBody(Body* body);

  // Total force on a body of `referenceMass` at `position` from every active affecting body.
  eng::Vec2 ForceAtPosition(eng::Vec2 position, float referenceMass) const;
  // Copies the active affecting bodies, in list order, for many field evaluations in a row.
  void GatherSources(GravitySources& out) const;
  // The same without `excluded` (nullptr: none), the field ForceAtPosition(p, m, excluded) sums.
  void GatherSources(GravitySources& out, const Body* excluded) const;
  // `out[i]` = ForceAtPosition(points[i], referenceMass), bit for bit, for n points.
  void ForcesAtPositions(const eng::Vec2* points, int n, float referenceMass, eng::Vec2* out) const;
  // The summed pull of one gravity step on each moving body it reaches, without applying it.
  // ApplyGravity hands exactly these to the rigid bodies.
  struct Pull {
    Body* body;
    eng::Vec2 force;
  };
  void ComputeGravity(std::vector<Pull>& out);
  // How many times the gravity step has made its flat record of the bodies (see RebuildStepRecord);
  // the frame benchmarks report it per frame.
  std::uint64_t stepRecordBuilds() const { return _recordBuilds; }
  // The same without `excluded`'s own pull, as the gravity step leaves a body out of its own field.
  eng::Vec2 ForceAtPosition(eng::Vec2 position, float referenceMass, const Body* excluded) const;
  // The force that `source` (position a, mass M, strength e) exerts on mass m at p.
  static eng::Vec2 PairForce(eng::Vec2 p, float m, eng::Vec2 a, float M, float e);

  Data Serialize() const;
  void Deserialize(const Data& data);
  void SerializeAndLog() const;
  // Loads a universe record from outside text. A text that does not read as a playable record is
  // refused with one log line, and the current bodies stay as they are.
  bool LoadFromText(std::string_view json);

  void ClearBodies();
  void ClearPlanets();
  void ClearGoals();
  void UpdateOrbitTracking();
  void Reset();

 private:
  void HandleDynamicChanged(Body* body);
  void HandleEffectChanged(Body* body);

  std::vector<Body*> _bodies;
  std::vector<Body*> _dynamicBodies;
  std::vector<Body*> _affectingBodies;
  bool _collisionsDisabled = false;
  float _trailDuration = 0.0f;

  // The gravity step's sums, handed to the bodies when `apply`; its buffers are kept between steps
  // so that a step allocates nothing.
  void StepGravity(bool apply);
  void HandOver(int first, int last);
  // Some body other than `target` pulls in this step (during StepGravity).
  bool PulledByAnother(const Body* target) const;
  // Makes the step's flat record again: which bodies pull and move, their masses and effects, where
  // their places are read and which rigid body takes each force. Walking body, clock and rigid body
  // for every target in every step costs more than the sums themselves when few bodies pull, so the
  // step walks them only after something that decides these has changed: the lists here, or
  // MotionChanges.
  void RebuildStepRecord();
  bool StepRecordStale() const { return _recordStale || _recordCount != eng::MotionChanges::count(); }
  bool _recordStale = true;
  std::uint64_t _recordCount = 0;
  std::uint64_t _recordBuilds = 0;
  GravitySources _sources;
  std::vector<Body*> _sourceBodies;
  std::vector<Body*> _targets;
  // Where each place is read (null: through the body itself), and for each target the rigid body its
  // force goes to (null: no force, as for a body that nothing else pulls).
  std::vector<const void*> _sourcePlaces, _targetPlaces;
  std::vector<eng::RigidBody2D*> _targetRigidBodies;
  std::vector<float> _targetX, _targetY, _targetMass, _forceX, _forceY;
};
