#include "levels/tutorial_fsm.h"

#include "engine/sprite.h"
#include "levels/level.h"
#include "levels/levels.h"
#include "levels/navigation_fsm.h"
#include "services/texts.h"
#include "simulation/universe.h"
#include "ui/ui_root.h"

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
  setState(State::Dormant);
}

void FirstLevelTutorialFSM::FirstLaunch_Enter() {
  if (firstLaunchFromText) firstLaunchFromText->text = GameText("tutorial_first_launch_from");
  if (firstLaunchToText) firstLaunchToText->text = GameText("tutorial_first_launch_to");
  if (firstLaunchTutorial) firstLaunchTutorial->SetActive(true);
  DragLine line;
  line.style.width = 12.0f;
  line.style.type = eng::LineType::Discrete;
  line.style.joins = eng::Joins::None;
  line.style.texture = dragLineTexture;
  line.style.textureScale = 1.0f;
  line.style.space = eng::Space::World;
  line.style.layer = eng::DrawLayer::Labels;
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

void FirstLevelTutorialFSM::Draw(eng::DrawList& list) {
  if (!dragLine) return;
  const eng::Vec2 points[2] = {dragLine->from, dragLine->to};
  list.AddLine(points, dragLine->style);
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
  if (ui::UIRoot* root = ui::UIRoot::Of(scene())) root->ShowToast(GameText("tutorial_first_orbited"), 3.0f);
}

void FirstLevelTutorialFSM::CheckForLostPlanets() {
  if (universe && universe->numActiveDynamicNonInertBodies() == 0) setState(State::FirstLaunch);
}
