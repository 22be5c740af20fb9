#include "game/body_prefab.h"

#include "game/body_look.h"
#include "engine/physics.h"
#include "engine/sprite.h"
#include "engine/clock.h"
#include "input/body_pull_ui.h"
#include "simulation/body.h"
#include "simulation/body_orbit_tracking.h"
#include "simulation/body_simulation.h"
#include "simulation/body_zone.h"
#include "visuals/body_pulse.h"
#include "visuals/body_trail.h"
#include "visuals/body_trajectory.h"

void RegisterBodyPrefab(eng::Scene& scene) {
  // Every body pulses, so the rings its pulse takes from the pool are registered with it.
  RegisterBodyPulseEmissionPrefab(scene);
  scene.RegisterPrefab("Prefabs/Body", [](eng::Scene& s) {
    eng::GameObject* o = s.CreateObject("Body");
    auto* rb = o->AddComponent<eng::RigidBody2D>();
    auto* col = o->AddComponent<eng::CircleCollider2D>();
    // The sprite is kTextureWidth px at 100 px per unit: its radius at scale 1 is width / 200.
    col->setRadius(static_cast<float>(eng::SpriteRenderer::kTextureWidth) / 200.0f);
    auto* sprite = o->AddComponent<eng::SpriteRenderer>();
    auto* timeline = o->AddComponent<eng::Timeline>("Bodies");
    // Body comes first among the behaviours: the pool re-activates the first one it finds.
    auto* body = o->AddComponent<Body>();
    body->rigidbody = rb;
    body->collider = col;
    body->sprite = sprite;
    body->timeline = timeline;
    body->trail = o->AddComponent<BodyTrail>();
    body->trajectory = o->AddComponent<BodyTrajectory>();
    body->pulse = o->AddComponent<BodyPulse>();
    body->pullUI = BodyPullUI::AddTo(*o, *body);
    body->simulation = o->AddComponent<BodySimulation>();
    body->simulation->body = body;
    body->trajectory->simulation = body->simulation;
    // The views listen to the body from here on; each takes the body's present state at once.
    body->trail->setBody(body);
    body->trajectory->setBody(body);
    body->pulse->setBody(body);
    // The look draws the body; the sprite keeps its image and colour for whoever asks.
    sprite->setEnabled(false);
    o->AddComponent<BodyLook>()->setBody(body);

    eng::GameObject* counter = s.CreateObject("OrbitTracking", o);
    body->orbitTracking = counter->AddComponent<BodyOrbitTracking>();
    body->orbitTracking->body = body;
    body->orbitTracking->label = counter->AddComponent<eng::TextLabel>();
    body->orbitTracking->label->color = eng::Color::White();
    body->orbitTracking->label->sizePx = 15.0f;
    counter->SetActive(false);

    eng::GameObject* zoneObj = s.CreateObject("Zone", o);
    body->zone = zoneObj->AddComponent<BodyZone>();
    body->zone->body = body;
    body->zone->checkmark = zoneObj->AddComponent<eng::SpriteRenderer>();
    body->zone->checkmark->image = eng::SpriteId::CheckBadge;
    body->zone->checkmark->color = eng::Color::Hex("#43A047");
    body->zone->checkmark->layer = eng::DrawLayer::Labels;
    zoneObj->setLocalScale({0.35f, 0.35f, 1.0f});
    zoneObj->SetActive(false);
    return o;
  });
}
