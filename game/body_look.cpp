/*
 * Draws one simulated body and plays its effects. The body's created, destroyed and released
 * events reach the Handle methods, which store start times, places and directions and fire
 * one-shot rings, particles and sounds. LateUpdate does the same for a black hole by comparing its
 * orbit tracker with what was last shown. Draw then has CurrentPose turn the stored times into a
 * position, radius and stretch, and passes that pose to DrawBody and, for a black hole, to
 * DrawHoleRing. State added for an effect must also be reset in HandleCreated, because bodies are
 * reused.
 */
#include "game/body_look.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/camera.h"
#include "engine/game_loop.h"
#include "engine/screen.h"
#include "engine/sprite.h"
#include "input/body_pull_ui.h"
#include "simulation/body_orbit_tracking.h"
#include "simulation/universe.h"
#include "visuals/visual_effects.h"

using eng::Color;
using eng::SpriteId;
using eng::Vec2;

namespace {

constexpr float kTwoPi = 2.0f * eng::kPi;
// The game's accent, and the green of a goal met (the zones' checkmark is the same green).
const Color kAccent = Color::Hex("#0288D1");
const Color kDone = Color::Hex("#43A047");
// A launch squashes and springs back over this long; a swallowed planet falls for the shrink's 0.5 s.
constexpr float kSquashSeconds = 0.4f;
constexpr float kFallSeconds = 0.5f;
// Bodies smaller than this are drawn larger; from here on they are drawn as they are.
constexpr float kGrowUpTo = 1.0f / 3.0f;

// Stays in [0, 1) for negative input too: -0.25 gives 0.75.
float Fract(float v) { return v - std::floor(v); }

// Multiplies the alpha instead of replacing it, so a colour that is already half transparent stays
// fainter.
Color WithAlpha(Color c, float a) { return {c.r, c.g, c.b, c.a * a}; }

}  // namespace

// The order of the tests matters: a negative effect makes a pusher of either planet type, and a
// fixed body that pulls is a star even when its type is InertPlanet. Only what is left is told
// apart by type.
BodyLook::Kind BodyLook::KindOf(const Body& b) {
  switch (b.type()) {
    case Body::Type::BlackHole: return Kind::BlackHole;
    case Body::Type::Zone: return Kind::Zone;
    case Body::Type::Planet:
    case Body::Type::InertPlanet: break;
  }
  if (b.effect() < 0.0f) return Kind::Pusher;
  if (b.effect() > 0.0f && !b.dynamic()) return Kind::Star;
  if (b.type() == Body::Type::InertPlanet) return b.effect() == 0.0f ? Kind::Rock : Kind::Moon;
  return Kind::Planet;
}

float BodyLook::DrawnRadius(Body::Type type, float radius) {
  if (type == Body::Type::BlackHole || type == Body::Type::Zone) return radius;
  // A planet of radius 0.12 (the levels' usual) is drawn at about 0.18: 20 px across on a phone.
  if (radius >= kGrowUpTo) return radius;
  // The line meets the true radius at 1/3 (0.1 + 0.7 / 3 = 1/3), so the drawn size does not jump
  // at the threshold. Changing one constant means changing the others.
  return std::max(radius, 0.1f + 0.7f * radius);
}

void BodyLook::setBody(Body* b) {
  // Setting the same body again must not add the listeners twice or restart its effects.
  if (_body == b) return;
  if (_body) {
    _body->OnCreated.Remove(this);
    _body->OnDestroyed.Remove(this);
    if (_body->pullUI) _body->pullUI->OnReleased.Remove(this);
  }
  _body = b;
  if (!_body) return;
  _body->OnCreated.Add(this, [this](Body*) { HandleCreated(); });
  _body->OnDestroyed.Add(this, [this](Body*) { HandleDestroyed(); });
  if (_body->pullUI) _body->pullUI->OnReleased.Add(this, [this](Body*) { HandleReleased(); });
  // The body may have been created before this look began to listen, so its start is handled here
  // as if the event had just come.
  HandleCreated();
}

