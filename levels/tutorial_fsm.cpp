#include "levels/tutorial_fsm.h"

#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/game_loop.h"
#include "engine/input.h"
#include "engine/screen.h"
#include "engine/sprite.h"
#include "levels/level.h"
#include "levels/levels.h"
#include "levels/navigation_fsm.h"
#include "services/texts.h"
#include "simulation/body.h"
#include "simulation/universe.h"
#include "ui/ui_root.h"

namespace {
const std::string kFirstOrbitedKey = "tutorial_first_orbited";
}  // namespace

void TutorialFSM::BindStates() {
  RegisterState(
      State::Dormant, {},
      [this] {
        if (InFirstLevel()) setState(State::FirstLevel);
      },
      {});
  RegisterState(
      State::FirstLevel,
      [this] {
        if (firstLevelFSM) firstLevelFSM->setState(FirstLevelTutorialState::FirstLaunch);
      },
      [this] {
        if (!InFirstLevel()) setState(State::Dormant);
      },
      [this] {
        if (firstLevelFSM) firstLevelFSM->setState(FirstLevelTutorialState::Dormant);
      });
}

void TutorialFSM::Start() { setState(State::Dormant); }

bool TutorialFSM::InFirstLevel() const {
  return navigationFSM && level && navigationFSM->state() == NavigationState::Level && level->idx == 0 &&
         level->levels != nullptr && level->levels->shouldShowTutorial();
}

void FirstLevelTutorialFSM::BindStates() {
  RegisterState<FirstLevelTutorialFSM>(State::FirstLaunch, &FirstLevelTutorialFSM::FirstLaunch_Enter,
                                       &FirstLevelTutorialFSM::FirstLaunch_Update,
                                       &FirstLevelTutorialFSM::FirstLaunch_Exit);
  RegisterState<FirstLevelTutorialFSM>(State::FirstLaunched, nullptr, &FirstLevelTutorialFSM::FirstLaunched_Update);
  RegisterState<FirstLevelTutorialFSM>(State::FirstOrbited, &FirstLevelTutorialFSM::FirstOrbited_Enter,
                                       &FirstLevelTutorialFSM::CheckForLostPlanets);
}

void FirstLevelTutorialFSM::Start() {
  if (firstLaunchTutorial) firstLaunchTutorial->SetActive(false);
  if (firstLaunchFromText) _fromAlpha = firstLaunchFromText->color.a;
  if (firstLaunchToText) _toAlpha = firstLaunchToText->color.a;
  setState(State::Dormant);
}

void FirstLevelTutorialFSM::FirstLaunch_Enter() {
  if (firstLaunchFromText) {
    firstLaunchFromText->text = GameText("tutorial_first_launch_from");
    firstLaunchFromText->color.a = _fromAlpha;
  }
  if (firstLaunchToText) {
    firstLaunchToText->text = GameText("tutorial_first_launch_to");
    firstLaunchToText->color.a = _toAlpha;
  }
  _opacity = 1.0f;
  _showStart = time().unscaledTime;
  if (firstLaunchTutorial) firstLaunchTutorial->SetActive(true);
  // The praise for the first orbit, laid out now rather than on the frame of the orbit.
  GameTextInto(kFirstOrbitedKey, _orbitedText);
  if (ui::UIRoot* root = ui::UIRoot::Of(scene())) root->PrepareToast(_orbitedText);
  DragLine line;
  line.style.width = 12.0f;
  line.style.type = eng::LineType::Discrete;
  line.style.joins = eng::Joins::None;
  line.style.texture = dragLineTexture;
  line.style.textureScale = 1.0f;
  line.style.space = eng::Space::World;
  line.style.layer = eng::DrawLayer::Labels;
  line.style.roundCaps = true;
  if (firstLaunchFromText) {
    // Eight bits per channel, as the line library keeps colours.
    eng::Color c = firstLaunchFromText->color;
    auto q = [](float v) { return static_cast<float>(static_cast<int>(v * 255.0f + 0.5f)) / 255.0f; };
    line.style.color = {q(c.r), q(c.g), q(c.b), q(c.a)};
  }
  if (firstLaunchFromTransform) {
    auto p = firstLaunchFromTransform->position();
    line.from = {p.x, p.y};
  }
  if (firstLaunchToTransform) {
    auto p = firstLaunchToTransform->position();
    line.to = {p.x, p.y};
  }
  dragLine = line;
}

