/*
 * Runs the sandbox's body modes and coordinates the editor, the mask, the time scale and body
 * depth. Entering EditSelecting hands the chosen body to the editor, lifts it in front of the mask
 * and opens the customise panel. Those effects last through EditSelected and are undone when that
 * state is left. Presets take a separate path: the list dialog calls SelectPreset, which
 * overwrites whatever body the editor is editing.
 */
#include "sandbox/body_ui_fsm.h"

#include <algorithm>
#include <cmath>

#include "core/time_manager.h"
#include "engine/tween.h"
#include "sandbox/body_editor.h"
#include "sandbox/body_mask.h"
#include "sandbox/sandbox_text.h"
#include "sandbox/sandbox_ui_fsm.h"
#include "services/resource_manager.h"
#include "simulation/body.h"
#include "ui/ui_root.h"
#include "ui/view.h"

namespace {
// Bodies at this depth are drawn in front of the mask.
constexpr float kFrontDepth = -2.0f;

// Changes z alone, so moving a body in front of the mask or back leaves its place in the universe
// as it is.
void SetDepth(Body* body, float z) {
  eng::Vec3 p = body->gameObject().localPosition();
  p.z = z;
  body->gameObject().setLocalPosition(p);
}

// A sprite whose shape is `diameter` pixels across; its soft surroundings spill out of that.
void AddShape(eng::DrawList& list, eng::SpriteId id, eng::Vec2 center, float diameter, eng::Color color, int layer) {
  list.AddSprite(id, center, {diameter, diameter}, color, layer, eng::Space::Screen);
}

// The body of a preset in little, drawn with the sprites the universe uses for it. The square
// root keeps the tiniest planet and the widest zone apart without either leaving the box.
void DrawPresetPicture(eng::DrawList& list, const BodyData& body, const eng::Rect& box, int layer, float alpha) {
  // A radius of 0.7 or more fills the box; 0.12 gives about 0.41 of it, and anything below roughly
  // 0.086 is held at 0.35.
  const float scale = std::clamp(std::sqrt(std::max(0.0f, body.radius) / 0.7f), 0.35f, 1.0f);
  const float d = std::min(box.width, box.height) * scale;
  const eng::Vec2 c = box.center();
  const eng::Color color = body.color.withAlpha(body.color.a * alpha);
  if (body.type == BodyType::BlackHole) {
    AddShape(list, eng::SpriteId::BlackHole, c, d, color, layer);
    AddShape(list, eng::SpriteId::PulseRing, c, d * 1.45f, eng::Color{0, 0, 0, 0.3f * alpha}, layer);
  } else if (body.type == BodyType::Zone || body.isZone) {
    AddShape(list, eng::SpriteId::ZoneRing, c, d, color, layer);
  } else {
    AddShape(list, eng::SpriteId::PlanetDisc, c, d, color, layer);
  }
}
}  // namespace

void BodyUIFSM::BindStates() {
  RegisterState<BodyUIFSM>(State::Create, &BodyUIFSM::Create_Enter, nullptr, &BodyUIFSM::Create_Exit);
  RegisterState<BodyUIFSM>(State::EditSelecting, &BodyUIFSM::EditSelecting_Enter, nullptr,
                           &BodyUIFSM::EditSelecting_Exit);
  RegisterState<BodyUIFSM>(State::EditSelected, nullptr, nullptr, &BodyUIFSM::EditSelected_Exit);
}

void BodyUIFSM::Start() { ChangeState(State::Create); }

void BodyUIFSM::setSelectedBody(Body* body) { _selectedBody = eng::Ref<Body>(body); }

void BodyUIFSM::EaseTimeScale(float target) {
  TimeManager* time = TimeManager::instance();
  if (!time) return;
  Tweens(scene())
      .To([time] { return time->timeScale(); }, [time](float v) { time->setTimeScale(v); }, target, kTimeEaseSeconds)
      .SetLink(life());
}

void BodyUIFSM::Create_Enter() {
  if (deleteUIButton) deleteUIButton->Hide();
  _selectedBody.reset();
  TimeManager* time = TimeManager::instance();
  // A paused game's time scale is left alone.
  if (time && !time->paused) EaseTimeScale(1.0f);
}