VisualEffects* BodyLook::Effects() {
  // Looks through the scene again whenever the kept reference yields nothing, so callers must
  // still expect null.
  if (VisualEffects* e = _effects.get()) return e;
  VisualEffects* found = scene().FindObjectOfType<VisualEffects>();
  if (found) _effects = eng::Ref<VisualEffects>(found);
  return found;
}

void BodyLook::PlaySound(const char* name, float volume) {
  if (eng::Platform* p = eng::GameLoop::PlatformOf(scene())) p->audio().PlaySound(name, volume, 0.0f);
}

void BodyLook::HandleCreated() {
  _shownOrbits = 0;
  _shownProgress = 0.0f;
  _satisfied = false;
  _satisfiedFlashes = 0;
  _launches = 0;
  // Ten seconds before zero lies beyond each effect's length, so even at clock 0 no squash or
  // pulse plays for a fresh body.
  _launchAt = -10.0f;
  _swallowed = false;
  _vanishAt = -10.0f;
  _pulseAt = -10.0f;
  // Each body turns its rays and rings from a phase of its own.
  const auto bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this) >> 4) * 2654435761u;
  // A fraction of a turn from 0 to 0.999. It comes from this object's address, so it stays the
  // same through each reuse of the body.
  _phase = static_cast<float>(bits % 1000u) / 1000.0f;
}

void BodyLook::HandleReleased() {
  if (!_body) return;
  ++_launches;
  _launchAt = time().unscaledTime;
  const Vec2 v = _body->velocity();
  const float speed = v.magnitude();
  // A body released almost at rest has no usable direction; +x stands in and avoids a division by
  // zero.
  _launchDir = speed > 1e-4f ? v / speed : Vec2{1, 0};
  // Speed 2 plays at 0.66, and full volume is reached at a speed of about 3.9.
  PlaySound("whoosh", std::clamp(0.3f + speed * 0.18f, 0.3f, 1.0f));
  VisualEffects* fx = Effects();
  if (!fx) return;
  const Vec2 at = _body->position();
  const float r = DrawnRadius(*_body);
  const Color c = _body->color();
  VisualEffects::RingSpec ring;
  ring.at = at;
  ring.color = WithAlpha(c, 0.7f);
  ring.r0 = r;
  ring.r1 = r * 3.2f;
  ring.life = 0.4f;
  fx->AddRing(ring);
  VisualEffects::Burst puff;
  puff.at = at;
  puff.count = 7;
  puff.color = c;
  // The particles leave against the direction of flight.
  puff.direction = std::atan2(-_launchDir.y, -_launchDir.x);
  puff.spread = 1.4f;
  puff.speed = 1.0f + speed * 0.35f;
  puff.life = 0.45f;
  puff.size = r * 0.7f;
  fx->Emit(puff);
}

