#pragma once
// The sandbox's panel contents, and the per-frame step that keeps their controls showing the
// edited body and the universe's settings.
#include <memory>
#include <string>
#include <vector>

#include "core/behavior.h"
#include "sandbox/sandbox_panel.h"
#include "ui/buttons.h"
#include "ui/overlay.h"
#include "ui/slider.h"
#include "ui/switch.h"

class BodyEditor;
class BodyUIFSM;
class SandboxUIFSM;
class SandboxManager;
class ControlsUI;
class Universe;
class FieldVisualization;
class BodyCustomizeButton;
class BodyNavigation;
namespace ui {
class UIRoot;
}

class SandboxPanels : public Behavior {
 public:
  // Control ranges. Negative gravity repels.
  static constexpr float kMassMin = 0.1f, kMassMax = 50.0f, kMassStep = 0.1f;
  static constexpr float kRadiusMin = 0.05f, kRadiusMax = 1.0f, kRadiusStep = 0.01f;
  static constexpr float kGravityMin = -5.0f, kGravityMax = 5.0f, kGravityStep = 0.1f;
  static constexpr float kGoalMax = 10.0f;
  static constexpr float kTrailMax = 30.0f;

  BodyEditor* editor = nullptr;
  BodyUIFSM* bodyUI = nullptr;
  SandboxUIFSM* sandboxUI = nullptr;
  ControlsUI* controls = nullptr;
  Universe* universe = nullptr;
  FieldVisualization* field = nullptr;
  BodyCustomizeButton* customizeButton = nullptr;
  ui::UIRoot* uiRoot = nullptr;

  // Shows the moving selected body's predicted path.
  bool showSelectedPath = false;

  // Creates every panel and hands them to the sandbox UI machine.
  void Build();
  void Update() override;

  std::shared_ptr<ui::View> sandboxButton, deleteButton;
  SandboxPanelPtr main, customize, mass, radius, gravity, color, goal, time, view, controlsPanel;

  // Controls, for the step that syncs them and for tests.
  std::shared_ptr<ui::Slider> massSlider, radiusSlider, gravitySlider, goalSlider, trailSlider;
  std::vector<std::shared_ptr<ChoiceChip>> typeChips, speedChips;
  std::shared_ptr<ChoiceChip> pauseChip, resumeChip;
  std::vector<std::shared_ptr<ColorSwatch>> swatches;
  std::shared_ptr<ui::Switch> fixedSwitch, randomColorSwitch, trailInfiniteSwitch, fieldSwitch, pathSwitch;
  std::shared_ptr<ui::Switch> collisionsSwitch, holdSwitch, visualizeSwitch;
  std::shared_ptr<ui::IconButton> customizeIcon, editDeleteButton;

  // The quick size bar above the toolbar: its button opens a strip with Mass and Size, each of
  // which opens its slider for the next body. Built here, run by the BodyNavigation below.
  BodyNavigation* navigation = nullptr;
  std::shared_ptr<ui::Overlay> quickButton, quickBar, quickMass, quickRadius;
  std::shared_ptr<ui::IconButton> quickOpen, quickClose;
  std::shared_ptr<ChoiceChip> quickMassChip, quickRadiusChip;
  std::shared_ptr<ui::Slider> quickMassSlider, quickRadiusSlider;

 private:
  SandboxPanelPtr PropertyPanel(const char* titleKey, std::shared_ptr<ui::Slider>& slider, float min, float max,
                                float step, std::function<void(float)> onChanged);
  std::shared_ptr<ChoiceChip> BackChip(int state);
  void BuildBodyNavigation();
  // Read every frame, built once: the palette, the title's prefix for a new body, and the title.
  std::vector<eng::Color> _palette;
  std::string _newBodyTitle;
  std::string _title;
  bool _toolbarShown = false;
};
