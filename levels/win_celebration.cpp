/*
 * Turns changes of the navigation state into sound and particles. LateUpdate compares the state
 * with the one it saw last, and only a change sets off Celebrate or Rain, so an effect fires once
 * however long the state lasts. Start fills the colour table that both effects index. Both count
 * themselves before they look at `effects`, so the counters move even when there is nothing to
 * draw with.
 */
#include "levels/win_celebration.h"

#include <algorithm>
#include <array>

#include "engine/camera.h"
#include "engine/game_loop.h"
#include "levels/navigation_fsm.h"
#include "services/resource_manager.h"
#include "simulation/body.h"
#include "simulation/universe.h"
#include "visuals/visual_effects.h"

using eng::Vec2;

void WinCelebration::Start() {
  _colors.fill(eng::Color::Hex("#0288D1"));
  if (ResourceManager* rm = ResourceManager::find()) {
    const std::vector<eng::Color> palette = rm->colors();
    // Steps of five spread the picks over the palette: 12 colours give 1, 6, 11, 4, 9, 2. The
    // modulo keeps a short palette in range by repeating it, and an empty one leaves the default
    // filled in above.
    for (size_t i = 0; i < _colors.size() && !palette.empty(); ++i) _colors[i] = palette[(i * 5 + 1) % palette.size()];
  }
}

void WinCelebration::LateUpdate() {
  if (!navigation) return;
  const NavigationState now = navigation->state();
  if (now != _last) {
    if (now == NavigationState::LevelComplete) Celebrate();
    // Needs the state before this one, so `_last` may be overwritten only after both tests.
    // Reaching LevelEnd from any other state brings no rain.
    if (now == NavigationState::LevelEnd && _last == NavigationState::LevelComplete) Rain();
    _last = now;
  }
}

void WinCelebration::Celebrate() {
  ++_celebrations;
  if (eng::Platform* p = eng::GameLoop::PlatformOf(scene())) p->audio().PlaySound("success", 0.9f, 0.0f);
  if (!effects) return;
  const auto& colors = _colors;
  if (universe) {
    int k = 0;
    for (const Body* b : universe->bodies()) {
      if (b->type() != Body::Type::BlackHole || !b->active()) continue;
      VisualEffects::Burst burst;
      burst.at = b->position();
      burst.count = 26;
      burst.color = colors[static_cast<size_t>(k) % colors.size()];
      // Three slots on in a table of six, so a burst's two colours come from different slots: hole
      // 4 takes slots 4 and 1.
      burst.altColor = colors[static_cast<size_t>(k + 3) % colors.size()];
      burst.speed = 4.5f;
      burst.life = 1.4f;
      burst.size = 0.16f;
      burst.gravity = 3.0f;
      burst.drag = 1.8f;
      burst.sprite = eng::SpriteId::Square;
      effects->Emit(burst);
      VisualEffects::RingSpec wave;
      wave.at = b->position();
      wave.color = eng::Color::Hex("#43A047").withAlpha(0.5f);
      wave.r0 = b->radius();
      wave.r1 = b->radius() + 4.0f;
      wave.life = 1.0f;
      effects->AddRing(wave);
      ++k;
    }
  }
  // Two poppers from the bottom corners, aimed up and inwards.
  const eng::Camera2D& camera = eng::GameLoop::CameraOf(scene());
  const Vec2 lo = camera.visibleWorldMin(), hi = camera.visibleWorldMax();
  const float height = hi.y - lo.y;
  for (int side = 0; side < 2; ++side) {
    VisualEffects::Burst popper;
    popper.at = {side == 0 ? lo.x : hi.x, lo.y};
    popper.count = 40;
    popper.color = colors[static_cast<size_t>(side)];
    popper.altColor = colors[static_cast<size_t>(side + 2)];
    // Radians: 1.15 is about 66 degrees, up and to the right. Subtracting it from pi mirrors it
    // for the right corner.
    popper.direction = side == 0 ? 1.15f : eng::kPi - 1.15f;
    popper.spread = 0.7f;
    // Speed and gravity both scale with the view's height, so the arc fills the same share of the
    // screen at any zoom: a view 10 units high gives 15 and 9.
    popper.speed = height * 1.5f;
    popper.life = 1.8f;
    popper.size = 0.17f;
    popper.gravity = height * 0.9f;
    popper.drag = 1.6f;
    popper.sprite = eng::SpriteId::Square;
    effects->Emit(popper);
  }
}

void WinCelebration::Rain() {
  ++_rains;
  if (!effects) return;
  const auto& colors = _colors;
  const eng::Camera2D& camera = eng::GameLoop::CameraOf(scene());
  const Vec2 lo = camera.visibleWorldMin(), hi = camera.visibleWorldMax();
  constexpr int kStrips = 12;
  for (int i = 0; i < kStrips; ++i) {
    VisualEffects::Burst drop;
    // The middle of strip i, a little above the top edge so that the confetti enters from outside
    // the view. In a view 12 units wide the strips start at 0.5, 1.5 and so on to 11.5.
    drop.at = {lo.x + (hi.x - lo.x) * (static_cast<float>(i) + 0.5f) / kStrips, hi.y + 0.3f};
    drop.count = 6;
    drop.color = colors[static_cast<size_t>(i) % colors.size()];
    drop.altColor = colors[static_cast<size_t>(i + 2) % colors.size()];
    drop.direction = -eng::kPi * 0.5f;
    drop.spread = 0.9f;
    drop.speed = 2.0f;
    drop.life = 2.2f;
    drop.size = 0.15f;
    drop.gravity = (hi.y - lo.y) * 0.35f;
    drop.drag = 0.8f;
    drop.sprite = eng::SpriteId::Square;
    effects->Emit(drop);
  }
}