void BodyLook::HandleDestroyed() {
  if (!_body) return;
  const Kind kind = KindOf(*_body);
  // Cleared at once (a level loading, the universe reset): no story to tell.
  if (_body->trailDuration() <= 0.0f || kind == Kind::BlackHole || kind == Kind::Zone) return;
  const float now = time().unscaledTime;
  const Vec2 at = _body->position();
  _vanishAt = now;
  _vanishFrom = at;
  const Body* hole = nullptr;
  if (_body->universe) {
    for (const Body* b : _body->universe->bodies()) {
      if (b == _body || b->type() != Body::Type::BlackHole || !b->active()) continue;
      // Uses the physical radii plus a small margin: a hole of 0.5 and a planet of 0.12 count as
      // touching below 0.70 between centres. The first hole that fits is taken, not the nearest.
      if (Distance(b->position(), at) < b->radius() + _body->radius() + 0.08f) {
        hole = b;
        break;
      }
    }
  }
  VisualEffects* fx = Effects();
  const Color c = _body->color();
  const float r = DrawnRadius(*_body);
  if (hole) {
    // Set before the check for effects, because CurrentPose needs it for the fall even when no
    // particles can be drawn. It holds until HandleCreated clears it.
    _swallowed = true;
    _holeAt = hole->position();
    PlaySound("gulp", 0.8f);
    if (!fx) return;
    VisualEffects::RingSpec ripple;
    ripple.at = _holeAt;
    ripple.color = Color{0, 0, 0, 0.45f};
    ripple.r0 = hole->radius();
    ripple.r1 = hole->radius() * 2.8f;
    ripple.life = 0.55f;
    ripple.layer = eng::DrawLayer::Bodies - 3;
    fx->AddRing(ripple);
    VisualEffects::Burst sucked;
    sucked.at = _holeAt;
    sucked.count = 10;
    sucked.color = c;
    sucked.inwardFrom = Distance(_holeAt, at) + r * 2.0f;
    sucked.life = 0.5f;
    sucked.size = r * 0.6f;
    sucked.layer = eng::DrawLayer::Bodies - 1;
    fx->Emit(sucked);
    return;
  }
  // Lost some other way (past the edge of the universe): a puff where it went.
  if (!fx) return;
  VisualEffects::RingSpec ring;
  ring.at = at;
  ring.color = WithAlpha(c, 0.8f);
  ring.r0 = r;
  ring.r1 = r * 4.0f;
  ring.life = 0.6f;
  fx->AddRing(ring);
  VisualEffects::Burst poof;
  poof.at = at;
  poof.count = 10;
  poof.color = c;
  poof.speed = 1.6f;
  poof.life = 0.6f;
  poof.size = r * 0.7f;
  fx->Emit(poof);
}

void BodyLook::LateUpdate() {
  if (!_body || _body->type() != Body::Type::BlackHole) return;
  BodyOrbitTracking* tracking = _body->orbitTracking;
  if (!tracking || !tracking->visible()) return;
  const float now = time().unscaledTime;
  const int done = static_cast<int>(tracking->orbitingBodies().size());
  const int goal = _body->goal;
  // A goal of zero is never met, while more planets than wanted still count as met.
  const bool met = goal > 0 && tracking->numOrbitsToGoal() <= 0;
  // The scene is searched only on frames that have something to play; on the others this stays
  // null.
  VisualEffects* fx = (done > _shownOrbits || (met && !_satisfied)) ? Effects() : nullptr;
  const Vec2 at = _body->position();
  const float ringR = _body->radius() + 0.3f;
  if (done > _shownOrbits) {
    // A turn closed: the arc it filled stays, the next one starts empty.
    _pulseAt = now;
    _shownProgress = 0.0f;
    // The turn that meets the goal leaves the stage to the larger flash below, and later turns of
    // a satisfied hole only pulse the ring.
    if (fx && !met) {
      VisualEffects::RingSpec ring;
      ring.at = at;
      ring.color = WithAlpha(kAccent, 0.8f);
      ring.r0 = ringR;
      ring.r1 = ringR * 1.9f;
      ring.life = 0.5f;
      fx->AddRing(ring);
      VisualEffects::Burst sparks;
      sparks.at = at;
      sparks.count = 8;
      sparks.color = kAccent;
      sparks.speed = 2.0f;
      sparks.size = 0.1f;
      fx->Emit(sparks);
      PlaySound("chime", 0.45f);
    }
  }
  // Stored when the count falls as well, so a planet that is lost and then replaced gets its
  // sparks again.
  _shownOrbits = done;
  _shownProgress = std::clamp(tracking->orbitalProgress(), 0.0f, 1.0f);
  if (met && !_satisfied) {
    ++_satisfiedFlashes;
    PlaySound("chime", 0.9f);
    if (fx) {
      VisualEffects::RingSpec flash;
      flash.at = at;
      flash.color = Color{1, 1, 1, 0.95f};
      flash.filled = true;
      flash.r0 = _body->radius() * 1.2f;
      flash.r1 = _body->radius() * 3.5f;
      flash.life = 0.45f;
      flash.layer = eng::DrawLayer::Bodies + 3;
      fx->AddRing(flash);
      VisualEffects::RingSpec ring;
      ring.at = at;
      ring.color = kDone;
      ring.r0 = ringR;
      ring.r1 = ringR * 3.0f;
      ring.life = 0.8f;
      fx->AddRing(ring);
      VisualEffects::Burst sparks;
      sparks.at = at;
      sparks.count = 22;
      sparks.color = kDone;
      sparks.altColor = kAccent;
      sparks.speed = 3.2f;
      sparks.life = 0.9f;
      sparks.size = 0.13f;
      fx->Emit(sparks);
    }
  }
  // Follows the goal both ways: a hole that loses a planet drops its checkmark and flashes again
  // when the goal is met anew.
  _satisfied = met;
  // The count on the hole grows with the hole on screen (a tablet shows holes three times larger).
  if (tracking->label) {
    const eng::Camera2D& camera = eng::GameLoop::CameraOf(scene());
    const float dpi = std::max(0.5f, eng::Screen::Of(scene()).dpiScale);
    // A radius of 0.3 at 100 pixels per unit and a dpi scale of 2 gives 0.3 * 100 * 0.95 / 2 =
    // 14.25.
    tracking->label->sizePx = std::clamp(_body->radius() * camera.pixelsPerUnit() * 0.95f / dpi, 13.0f, 40.0f);
  }
}

