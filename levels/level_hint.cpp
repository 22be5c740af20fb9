#include "levels/level_hint.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/game_loop.h"
#include "engine/screen.h"
#include "engine/text.h"
#include "input/body_pull_ui.h"
#include "levels/level.h"
#include "levels/navigation_fsm.h"
#include "services/resource_manager.h"
#include "services/texts.h"
#include "simulation/body.h"
#include "simulation/body_factory.h"
#include "simulation/universe.h"
#include "ui/theme.h"
#include "ui/ui_root.h"

using eng::Vec2;

namespace {

// One round of the ghost's gesture, in seconds: the finger comes down, pulls, waits, lets go, rests.
constexpr float kPress = 0.35f;
constexpr float kPull = 1.0f;
constexpr float kWait = 0.4f;
constexpr float kLetGo = 0.35f;
constexpr float kRest = 0.6f;
constexpr float kRound = kPress + kPull + kWait + kLetGo + kRest;
constexpr float kCaptionSize = 14.0f;
constexpr float kFrame = 1.0f / 60.0f;
// A lift timed exactly on a frame's tick (the stored solutions are written in hundredths, which puts
// every twentieth of a second on one) began its release a frame later in the solver's run than the
// ceiling of its time says; without this, levels 12, 29 and 30 are lost to a ghost one frame early.
// Any other hundredth misses a tick by at least a fifth of a frame, so only the times on a tick move.
constexpr double kLiftOnATickFrames = 0.006;
// A release's length over the frame is a float quotient: a length within a thousandth of a frame
// above a whole number of frames is taken as that number, so that the quotient's rounding adds no
// frame. No stored solution comes that close; the hint sweep wins every level with or without it.
constexpr float kReleaseRoundingFrames = 1e-3f;

float Smooth(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  return x * x * (3.0f - 2.0f * x);
}

eng::Color WithAlpha(eng::Color c, float a) {
  c.a = a;
  return c;
}

// The slingshot's release of this launch, as the solver's run met it.
float ReleaseOf(const StoredSolution::Launch& l) { return BodyPullUI::ReleaseDuration((l.finger - l.start).magnitude()); }

}  // namespace

void LevelHint::Start() {
  if (!level) return;
  level->OnOpened.Add(this, [this] { Opened(); });
  level->OnRestarting.Add(this, [this] { Restarting(); });
  level->OnRestarted.Add(this, [this] { Restarted(); });
  _tracked.reserve(32);
  _own.reserve(16);
}

void LevelHint::OnDestroy() {
  Release();
  if (level) {
    level->OnOpened.Remove(this);
    level->OnRestarting.Remove(this);
    level->OnRestarted.Remove(this);
  }
}

int LevelHint::failuresForHint() const {
  const ResourceManager* rm = ResourceManager::instance();
  const int n = rm ? rm->constants().level_hint_after_failed_launches : 0;
  return std::max(n, 1);
}

bool LevelHint::available() const {
  if (!level || !navigationFSM || navigationFSM->state() != NavigationState::Level) return false;
  if (level->solution() == nullptr || level->solution()->par() == 0) return false;
  if (tutorialShowing && tutorialShowing()) return false;
  return _failed >= failuresForHint();
}

void LevelHint::ShowFromStart() {
  if (!level || !level->canRestart() || !level->solution()) return;
  level->Restart();
  _fromStart = true;
  _startClockTime = eng::Clocks::Of(scene()).Get("Bodies").time();
  // The solver's finger went down and up on its own clock, and the flight began as the slingshot's
  // release ended: the universe holds at that moment, so that the player's launch meets what the
  // solver's met.
  _holdAt = SolverFlightStart(0) - 1.0f / 60.0f;
}

int LevelHint::SolverFlightFrame(int index) const {
  // The solver's run fed each touch in the first frame at or after its time, and the slingshot's
  // release took whole frames after the finger lifted.
  const StoredSolution::Launch& l = level->solution()->launches().at(static_cast<size_t>(index));
  return static_cast<int>(std::ceil(l.upTime / kFrame + kLiftOnATickFrames)) +
         static_cast<int>(std::ceil(ReleaseOf(l) / kFrame - kReleaseRoundingFrames));
}

