#pragma once
// How a body looks: the universe's own identity on the light theme. Every body gets a soft shadow
// and depth; what it does decides its shape, so a player tells the kinds apart without reading:
//   a planet is a lit ball with a glow in its own colour,
//   a moon (a moving body that pulls, not the player's) is a ball with craters,
//   a rock (a body with no gravity) is a lumpy stone,
//   a star (a body fixed in place that pulls) carries turning rays,
//   a pusher (negative gravity) is ringed by chevrons that run outwards,
//   a black hole is opaque black with spiral arms and rings that run inwards, and a ring round it
//     that fills as its orbits build, one arc per planet it wants,
//   a zone is a turning dashed gate.
// Small bodies are drawn larger than their physical radius, so a planet reads on a phone at arm's
// length; collisions, touches and the preview keep the physical radius.
//
// It also plays the body's verbs: the stretch of a pull, the squash and puff of a launch, the
// flash of a satisfied black hole, the fall of a swallowed planet into its hole, the puff of one
// lost at the edge of the universe.
#include <array>

#include "core/behavior.h"
#include "engine/draw_list.h"
#include "engine/math.h"
#include "engine/scene.h"
#include "simulation/body.h"

class VisualEffects;

class BodyLook : public Behavior {
 public:
  enum class Kind { Planet, Moon, Rock, Star, Pusher, BlackHole, Zone };

  static Kind KindOf(const Body& body);
  // The radius a body of this type and physical radius is drawn with.
  static float DrawnRadius(Body::Type type, float radius);
  static float DrawnRadius(const Body& body) { return DrawnRadius(body.type(), body.radius()); }

  // Follows `body`: its launches, its destruction, a new life from the pool.
  void setBody(Body* body);
  Body* body() const { return _body; }

  // The black hole's orbit ring as now shown: the pips filled (bodies counted), the part of the
  // ring filled (the tracker's progress of the best unfinished turn, drawn where that planet swept
  // it), and whether the hole has all it wants.
  int shownOrbits() const { return _shownOrbits; }
  float shownProgress() const { return _shownProgress; }
  bool satisfied() const { return _satisfied; }
  // Flashes played for the goal being met since the body was last created.
  int satisfiedFlashes() const { return _satisfiedFlashes; }
  // Launches played (squash, puff, sound) since the body was last created.
  int launches() const { return _launches; }
  // The body is falling into the black hole that swallowed it.
  bool swallowed() const { return _swallowed; }

  // Draws the body's own shape at `layer` and its details one layer above (the sandbox draws a
  // selected body in front of its dimming this way).
  void DrawInFront(eng::DrawList& list, int layer);

  void LateUpdate() override;
  void Draw(eng::DrawList& list) override;
  void OnDestroy() override { setBody(nullptr); }

 private:
  struct Pose {
    eng::Vec2 at;
    float radius = 0.0f;     // drawn, with the appear and vanish scale
    eng::Vec2 stretch{1, 1};  // along and across `angle`
    float angle = 0.0f;
  };
  Pose CurrentPose() const;
  void DrawBody(eng::DrawList& list, const Pose& pose, int layer, bool withSurroundings);
  void DrawHoleRing(eng::DrawList& list, const Pose& pose);
  void DrawArc(eng::DrawList& list, eng::Vec2 centre, float radius, float from, float to, float widthPx, eng::Color color,
               int layer);
  void HandleCreated();
  void HandleDestroyed();
  void HandleReleased();
  VisualEffects* Effects();
  void PlaySound(const char* name, float volume);

  Body* _body = nullptr;
  eng::Ref<VisualEffects> _effects;
  bool _effectsLooked = false;
  // Orbit ring of a black hole.
  int _shownOrbits = 0;
  float _shownProgress = 0.0f;
  bool _satisfied = false;
  int _satisfiedFlashes = 0;
  float _pulseAt = -10.0f;  // real time of the last turn closed
  // Launch.
  int _launches = 0;
  float _launchAt = -10.0f;
  eng::Vec2 _launchDir{1, 0};
  // Vanish.
  bool _swallowed = false;
  float _vanishAt = -10.0f;
  eng::Vec2 _vanishFrom;
  eng::Vec2 _holeAt;
  // Each body's motion of rays and rings starts at its own phase.
  float _phase = 0.0f;
  std::array<eng::Vec2, 97> _arc{};
};