// One motion shapes the body at a time: the fall into a hole comes first, then the squash of a
// launch, then the stretch of a pull.
BodyLook::Pose BodyLook::CurrentPose() const {
  Pose pose;
  if (!_body) return pose;
  const float now = time().unscaledTime;
  pose.at = gameObject().position().xy();
  // Example: a physical radius of 0.12 is drawn at 0.184, so an object scale of 0.06, halfway
  // through appearing, gives 0.092.
  const float physical = _body->radius();
  const float scale = std::fabs(gameObject().lossyScale().x);
  // The object's scale is the physical radius at rest and runs from and to 0 when it appears and
  // vanishes; the drawn radius follows it.
  pose.radius = physical > 0.0f ? DrawnRadius(*_body) * scale / physical : 0.0f;
  if (_swallowed) {
    const float t = std::clamp((now - _vanishAt) / kFallSeconds, 0.0f, 1.0f);
    const Vec2 d = _holeAt - _vanishFrom;
    // Eases in and out: a quarter of the time covers about 0.16 of the way. The clamp on t keeps
    // the body at the hole's centre once the fall is over.
    pose.at = _vanishFrom + d * (t * t * (3.0f - 2.0f * t));
    pose.angle = std::atan2(d.y, d.x);
    // Longest halfway, at 2.3 times its length, and back to 1 at the end, while the width shrinks
    // steadily to 0.55.
    pose.stretch = {1.0f + 1.3f * std::sin(eng::kPi * t), 1.0f - 0.45f * t};
    return pose;
  }
  const float sinceLaunch = now - _launchAt;
  if (sinceLaunch >= 0.0f && sinceLaunch < kSquashSeconds) {
    // Squashed along its flight, then springing back.
    const float k = std::exp(-sinceLaunch * 9.0f) * std::cos(sinceLaunch * 24.0f);
    pose.angle = std::atan2(_launchDir.y, _launchDir.x);
    // Starts at 0.68 along and 1.22 across, then swings past its rest shape as the cosine changes
    // sign. By the cut-off at 0.4 s the decay is down to about 0.03, so the end does not show as a
    // jump.
    pose.stretch = {1.0f - 0.32f * k, 1.0f + 0.22f * k};
    return pose;
  }
  BodyPullUI* pull = _body->pullUI;
  if (pull && pull->state() == BodyPullUI::State::Active && _body->dynamic()) {
    // Stretched towards the finger, like the pouch of a slingshot.
    const Vec2 d = pull->currentPosition - pull->startPosition;
    // Within a pixel of the start the direction means nothing, so the body keeps its round shape.
    if (d.sqrMagnitude() > 1.0f) {
      const float units = d.magnitude() / eng::GameLoop::CameraOf(scene()).pixelsPerUnit();
      // Pull positions are in screen pixels with y downwards, so y is negated for the world angle.
      pose.angle = std::atan2(-d.y, d.x);
      // A pull of 2 units gives 1.32 along and 0.86 across; the limits are 1.45 and 0.8.
      pose.stretch = {1.0f + std::min(0.45f, 0.16f * units), 1.0f - std::min(0.2f, 0.07f * units)};
    }
  }
  return pose;
}