void FirstLevelTutorialFSM::FirstLaunch_Update() {
  if (universe && universe->numActiveDynamicNonInertBodies() > 0) {
    setState(State::FirstLaunched);
    return;
  }
  if (dragLine) dragLine->style.textureOffset = -5.0f * time().time;
}

void FirstLevelTutorialFSM::FirstLaunch_Exit() {
  if (firstLaunchTutorial) firstLaunchTutorial->SetActive(false);
  dragLine.reset();
}

void FirstLevelTutorialFSM::LateUpdate() {
  if (!dragLine) return;
  // A finger on the universe is the player trying: the hint steps out of its way at once, and
  // comes back gently if the finger lifts without launching.
  const eng::Input& input = eng::GameLoop::InputOf(scene());
  bool fingerDown = false;
  for (int i = 0; i < input.pointerCount(); ++i) {
    const eng::Pointer p = input.GetPointer(i);
    if (p.phase != eng::TouchPhase::Ended && p.phase != eng::TouchPhase::Canceled && !input.IsPointerOverUI(p.id))
      fingerDown = true;
  }
  const float dt = time().unscaledDeltaTime;
  if (fingerDown) _opacity = std::max(0.0f, _opacity - dt * 10.0f);
  else if (_opacity < 1.0f) {
    // The little show starts over when the hint returns.
    if (_opacity <= 0.0f) _showStart = time().unscaledTime;
    _opacity = std::min(1.0f, _opacity + dt * 2.5f);
  }
  if (firstLaunchFromText) firstLaunchFromText->color.a = _fromAlpha * _opacity;
  if (firstLaunchToText) firstLaunchToText->color.a = _toAlpha * _opacity;
}

void FirstLevelTutorialFSM::Draw(eng::DrawList& list) {
  if (!dragLine || _opacity <= 0.0f) return;
  const eng::Vec2 points[2] = {dragLine->from, dragLine->to};
  eng::LineStyle style = dragLine->style;
  style.color.a *= 0.55f * _opacity;
  list.AddLine(points, style);
  DrawShow(list);
}