float LevelHint::SolverFlightStart(int index) const {
  const StoredSolution::Launch& l = level->solution()->launches().at(static_cast<size_t>(index));
  return static_cast<float>(l.upTime) + ReleaseOf(l);
}

void LevelHint::Opened() {
  Release();
  _failed = 0;
  _fromStart = false;
  _tracked.clear();
  _inPlay = false;
}

void LevelHint::Restarting() {
  Release();
  // The planets of the attempt given up count as failures when none of them went round a hole.
  for (const Tracked& t : _tracked)
    if (!t.counted && InPlay(t.body)) ++_failed;
  _tracked.clear();
}

void LevelHint::Restarted() {
  _fromStart = false;
  _tracked.clear();
  _own.clear();
  if (universe)
    for (Body* b : universe->bodies())
      if (b->type() == BodyType::Planet && InPlay(b)) _own.push_back(b);
}

bool LevelHint::InPlay(const Body* b) const {
  if (b == nullptr || b->vanishing() || !universe) return false;
  const auto& bodies = universe->bodies();
  return std::find(bodies.begin(), bodies.end(), b) != bodies.end();
}

bool LevelHint::LevelMoves() const {
  // By the level as it was opened: a moon that has been swallowed since still made the universe move.
  if (!level || !universe) return false;
  int own = 0;
  for (const BodyData& b : level->openedData().universe.bodies) {
    if (b.type == BodyType::Planet) continue;
    if (b.dynamic) return true;
    ++own;
  }
  // Something of the level's own is gone: the universe is no longer the one the hint was made for.
  int now = 0;
  for (const Body* b : universe->bodies())
    if (b->type() != BodyType::Planet && b->active() && !b->vanishing()) ++now;
  return now != own;
}

void LevelHint::TrackLaunches() {
  // A planet's object goes back to the pool some time after it vanished and may come back as a new
  // planet: one that is out of play is forgotten at once, so its next life is a launch of its own.
  for (auto it = _tracked.begin(); it != _tracked.end();) {
    if (!InPlay(it->body)) {
      if (!it->counted) ++_failed;
      it = _tracked.erase(it);
      continue;
    }
    if (it->body->inOrbit) it->counted = true;
    if (it->launchedAt < 0.0f && it->body->active()) it->launchedAt = BodiesTime();
    ++it;
  }
  std::erase_if(_own, [this](const Body* b) { return !InPlay(b); });
  for (Body* b : universe->bodies()) {
    if (b->type() != BodyType::Planet || b->vanishing()) continue;
    if (std::find(_own.begin(), _own.end(), b) != _own.end()) continue;
    if (std::any_of(_tracked.begin(), _tracked.end(), [b](const Tracked& t) { return t.body == b; })) continue;
    // Made where the ghost said, while it showed (the finger hides it as it comes down): a launch
    // that follows the hint. Any other launch is the player's own, and the solver's later launches
    // no longer fit what it leaves in the universe.
    const eng::Camera2D& camera = eng::GameLoop::CameraOf(scene());
    const float near = 40.0f * std::max(1.0f, eng::Screen::Of(scene()).dpiScale);
    const bool followed = time().unscaledTime - _ghostSeenAt < 0.5f &&
                          (camera.WorldToScreen(b->position()) - _ghost.start).magnitude() < near;
    if (!followed) _chainBroken = true;
    _tracked.push_back({b, b->inOrbit, b->active() ? BodiesTime() : -1.0f});
  }
}