void BodyLook::DrawArc(eng::DrawList& list, Vec2 centre, float radius, float from, float to, float widthPx, Color color,
                       int layer) {
  const float span = std::fabs(to - from);
  if (span < 1e-4f || color.a <= 0.0f) return;
  // A full turn takes 97 points, the size of the buffer, with the last one closing on the first; a
  // quarter turn takes 25. The minimum of 2 keeps the division by n - 1 valid.
  const int n = std::clamp(static_cast<int>(std::ceil(span / kTwoPi * 96.0f)) + 1, 2, static_cast<int>(_arc.size()));
  for (int i = 0; i < n; ++i) {
    const float a = from + (to - from) * static_cast<float>(i) / static_cast<float>(n - 1);
    _arc[static_cast<size_t>(i)] = centre + Vec2{std::cos(a), std::sin(a)} * radius;
  }
  eng::LineStyle style;
  style.color = color;
  style.width = widthPx;
  style.type = eng::LineType::Continuous;
  style.joins = eng::Joins::Weld;
  style.roundCaps = true;
  style.space = eng::Space::World;
  style.layer = layer;
  list.AddLine(std::span<const Vec2>(_arc.data(), static_cast<size_t>(n)), style);
}

void BodyLook::DrawHoleRing(eng::DrawList& list, const Pose& pose) {
  BodyOrbitTracking* tracking = _body->orbitTracking;
  const int goal = std::min(_body->goal, 24);
  if (!tracking || !tracking->visible() || goal <= 0 || pose.radius <= 0.0f) return;
  const float ppu = eng::GameLoop::CameraOf(scene()).pixelsPerUnit();
  const float now = time().unscaledTime;
  // A hole is drawn at its physical radius, so this ratio is just its appear and vanish scale, and
  // the ring grows and shrinks with it.
  const float grow = pose.radius / std::max(_body->radius(), 1e-4f);
  // The gap is at least 16 pixels: at 40 pixels per unit that is 0.4 units instead of 0.3.
  const float ringR = pose.radius + std::max(0.3f, 16.0f / ppu) * grow;
  const float pulse = std::max(0.0f, 1.0f - (now - _pulseAt) / 0.4f);
  // In pixels, unlike the radii: a hole of 0.5 at 100 pixels per unit asks for 11 and gets 8, and
  // a fresh pulse widens that to 14.4.
  const float width = std::clamp(_body->radius() * ppu * 0.22f, 3.5f, 8.0f) * (1.0f + 0.8f * pulse);
  const int layer = eng::DrawLayer::Bodies + 2;
  if (_satisfied) {
    DrawArc(list, pose.at, ringR, 0.0f, kTwoPi, width, kDone, layer);
    list.AddSprite(SpriteId::Checkmark, pose.at, {pose.radius * 1.3f, pose.radius * 1.3f}, Color::White(), eng::DrawLayer::Labels);
  } else {
    // A pale band under the track keeps it clear of the spiral and the rings around the hole.
    DrawArc(list, pose.at, ringR, 0.0f, kTwoPi, width + 4.0f, Color{1, 1, 1, 0.75f}, layer);
    DrawArc(list, pose.at, ringR, 0.0f, kTwoPi, width, Color{0, 0, 0, 0.1f}, layer);
    // The arc the nearest planet has swept round the hole, where it swept it: the ring fills
    // behind the planet as it goes round.
    BodyOrbitTracking::BodyAngles arc;
    if (_shownProgress > 0.0f && tracking->progressArc(arc)) {
      // The fill starts at the arc's left end and runs clockwise, hence the subtraction: a
      // progress of 0.25 covers a quarter turn from there.
      const float from = std::atan2(arc.left.y, arc.left.x);
      DrawArc(list, pose.at, ringR, from, from - _shownProgress * kTwoPi, width, WithAlpha(kAccent, 0.95f), layer);
    }
  }
  // One pip per planet the hole wants, filled as they orbit.
  if (goal < 2) return;
  const float pipR = std::max(0.045f, 3.5f / ppu) * grow;
  // The line width is in pixels and must be turned into world units before it is added to the
  // ring's radius.
  const float at = ringR + width / ppu * 0.5f + pipR * 2.2f;
  const int done = std::min(_shownOrbits, goal);
  const float step = std::min(kTwoPi / static_cast<float>(goal), 0.42f);
  // Centres the row of pips on the top of the ring: three of them sit at 0.42 rad left of the top,
  // at the top and 0.42 right of it. From 15 pips on, the step narrows and they spread round the
  // whole ring.
  const float first = eng::kPi * 0.5f + step * 0.5f * static_cast<float>(goal - 1);
  for (int i = 0; i < goal; ++i) {
    const float a = first - step * static_cast<float>(i);
    const Vec2 p = pose.at + Vec2{std::cos(a), std::sin(a)} * at;
    const Color c = _satisfied ? kDone : i < done ? kAccent : Color{0, 0, 0, 0.22f};
    list.AddSprite(SpriteId::SolidCircle, p, {2.0f * pipR, 2.0f * pipR}, c, layer);
  }
}

