#include "visuals/offscreen_markers.h"

#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/game_loop.h"
#include "engine/screen.h"
#include "simulation/body.h"
#include "simulation/universe.h"
#include "ui/ui_root.h"

using eng::Vec2;

namespace {
// A marker for the universe's own bodies would be noise: only what the player launches counts.
bool Marked(const Body& b) { return b.type() == Body::Type::Planet && b.active() && b.dynamic() && !b.vanishing(); }
}  // namespace

void OffscreenMarkers::Awake() {
  _markers.reserve(kMaxMarkers);
  _previous.reserve(kMaxMarkers);
  _clear.reserve(16);
}

int OffscreenMarkers::lostShown() const {
  const float now = time().unscaledTime;
  return static_cast<int>(std::count_if(_lost.begin(), _lost.end(), [now](const Lost& l) { return now - l.since < kLostSeconds; }));
}

float OffscreenMarkers::PixelsPerDp() const {
  // The badges sit among the level's buttons at the window's edge and are sized as they are: by the
  // UI's own scale, which grows with the window (a tablet's badges were a phone's size beside
  // buttons a quarter larger).
  if (const ui::UIRoot* root = ui::UIRoot::Of(scene())) return root->scaleFactor();
  return std::max(0.75f, eng::Screen::Of(scene()).dpiScale);
}

void OffscreenMarkers::LateUpdate() {
  std::swap(_markers, _previous);
  _markers.clear();
  if (!universe) return;
  const eng::Camera2D& camera = eng::GameLoop::CameraOf(scene());
  const eng::Screen& screen = eng::Screen::Of(scene());
  const float w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);
  const float inset = kInsetDp * PixelsPerDp();
  const Vec2 lo = camera.visibleWorldMin(), hi = camera.visibleWorldMax();
  const Vec2 centre{w * 0.5f, h * 0.5f};
  for (Body* b : universe->bodies()) {
    if (!Marked(*b)) continue;
    const Vec2 p = b->position();
    // Still partly in view: no badge. The drawn size is at most a few tenths of a unit.
    const float r = std::max(b->radius(), 0.2f);
    if (p.x > lo.x - r && p.x < hi.x + r && p.y > lo.y - r && p.y < hi.y + r) continue;
    const Vec2 d = camera.WorldToScreen(p) - centre;
    const float sx = std::fabs(d.x) > 1e-3f ? (w * 0.5f - inset) / std::fabs(d.x) : 1e9f;
    const float sy = std::fabs(d.y) > 1e-3f ? (h * 0.5f - inset) / std::fabs(d.y) : 1e9f;
    Marker m;
    m.body = eng::Ref<Body>(b);
    m.at = centre + d * std::min(sx, sy);
    m.angle = std::atan2(-d.y, d.x);
    m.color = b->color();
    const float dx = std::max({lo.x - p.x, p.x - hi.x, 0.0f});
    const float dy = std::max({lo.y - p.y, p.y - hi.y, 0.0f});
    m.distance = std::sqrt(dx * dx + dy * dy);
    if (static_cast<int>(_markers.size()) < kMaxMarkers) {
      _markers.push_back(m);
      continue;
    }
    // Full: the farthest one makes room for a nearer one.
    auto farthest = std::max_element(_markers.begin(), _markers.end(),
                                     [](const Marker& a, const Marker& b) { return a.distance < b.distance; });
    if (m.distance < farthest->distance) *farthest = m;
  }
  if (!_markers.empty() && keepClear) {
    _clear.clear();
    keepClear(_clear);
    const float reach = kBadgeDp * PixelsPerDp() * 1.05f + 4.0f;
    for (Marker& m : _markers) {
      enum class Edge { Top, Bottom, Left, Right };
      const Edge edge = m.at.y <= inset + 0.5f       ? Edge::Top
                        : m.at.y >= h - inset - 0.5f ? Edge::Bottom
                        : m.at.x <= inset + 0.5f     ? Edge::Left
                                                     : Edge::Right;
      // A badge moved past one control may land on the next: a few rounds settle it.
      for (int round = 0; round < 4; ++round) {
        bool moved = false;
        for (const eng::Rect& r : _clear) {
          if (m.at.x + reach <= r.x || m.at.x - reach >= r.right() || m.at.y + reach <= r.y || m.at.y - reach >= r.bottom())
            continue;
          // In from the edge the badge sits on, just past the control.
          switch (edge) {
            case Edge::Top: m.at.y = r.bottom() + reach; break;
            case Edge::Bottom: m.at.y = r.y - reach; break;
            case Edge::Left: m.at.x = r.right() + reach; break;
            case Edge::Right: m.at.x = r.x - reach; break;
          }
          moved = true;
        }
        if (!moved) break;
      }
      const Vec2 d = camera.WorldToScreen(m.body->position()) - m.at;
      m.angle = std::atan2(-d.y, d.x);
    }
  }
  // A planet marked last frame that is vanishing now was lost out of sight.
  const float now = time().unscaledTime;
  for (const Marker& m : _previous) {
    Body* b = m.body.get();
    if (!b || !b->vanishing()) continue;
    Lost& l = _lost[static_cast<size_t>(_nextLost)];
    _nextLost = (_nextLost + 1) % static_cast<int>(_lost.size());
    l.at = m.at;
    l.angle = m.angle;
    l.color = m.color;
    l.since = now;
  }
}

void OffscreenMarkers::Draw(eng::DrawList& list) {
  const float dp = PixelsPerDp();
  const float now = time().unscaledTime;
  const int layer = eng::DrawLayer::Labels + 20;
  for (const Marker& m : _markers) {
    // Nearer planets get fuller badges, and the badge breathes so it catches the eye.
    const float near = std::clamp(1.15f - m.distance / 12.0f, 0.65f, 1.0f);
    const float r = kBadgeDp * dp * near * (1.0f + 0.05f * std::sin(now * 6.0f));
    const Vec2 dir{std::cos(m.angle), -std::sin(m.angle)};
    list.AddCircle(m.at, r, eng::Color::White().withAlpha(0.96f), layer, 3.0f * dp);
    list.AddCircle(m.at - dir * (r * 0.22f), r * 0.36f, m.color.withAlpha(1.0f), layer);
    list.AddSprite(eng::SpriteId::Arrow, m.at + dir * (r * 0.5f), {r * 0.62f, r * 0.62f}, m.color.withAlpha(1.0f), layer,
                   eng::Space::Screen, m.angle);
  }
  for (const Lost& l : _lost) {
    const float u = (now - l.since) / kLostSeconds;
    if (u < 0.0f || u >= 1.0f) continue;
    const float fade = 1.0f - u * u;
    const float r = 18.0f * dp * (1.0f + 0.25f * u);
    list.AddCircle(l.at, r, eng::Color::White().withAlpha(0.95f * fade), layer, 2.0f * dp * fade);
    list.AddCircle(l.at, r, eng::Color::Hex("#E53935").withAlpha(0.8f * fade), layer, 0.0f, 2.0f * dp);
    list.AddIcon("close", l.at, r * 1.1f, eng::Color::Hex("#E53935").withAlpha(fade), layer);
  }
}