bool LevelHint::Ready() {
  int inPlay = 0;
  float latest = -1.0f;
  bool launched = true;
  for (const Tracked& t : _tracked)
    if (InPlay(t.body)) {
      ++inPlay;
      latest = std::max(latest, t.launchedAt);
      launched = launched && t.launchedAt >= 0.0f;
    }
  if (inPlay == 0) {
    _step = 0;
    _chainBroken = false;
    return !LevelMoves() || _fromStart;
  }
  // As the first-launch tutorial does: the hint goes while a launched planet finds its way, and
  // comes back for the launch still to make, the solver's next one. It comes at the moment the
  // solver made that launch, counted from the player's last one, and the universe holds there
  // until the player's launch is away: a player who followed the ghosts meets what the solver met.
  // Only where nothing of the level moves but the planets.
  const int launches = level->solution() ? level->solution()->par() : 0;
  if (LevelMoves() || inPlay >= launches || _chainBroken) return false;
  if (_holding && _heldStep == inPlay) return true;
  if (!launched || _holding) return false;
  // Half a frame early, so that rounding cannot make the hold a frame late.
  const int frames = SolverFlightFrame(inPlay) - SolverFlightFrame(inPlay - 1);
  const float at = latest + (static_cast<float>(frames) - 0.5f) * kFrame;
  if (BodiesTime() < at) return false;
  _step = inPlay;
  _heldStep = inPlay;
  Hold();
  return true;
}

void LevelHint::ReleaseOnceLaunched() {
  if (!_holding || _heldStep < 0) return;
  int inPlay = 0;
  bool launched = true;
  for (const Tracked& t : _tracked)
    if (InPlay(t.body)) {
      ++inPlay;
      launched = launched && t.launchedAt >= 0.0f;
    }
  // The launch the universe held for is away, or the planets it held for are gone: the universe goes
  // on, as the solver's did.
  if ((inPlay > _heldStep && launched) || inPlay < _heldStep) Release();
}

float LevelHint::BodiesTime() const { return eng::Clocks::Of(scene()).Get("Bodies").time(); }

void LevelHint::Hold() {
  if (_holding) return;
  eng::Clocks& clocks = eng::Clocks::Of(scene());
  eng::GlobalClock& bodies = clocks.Get("Bodies");
  eng::GlobalClock& hold = clocks.Get(kHoldClock);
  _bodiesParent = bodies.parent();
  hold.setParent(_bodiesParent);
  hold.setLocalTimeScale(0.0f);
  bodies.setParent(&hold);
  _holding = true;
}

void LevelHint::Release() {
  _heldStep = -1;
  if (!_holding) return;
  eng::Clocks::Of(scene()).Get("Bodies").setParent(_bodiesParent);
  _bodiesParent = nullptr;
  _holding = false;
}

bool LevelHint::PointerOnUniverse() const {
  const eng::Input& in = eng::GameLoop::InputOf(scene());
  for (int i = 0, n = in.pointerCount(); i < n; ++i) {
    const eng::Pointer p = in.GetPointer(i);
    if (p.phase == eng::TouchPhase::Ended || p.phase == eng::TouchPhase::Canceled) continue;
    if (!in.IsPointerOverUI(p.id)) return true;
  }
  return false;
}

void LevelHint::Update() {
  const bool wasShown = _shown;
  _shown = false;
  if (!level || !universe || !navigationFSM) return;
  if (navigationFSM->state() != NavigationState::Level) {
    Release();
    _fromStart = false;
    _inPlay = false;
    _shownFor = 0.0f;
    return;
  }
  if (!_inPlay) {
    // Play just began (START, or a creation's play): what is in the universe now is the level's.
    _inPlay = true;
    Restarted();
  }
  TrackLaunches();
  ReleaseOnceLaunched();

  if (_fromStart && LevelMoves()) {
    const bool launched = std::any_of(_tracked.begin(), _tracked.end(), [this](const Tracked& t) { return InPlay(t.body); });
    if (_holding) {
      // The player's planet is away: the universe goes on with it, as the solver's did.
      if (std::any_of(_tracked.begin(), _tracked.end(), [](const Tracked& t) { return t.body->active(); })) {
        Release();
        _fromStart = false;
      }
    } else if (launched) {
      // A launch before the moment the hint is right for: the hint waits for the next failure.
      _fromStart = false;
    } else if (eng::Clocks::Of(scene()).Get("Bodies").time() - _startClockTime >= _holdAt) {
      Hold();
    }
  }

  if (!available() || !Ready() || (LevelMoves() && !_holding) || PointerOnUniverse()) {
    _shownFor = 0.0f;
    return;
  }
  const eng::Camera2D& camera = eng::GameLoop::CameraOf(scene());
  _ghost = level->solution()->PullOn(_step, camera, eng::Screen::Of(scene()).portrait());
  auto onScreen = [&camera](Vec2 p) {
    return p.x >= 0.0f && p.y >= 0.0f && p.x <= camera.screenWidth() && p.y <= camera.screenHeight();
  };
  // A launch that cannot be made on this screen is no hint: off it, or starting on a button.
  ui::UIRoot* root = ui::UIRoot::Of(scene());
  if (!onScreen(_ghost.start) || !onScreen(_ghost.finger) || (root && root->IsOverUI(_ghost.start))) {
    _shownFor = 0.0f;
    return;
  }
  _shown = true;
  _ghostSeenAt = time().unscaledTime;
  // The caption is read when the ghost comes, not every frame.
  if (!wasShown) {
    _caption = GameText(_step == 0 ? "level_hint_caption" : "level_hint_caption_next");
    _captionWidth = eng::MeasureText(_caption, kCaptionSize, eng::Font::Medium).width;
    PlaceCaption(camera);
  }
  _shownFor += time().unscaledDeltaTime;
}