// `around` adds what lies under the body: shadow, glow, rays, arms and running rings. DrawInFront
// leaves these out.
void BodyLook::DrawBody(eng::DrawList& list, const Pose& p, int layer, bool around) {
  const float R = p.radius;
  if (R <= 1e-4f || !_body) return;
  const float now = time().unscaledTime;
  const Color c = _body->color();
  const Kind kind = KindOf(*_body);
  const Vec2 size{2.0f * R * p.stretch.x, 2.0f * R * p.stretch.y};
  const bool stretched = p.stretch.x != 1.0f || p.stretch.y != 1.0f;
  // An unstretched body ignores the pose's angle, so its highlight stays on the lit side.
  const float angle = stretched ? p.angle : 0.0f;
  // Light comes from the top left: shadows fall to the bottom right.
  const Vec2 shadowAt = p.at + Vec2{0.16f * R, -0.24f * R};
  switch (kind) {
    case Kind::BlackHole: {
      if (around) {
        list.AddSprite(SpriteId::Swirl, p.at, {5.6f * R, 5.6f * R}, Color{0, 0, 0, 0.13f}, layer - 3, eng::Space::World,
                       kTwoPi * _phase + 0.7f * now);
        for (int k = 0; k < 2; ++k) {
          const float u = Fract(0.4f * now + 0.5f * static_cast<float>(k) + _phase);
          // Shrinks from 3.15 R to 1.15 R, fast at first, with the two rings half a cycle apart.
          // The sine in the alpha is zero at both ends, which hides the jump back to the start.
          const float rr = R * (1.15f + 2.0f * (1.0f - u) * (1.0f - u));
          list.AddSprite(SpriteId::Ring, p.at, {2.0f * rr, 2.0f * rr}, Color{0, 0, 0, 0.16f * std::sin(eng::kPi * u)},
                         layer - 3);
        }
      }
      list.AddSprite(SpriteId::BlackHole, p.at, {2.0f * R, 2.0f * R}, c, layer);
      return;
    }
    case Kind::Zone:
      list.AddSprite(SpriteId::GateRing, p.at, {2.0f * R, 2.0f * R}, c, layer, eng::Space::World,
                     kTwoPi * _phase + 0.15f * now);
      return;
    case Kind::Rock:
      if (around) list.AddSprite(SpriteId::SoftShadow, shadowAt, size * 1.05f, Color{0, 0, 0, 0.22f}, layer - 4);
      list.AddSprite(SpriteId::Rock, p.at, size * 1.06f, c, layer, eng::Space::World, angle + kTwoPi * _phase);
      return;
    case Kind::Planet:
    case Kind::Moon:
    case Kind::Star:
    case Kind::Pusher:
      break;
  }
  if (around) {
    list.AddSprite(SpriteId::SoftShadow, shadowAt, size * 1.05f, Color{0, 0, 0, 0.2f}, layer - 4);
    const float glow = kind == Kind::Star ? 0.5f : 0.3f;
    list.AddSprite(SpriteId::Glow, p.at, size * (kind == Kind::Star ? 2.8f : 2.2f), WithAlpha(c, glow), layer - 3);
    if (kind == Kind::Star) {
      list.AddSprite(SpriteId::StarRays, p.at, {6.4f * R, 6.4f * R}, WithAlpha(c, 0.9f), layer - 2, eng::Space::World,
                     kTwoPi * _phase + 0.25f * now);
    } else if (kind == Kind::Pusher) {
      for (int k = 0; k < 2; ++k) {
        const float u = Fract(0.6f * now + 0.5f * static_cast<float>(k) + _phase);
        // The marks grow from 3 R to 4.2 R across and fade at both ends, so their restart does not
        // show.
        const float s = 2.0f * R * (1.5f + 0.6f * u);
        list.AddSprite(SpriteId::PushMarks, p.at, {s, s}, WithAlpha(c, 0.85f * std::sin(eng::kPi * u)), layer - 2);
      }
    }
  }
  list.AddSprite(SpriteId::Sphere, p.at, size, c, layer, eng::Space::World, angle);
  // The details go one layer up, over every body's sphere, as the shadows and glows go under them:
  // a crowd of planets is then one batch of spheres and one of highlights instead of two draws a
  // planet, which a browser drawing in software takes tens of milliseconds for.
  const int detail = layer + 1;
  // The details take the body's alpha as a factor, so they fade together with the sphere.
  if (kind == Kind::Moon) list.AddSprite(SpriteId::Craters, p.at, size, Color{0, 0, 0, 0.16f * c.a}, detail, eng::Space::World, angle);
  list.AddSprite(SpriteId::Highlight, p.at, size, Color{1, 1, 1, 0.5f * c.a}, detail, eng::Space::World, angle);
}