// A finger shows the gesture over and over: it touches down where the planet would appear (a
// ripple marks the touch point), pulls back along the line while the planet stretches after it,
// and lets go; the planet flies off the other way.
void FirstLevelTutorialFSM::DrawShow(eng::DrawList& list) {
  const eng::Camera2D& camera = eng::GameLoop::CameraOf(scene());
  const float dp = std::max(0.75f, eng::Screen::Of(scene()).dpiScale);
  const eng::Vec2 from = camera.WorldToScreen(dragLine->from);
  const eng::Vec2 to = camera.WorldToScreen(dragLine->to);
  const float ppu = camera.pixelsPerUnit();
  constexpr float kCycle = 2.8f;
  const float t = std::fmod(time().unscaledTime - _showStart, kCycle);
  auto smooth = [](float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
  };
  const int layer = eng::DrawLayer::Labels + 1;
  const float a = _opacity;
  // An arrowhead at the end of the line: the way to pull.
  const eng::Vec2 d = to - from;
  const float len = d.magnitude();
  const eng::Vec2 dir = len > 1.0f ? d / len : eng::Vec2{-1, 0};
  const float angle = std::atan2(-dir.y, dir.x);
  eng::Color accent = dragLine->style.color;
  list.AddSprite(eng::SpriteId::Arrow, to + dir * (6.0f * dp), {18.0f * dp, 18.0f * dp}, accent.withAlpha(0.8f * a), layer,
                 eng::Space::Screen, angle);

  // 0 .. 0.4: the finger comes in and presses; 0.4 .. 1.5: it pulls; 1.5 .. 1.9: it lets go.
  const float press = smooth(t / 0.4f);
  const float pull = smooth((t - 0.4f) / 1.1f);
  const float release = smooth((t - 1.5f) / 0.4f);
  const float planetR = 0.18f * ppu;
  eng::Vec2 finger = from + eng::Vec2{18.0f, 26.0f} * dp * (1.0f - press);
  if (t >= 0.4f) finger = from + d * pull;
  float fingerAlpha = a * press * (1.0f - release);
  if (t >= 0.4f && t < 1.9f) {
    // The touch point: a ripple, and the planet waiting there while it is pulled.
    const float ripple = std::clamp((t - 0.4f) / 0.6f, 0.0f, 1.0f);
    const float rr = planetR * (1.2f + 1.6f * ripple);
    list.AddSprite(eng::SpriteId::Ring, from, {2.0f * rr, 2.0f * rr}, accent.withAlpha(0.6f * (1.0f - ripple) * a), layer,
                   eng::Space::Screen);
    if (t < 1.5f) {
      const eng::Vec2 band[2] = {from, finger};
      eng::LineStyle s;
      s.color = planetColor.withAlpha(0.55f * a);
      s.width = 3.0f * dp;
      s.space = eng::Space::Screen;
      s.layer = layer;
      s.roundCaps = true;
      list.AddLine(band, s);
      const float stretch = 1.0f + 0.3f * pull;
      list.AddSprite(eng::SpriteId::Sphere, from, {2.0f * planetR * stretch, 2.0f * planetR / std::sqrt(stretch)},
                     planetColor.withAlpha(0.85f * a), layer, eng::Space::Screen, angle);
    }
  }
  if (t >= 1.5f && t < 2.4f) {
    // Let go: the planet flies off the other way, fading.
    const float fly = smooth((t - 1.5f) / 0.9f);
    const eng::Vec2 at = from - d * (0.9f * fly);
    list.AddSprite(eng::SpriteId::Sphere, at, {2.0f * planetR, 2.0f * planetR}, planetColor.withAlpha(0.85f * (1.0f - fly) * a),
                   layer, eng::Space::Screen);
  }
  if (fingerAlpha > 0.0f) {
    // The icon's fingertip is near the top of its box: the box hangs below the point it touches.
    const float size = 46.0f * dp * (1.0f - 0.08f * press * (1.0f - release));
    list.AddIcon("touch_app", finger + eng::Vec2{size * 0.08f, size * 0.36f}, size,
                 eng::Color::Hex("#37474F").withAlpha(0.9f * fingerAlpha), layer + 1);
  }
}

void FirstLevelTutorialFSM::FirstLaunched_Update() {
  if (universe && universe->numOrbitingBodies() > 0) {
    setState(State::FirstOrbited);
    return;
  }
  CheckForLostPlanets();
}

void FirstLevelTutorialFSM::FirstOrbited_Enter() {
  ++_toasts;
  ui::UIRoot* root = ui::UIRoot::Of(scene());
  if (!root) return;
  // Read again: the language may have changed since; the buffer keeps its room either way.
  GameTextInto(kFirstOrbitedKey, _orbitedText);
  auto toast = root->ShowToast(_orbitedText, 3.0f);
  // The toast praises the orbit: it keeps off it, and off the hole's rings inside it.
  if (toast && universe)
    toast->keepClear = eng::WhileAlive(*this, [this](std::vector<eng::Rect>& out) { KeepOrbitsClear(out); });
}

void FirstLevelTutorialFSM::KeepOrbitsClear(std::vector<eng::Rect>& out) const {
  const eng::Camera2D& camera = eng::GameLoop::CameraOf(scene());
  const float ppu = camera.pixelsPerUnit();
  for (const Body* hole : universe->bodies()) {
    if (hole->type() != Body::Type::BlackHole || !hole->active() || hole->vanishing()) continue;
    float reach = hole->radius() + 0.7f;
    for (const Body* b : universe->bodies())
      if (b->type() == Body::Type::Planet && b->active() && !b->vanishing() && b->inOrbit)
        reach = std::max(reach, (b->position() - hole->position()).magnitude() + b->radius() + 0.15f);
    const eng::Vec2 c = camera.WorldToScreen(hole->position());
    const float r = reach * ppu;
    out.push_back({c.x - r, c.y - r, 2.0f * r, 2.0f * r});
  }
}

void FirstLevelTutorialFSM::CheckForLostPlanets() {
  if (universe && universe->numActiveDynamicNonInertBodies() == 0) setState(State::FirstLaunch);
}