void LevelHint::PlaceCaption(const eng::Camera2D& camera) {
  // Beside the touch point where it covers least: no body (a black hole's goal least of all), not
  // the pull, not the screen's bars. Placed once as the ghost comes, so that it does not wander.
  const Vec2 a = _ghost.start, b = _ghost.finger;
  const float w = _captionWidth + 24.0f, h = 28.0f, gap = 34.0f;
  const float sw = camera.screenWidth(), sh = camera.screenHeight();
  // Above, below, left, right; then further above and below, for a touch point by the screen's bars.
  const Vec2 centres[] = {{a.x, a.y - gap - h * 0.5f},         {a.x, a.y + gap + h * 0.5f},
                          {a.x - gap - w * 0.5f, a.y},         {a.x + gap + w * 0.5f, a.y},
                          {a.x, a.y - 2.5f * gap - h * 0.5f}, {a.x, a.y + 2.5f * gap + h * 0.5f}};
  float bestCost = 1e30f;
  for (Vec2 c : centres) {
    c.x = std::clamp(c.x, w * 0.5f + 8.0f, sw - w * 0.5f - 8.0f);
    // A touch point near the top or bottom edge still gets its caption on the screen.
    c.y = std::clamp(c.y, h * 0.5f + 8.0f, sh - h * 0.5f - 8.0f);
    const eng::Rect box{c.x - w * 0.5f, c.y - h * 0.5f, w, h};
    auto overlap = [&box](Vec2 p, float r) {
      const float dx = std::max({box.x - p.x, 0.0f, p.x - box.right()});
      const float dy = std::max({box.y - p.y, 0.0f, p.y - box.bottom()});
      return dx * dx + dy * dy < r * r;
    };
    float cost = 0.0f;
    if (box.y < 100.0f || box.bottom() > sh - 80.0f) cost += 100.0f;
    // Further from the touch point reads as less of a pair with it.
    if (std::fabs(c.y - a.y) > 2.0f * gap) cost += 5.0f;
    for (const Body* body : universe->bodies()) {
      if (!body->active() || body->vanishing()) continue;
      const float r = body->radius() * camera.pixelsPerUnit() + (body->type() == BodyType::BlackHole ? 24.0f : 10.0f);
      if (overlap(camera.WorldToScreen(body->position()), r)) cost += body->type() == BodyType::BlackHole ? 50.0f : 10.0f;
    }
    for (int i = 0; i <= 4; ++i)
      if (overlap(a + (b - a) * (static_cast<float>(i) / 4.0f), 8.0f)) cost += 20.0f;
    if (cost < bestCost) {
      bestCost = cost;
      _captionBox = box;
    }
  }
}