void BodyUIFSM::Create_Exit() {
  if (deleteUIButton) deleteUIButton->Show();
}

void BodyUIFSM::EditSelecting_Enter() {
  Body* body = selectedBody();
  if (bodyEditor) bodyEditor->setSelectedBody(body);
  if (body) {
    TimeManager* time = TimeManager::instance();
    // Only a dynamic body needs the world slowed while it is held; a fixed one lets time return to
    // normal, unless the game is paused.
    if (body->dynamic())
      EaseTimeScale(kHoldTimeScale);
    else if (time && !time->paused)
      EaseTimeScale(1.0f);
    SetDepth(body, kFrontDepth);
  }
  if (bodyMask) bodyMask->Show();
  if (sandboxUIFSM) sandboxUIFSM->ChangeState(SandboxUIFSM::State::BodyCustomize);
}

// Restores time only. The selection, depth and mask must stay for EditSelected, which has no enter
// step of its own to set them up.
void BodyUIFSM::EditSelecting_Exit() {
  TimeManager* time = TimeManager::instance();
  if (time && !time->paused) EaseTimeScale(1.0f);
}

void BodyUIFSM::EditSelected_Exit() {
  // The editor is asked first because touch input may already have written the next body into
  // _selectedBody. This must be read before the editor's selection is cleared below. A reference
  // is kept, not a raw pointer, since the body may be gone when the mask finishes fading.
  eng::Ref<Body> remembered(bodyEditor ? bodyEditor->selectedBody() : selectedBody());
  if (bodyEditor) bodyEditor->setSelectedBody(nullptr);
  auto restore = [remembered] {
    if (Body* b = remembered.get()) SetDepth(b, 0.0f);
  };
  if (bodyMask)
    bodyMask->Hide(restore);
  else
    restore();
}

void BodyUIFSM::ShowPresets() {
  ResourceManager* resources = ResourceManager::instance();
  ui::UIRoot* root = SandboxUIRoot(scene());
  if (!resources || !root) return;
  const auto& names = resources->strings().presetNames;
  const auto& bodies = resources->presets().bodies;
  std::vector<ui::Dialog::Option> options;
  for (size_t i = 0; i < names.size(); ++i) {
    // Each name gets an option, even without body data, so that an option's position stays equal
    // to its preset index.
    ui::Dialog::Option option{names[i], "lens", {}};
    // The preset is copied into the callback, which draws after this function has returned.
    if (i < bodies.size())
      option.picture = [body = bodies[i]](eng::DrawList& list, const eng::Rect& box, int layer, float alpha) {
        DrawPresetPicture(list, body, box, layer, alpha);
      };
    options.push_back(std::move(option));
  }
  root->ShowSimpleList(
      std::move(options),
      eng::WhileAlive(*this, [this](int i) {
        if (!SelectPreset(i)) return;
        // SelectPreset has already checked the manager and the index against the descriptions, so
        // neither needs checking here.
        const auto& descriptions = ResourceManager::instance()->strings().presetDescriptions;
        SandboxToast(scene(), descriptions[static_cast<size_t>(i)]);
      }),
      SandboxText("title_presets"), "menu");
}

bool BodyUIFSM::SelectPreset(int idx) {
  ResourceManager* resources = ResourceManager::instance();
  if (!resources || !bodyEditor || !bodyEditor->body()) return false;
  const auto& bodies = resources->presets().bodies;
  const auto& strings = resources->strings();
  // The shortest list sets the limit: with 12 names, 12 descriptions and 10 bodies, index 10 is
  // refused.
  const size_t n = std::min({bodies.size(), strings.presetNames.size(), strings.presetDescriptions.size()});
  if (idx < 0 || static_cast<size_t>(idx) >= n) {
    eng::Log::error("There is no body preset {0}; there are {1}.", idx, n);
    return false;
  }
  // The body is overwritten in place, so the editor goes on editing the same object; UpdateUI then
  // lets the panels read the new values.
  bodyEditor->body()->DeserializeInPlace(bodies[static_cast<size_t>(idx)]);
  bodyEditor->UpdateUI();
  return true;
}