void BodyLook::Draw(eng::DrawList& list) {
  if (!_body) return;
  const Pose pose = CurrentPose();
  BodyPullUI* pull = _body->pullUI;
  if (pull && pull->state() == BodyPullUI::State::Active && _body->dynamic() && pose.radius > 0.0f) {
    // The slingshot's pouch: two bands from the planet's sides to the finger.
    const eng::Camera2D& camera = eng::GameLoop::CameraOf(scene());
    const Vec2 finger = camera.ScreenToWorld(pull->currentPosition);
    const Vec2 d = finger - pose.at;
    // With the finger closer than this the bands would be too short to read as a pull.
    if (d.magnitude() > pose.radius * 1.5f) {
      // Perpendicular to the pull and just inside the body's edge. It uses the stretch across, so
      // the bands move closer together as the body thins.
      const Vec2 n = Vec2{-d.y, d.x}.normalized() * (pose.radius * pose.stretch.y * 0.92f);
      eng::LineStyle band;
      band.color = WithAlpha(_body->color(), 0.45f);
      band.width = 2.0f;
      band.space = eng::Space::World;
      band.layer = eng::DrawLayer::Bodies - 1;
      band.roundCaps = true;
      for (const Vec2 side : {n, -n}) {
        const Vec2 points[2] = {pose.at + side, finger};
        list.AddLine(points, band);
      }
    }
  }
  DrawBody(list, pose, eng::DrawLayer::Bodies, true);
  if (_body->type() == Body::Type::BlackHole) DrawHoleRing(list, pose);
}

void BodyLook::DrawInFront(eng::DrawList& list, int layer) {
  if (!_body) return;
  DrawBody(list, CurrentPose(), layer, false);
}