void LevelHint::Draw(eng::DrawList& list) {
  if (!_shown || !level) return;
  const eng::Camera2D& camera = eng::GameLoop::CameraOf(scene());
  const Body* templ = level->bodyFactory ? level->bodyFactory->templateBody : nullptr;
  const float ppu = camera.pixelsPerUnit();
  const float planetPx = std::max(10.0f, 2.0f * (templ ? templ->radius() : 0.12f) * ppu);
  const eng::Color planet = templ ? templ->color() : ui::colors::kAccent;
  const eng::Color accent = ui::colors::kAccent;
  const Vec2 a = _ghost.start, b = _ghost.finger;
  const float t = std::fmod(_shownFor, kRound);
  const float pull = Smooth((t - kPress) / kPull);
  const float lift = Smooth((t - kPress - kPull - kWait) / kLetGo);
  const float appear = Smooth(t / kPress) * (1.0f - Smooth((t - kRound + kRest) / (kRest * 0.5f)));
  const Vec2 finger = a + (b - a) * pull;
  const int layer = eng::DrawLayer::Labels + 10;

  // The whole pull, faint, and the part the finger has made so far, its dashes running the way the
  // finger goes.
  eng::LineStyle line;
  line.space = eng::Space::Screen;
  line.layer = layer;
  line.width = 6.0f;
  line.texture = eng::LineTexture::Dashed;
  line.roundCaps = true;
  line.textureOffset = 1.5f * _shownFor;
  line.color = WithAlpha(accent, 0.35f);
  const std::array<Vec2, 2> whole{a, b};
  list.AddLine(whole, line);
  if (pull > 0.0f) {
    line.color = WithAlpha(accent, 0.85f * appear);
    const std::array<Vec2, 2> made{a, finger};
    list.AddLine(made, line);
  }
  // Where the planet will fly once let go: opposite the pull, shown as the finger lifts.
  if (lift > 0.0f) {
    const Vec2 away = a + (a - b) * (0.6f * lift);
    eng::LineStyle flight = line;
    flight.texture = eng::LineTexture::Dotted;
    flight.width = 3.0f;
    flight.color = WithAlpha(accent, 0.7f * (1.0f - Smooth((t - kPress - kPull - kWait - kLetGo) / kRest)));
    const std::array<Vec2, 2> ahead{a, away};
    list.AddLine(ahead, flight);
  }
  // The planet to be made, a ghost of the level's own, with a ring that calls the finger to it.
  const float beat = std::fmod(_shownFor, 1.2f) / 1.2f;
  list.AddSprite(eng::SpriteId::PulseRing, a, {planetPx * (1.4f + 1.6f * beat), planetPx * (1.4f + 1.6f * beat)},
                 WithAlpha(accent, 0.6f * (1.0f - beat)), layer, eng::Space::Screen);
  list.AddSprite(eng::SpriteId::PlanetDisc, a, {planetPx, planetPx}, WithAlpha(planet, 0.7f), layer, eng::Space::Screen);
  list.AddSprite(eng::SpriteId::Ring, b, {planetPx * 1.3f, planetPx * 1.3f}, WithAlpha(accent, 0.55f), layer,
                 eng::Space::Screen);
  // The finger: its tip on the point, pressed (a little smaller) while it pulls.
  const float size = std::max(52.0f, planetPx * 3.0f);
  const float pressed = 1.0f - 0.08f * Smooth(t / kPress) * (1.0f - lift);
  const float fingerAlpha = appear * (1.0f - lift);
  if (fingerAlpha > 0.0f) {
    const Vec2 tip{finger.x + 0.06f * size, finger.y + 0.34f * size};
    list.AddIcon("touch_app", {tip.x + 1.5f, tip.y + 2.0f}, size * pressed, {0, 0, 0, 0.18f * fingerAlpha}, layer);
    list.AddIcon("touch_app", tip, size * pressed, {0.13f, 0.13f, 0.13f, 0.85f * fingerAlpha}, layer);
  }
  // What it is, on a dark label beside the touch point, on the side away from the finger's way.
  if (!_caption.empty()) {
    eng::TextStyle s;
    s.size = kCaptionSize;
    s.color = {1, 1, 1, 0.95f};
    s.font = eng::Font::Medium;
    s.align = eng::TextAlign::Center;
    s.valign = eng::TextVAlign::Middle;
    s.layer = layer + 1;
    const eng::Rect box = _captionBox;
    list.AddRect(box, box.height * 0.5f, WithAlpha(ui::colors::kToast, 0.88f), layer + 1);
    list.AddText(_caption, box.center(), s);
  }
}
