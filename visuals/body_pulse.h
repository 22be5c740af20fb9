#pragma once
// Gravity pulses: once a second every body with a gravitational effect sends out a ring in its own
// colour; an attracting body's ring contracts onto it, a repelling body's ring spreads out.
//
// All bodies pulse on the same one-second grid of engine time. The rings are BodyPulseEmission
// objects from the pool ("BodyPulseEmission"), children of the body while they play.
#include <vector>

#include "core/behavior.h"
#include "engine/ease.h"
#include "engine/math.h"
#include "engine/scene.h"
#include "engine/tween.h"

class Body;
class BodyPulseEmission;

namespace eng {
class SpriteRenderer;
}

class BodyPulse : public Behavior {
 public:
  static constexpr const char* kPoolType = "BodyPulseEmission";

  Body* body() const { return _body; }
  // Follows `body` from now on: a new body starts its pulse clock afresh, a destroyed one takes its
  // rings back at once.
  void setBody(Body* body);

  float rate = 1.0f;   // pulses per second
  float speed = 1.0f;  // body sizes per second
  float lastEmissionTime = 0.0f;

  // How far (in body sizes) a ring travels: 2 for light bodies, towards 6 for heavy ones.
  float distance() const;
  // Rings of larger bodies are fainter.
  float opaqueAlpha() const;
  float initialRadius() const;
  float finalRadius() const;
  float initialAlpha() const;
  float finalAlpha() const;
  eng::Ease ease() const;

  // Starts the pulse clock at the current period, so a new body first pulses at the next one.
  void Reset();
  // Takes every ring of this body back at once.
  void ClearEmissions();
  // The name the body's destruction uses.
  void Clear() { ClearEmissions(); }

  // The rings now playing.
  const std::vector<BodyPulseEmission*>& emissions() const { return _emissions; }

  void Update() override;
  void OnDestroy() override {
    _emissions.clear();
    setBody(nullptr);
  }

 private:
  friend class BodyPulseEmission;
  bool repelling() const;
  void Emit();
  void Forget(BodyPulseEmission* emission);

  std::vector<BodyPulseEmission*> _emissions;
  Body* _body = nullptr;
  // The same body, for unsubscribing: it may be gone first when the scene is torn down.
  eng::Ref<Body> _subscribed;
};

class BodyPulseEmission : public Behavior {
 public:
  eng::SpriteRenderer* ring = nullptr;
  BodyPulse* pulse = nullptr;
  float initialRadius = 1.0f;
  float finalRadius = 1.0f;
  float initialAlpha = 0.0f;
  float finalAlpha = 0.0f;
  float duration = 1.0f;
  eng::Ease ease = eng::Ease::Linear;
  eng::TweenHandle alphaTween;
  eng::TweenHandle scaleTween;

  // Places the ring on the body at its starting size, in the body's colour at its starting alpha.
  void Initialize();
  // Plays the ring from its start to its end; it goes back to the pool when it arrives.
  void Animate();
  // Stops the ring and returns it to the pool.
  void Destroy();

  void OnDestroy() override;
};

// Registers "Prefabs/BodyPulseEmission", the ring the pool hands out.
void RegisterBodyPulseEmissionPrefab(eng::Scene& scene);
