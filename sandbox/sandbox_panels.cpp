/*
 * Builds the sandbox's panels and floating buttons, then keeps their controls in step with the
 * scene. Build creates the views and hands them to the UI state machine, the body editor and the
 * UI root; it has to run once, before the first Update that finds an editor, since Update uses the
 * controls without null checks. Input flows outwards through the callbacks into the editor,
 * universe, time or UI state. Update carries current values the other way, so a slider's starting
 * value in Build is only a placeholder.
 */
#include "sandbox/sandbox_panels.h"

#include <cmath>

#include "core/time_manager.h"
#include "engine/log.h"
#include "sandbox/body_editor.h"
#include "sandbox/body_toolbar.h"
#include "sandbox/body_ui_fsm.h"
#include "sandbox/sandbox_manager.h"
#include "sandbox/sandbox_text.h"
#include "sandbox/sandbox_ui_fsm.h"
#include "services/resource_manager.h"
#include "simulation/body.h"
#include "simulation/universe.h"
#include "ui/ui_root.h"
#include "visuals/body_trajectory.h"
#include "visuals/field_visualization.h"
#include "ui/overlay.h"
#include "ui/slider.h"
#include "ui/switch.h"

namespace {
// The speed chips set exactly these values and Update compares against them. Adding a speed needs
// a label at the same index below.
constexpr float kSpeeds[] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
// Read by the same index as kSpeeds, so both arrays must keep the same length and order.
const char* const kSpeedLabels[] = {"\xC2\xBC\xC3\x97", "\xC2\xBD\xC3\x97", "1\xC3\x97", "2\xC3\x97", "4\xC3\x97"};

// Rounds for display by scaling up and back. Fixed(0.25, 1) goes 2.5, then 3, then 0.3, because
// std::round takes halves away from zero.
std::string Fixed(float v, int decimals) { return eng::Format("{0}", std::round(v * std::pow(10.0f, decimals)) / std::pow(10.0f, decimals)); }

// Wraps one button in a view of its own, so it can be shown and hidden apart from the panels.
// `anchor` picks the point of the screen and `pivot` the point of the button that is placed there,
// shifted by `offset` in dp.
std::shared_ptr<ui::View> FloatingButton(std::shared_ptr<ui::IconButton> button, eng::Vec2 anchor, eng::Vec2 pivot,
                                         eng::Vec2 offset) {
  auto overlay = std::make_shared<ui::Overlay>(ui::View::Kind::Panel);
  // These views are shown and hidden again and again, so hiding must not destroy them.
  overlay->destroyOnHide = false;
  auto& e = overlay->Add(button);
  e.anchor = anchor;
  e.pivot = pivot;
  e.offsetDp = offset;
  e.sizeDp = {56, 56};
  return overlay;
}
}  // namespace

// The state is passed as an int, so callers cast their enum value. `sandboxUI` is read at the
// click and not here, so it may be linked after the chip is made.
std::shared_ptr<ChoiceChip> SandboxPanels::BackChip(int state) {
  return std::make_shared<ChoiceChip>(SandboxText("sandbox_panel_back"), "arrow_back", [this, state] {
    if (sandboxUI) sandboxUI->ChangeState(state);
  });
}

// Makes a panel of one slider and a back chip, and returns the slider through the reference so
// that Update can reach it. One key supplies three things: "sandbox_panel_mass" is the panel's
// name, finds its title, and with "_hint" added finds the slider's label. A new key therefore
// needs both texts.
SandboxPanelPtr SandboxPanels::PropertyPanel(const char* titleKey, std::shared_ptr<ui::Slider>& slider, float min,
                                             float max, float step, std::function<void(float)> onChanged) {
  auto panel = std::make_shared<SandboxPanel>();
  panel->name = titleKey;
  panel->title = SandboxText(titleKey);
  slider = std::make_shared<ui::Slider>(SandboxText(std::string(titleKey) + "_hint"), min, max, min, std::move(onChanged));
  slider->step = step;
  panel->AddRow({slider}, 64);
  panel->AddRow({BackChip(static_cast<int>(SandboxUIFSM::State::BodyCustomize))}, 56);
  return panel;
}

// Builds the quick size controls that float above the toolbar: a button that opens the strip, the
// strip with its mass and radius chips, and a slider card for each of the two. BodyNavigation
// receives the finished views at the end.
void SandboxPanels::BuildBodyNavigation() {
  // Above the toolbar's sheet (80 dp tall) at the right edge, where the thumb reaches.
  constexpr float kAboveToolbar = -96.0f;
  // Anchor and pivot are both the bottom right corner, so an offset gives the distance between the
  // screen's corner and the control's own. Negative values move it left and up.
  auto place = [](ui::Overlay& o, ui::ControlPtr c, eng::Vec2 offset, eng::Vec2 size) {
    ui::Overlay::Entry& e = o.Add(std::move(c));
    e.anchor = {1, 1};
    e.pivot = {1, 1};
    e.offsetDp = offset;
    e.sizeDp = size;
  };
  auto overlay = [] {
    auto o = std::make_shared<ui::Overlay>(ui::View::Kind::Panel);
    o->destroyOnHide = false;
    return o;
  };

  quickOpen = std::make_shared<ui::IconButton>("bubble_chart", [this] {
    if (navigation) navigation->Show();
  });
  quickOpen->color = ui::colors::kAccent;
  quickOpen->tooltip = SandboxText("sandbox_tool_quick");
  quickOpen->background = ui::colors::kSurface;
  quickOpen->elevationDp = 4;
  quickButton = overlay();
  place(*quickButton, quickOpen, {-16, kAboveToolbar}, {48, 48});

  // Makes the click handler for one of the two chips. The slider cards do not exist yet when the
  // chips are made, so the handler looks them up through `this` at the click instead of capturing
  // them now.
  auto toggle = [this](bool massEditor) {
    return [this, massEditor] {
      const std::shared_ptr<ui::Overlay>& open = massEditor ? quickMass : quickRadius;
      const std::shared_ptr<ui::Overlay>& other = massEditor ? quickRadius : quickMass;
      if (open->isShownOrShowing()) {
        open->Hide();
      } else {
        // Both cards occupy the same place, so the other one has to go before this one shows.
        other->Hide();
        open->Show();
      }
    };
  };
  quickMassChip = std::make_shared<ChoiceChip>(SandboxText("sandbox_panel_mass"), "", toggle(true));
  quickRadiusChip = std::make_shared<ChoiceChip>(SandboxText("sandbox_panel_radius"), "", toggle(false));
  quickClose = std::make_shared<ui::IconButton>("close", [this] {
    if (navigation) navigation->Hide();
  });
  quickClose->color = ui::colors::kTextPrimary;
  quickBar = overlay();
  quickBar->cardPaddingDp = 4;
  // The strip is laid out from right to left with 4 dp gaps. The close button spans -64 to -16,
  // the radius chip -156 to -68 and the mass chip -248 to -160; changing one width means moving
  // everything to its left.
  place(*quickBar, quickClose, {-16, kAboveToolbar}, {48, 48});
  place(*quickBar, quickRadiusChip, {-68, kAboveToolbar}, {88, 48});
  place(*quickBar, quickMassChip, {-160, kAboveToolbar}, {88, 48});

  // Makes a slider card and returns its view, with the slider handed back through the reference.
  // The strip's controls reach up to -144 and its 4 dp padding to -148; the slider ends at -160
  // and its 8 dp padding at -152, which leaves 4 dp between the two cards.
  auto sliderCard = [&overlay, &place](const char* hintKey, std::shared_ptr<ui::Slider>& slider, float min, float max,
                                      float step, std::function<void(float)> onChanged) {
    slider = std::make_shared<ui::Slider>(SandboxText(hintKey), min, max, min, std::move(onChanged));
    slider->step = step;
    auto o = overlay();
    o->cardPaddingDp = 8;
    // Its card lines up with the strip's below it (4 dp more padding, 4 dp further in).
    place(*o, slider, {-20, kAboveToolbar - 64}, {284, 72});
    return o;
  };
  // Same range, step and editor call as the mass panel's slider. Neither slider knows of the
  // other; they agree because Update sets both from the editor.
  quickMass = sliderCard("sandbox_panel_mass_hint", quickMassSlider, kMassMin, kMassMax, kMassStep, [this](float v) {
    if (editor) editor->OnMassChanged(v);
  });
  quickRadius = sliderCard("sandbox_panel_radius_hint", quickRadiusSlider, kRadiusMin, kRadiusMax, kRadiusStep, [this](float v) {
    if (editor) editor->OnRadiusChanged(v);
  });
  quickMassSlider->format = [](float v) { return Fixed(v, 1); };
  quickRadiusSlider->format = [](float v) { return Fixed(v, 2); };

  // Comes last because the component is given the views themselves, which have to exist by now.
  navigation = gameObject().AddComponent<BodyNavigation>();
  navigation->panel = quickBar;
  navigation->addButton = quickButton;
  navigation->massEditor = quickMass;
  navigation->radiusEditor = quickRadius;
}

void SandboxPanels::Build() {
  using S = SandboxUIFSM::State;
  // Makes a click handler that switches to state `s`. The state is captured by value, since the
  // handler outlives this call.
  auto go = [this](S s) {
    return [this, s] {
      if (sandboxUI) sandboxUI->ChangeState(s);
    };
  };

  // The main toolbar: body, time, view, controls, info, clear, finish.
  main = std::make_shared<SandboxPanel>();
  main->name = "main";
  // The icon only forwards its click. What it does is decided by `customizeButton`, which gets the
  // icon in return at the end of Build.
  customizeIcon = std::make_shared<ui::IconButton>("add", [this] {
    if (customizeButton) customizeButton->OnClicked();
  });
  customizeIcon->color = eng::Color::White();
  customizeIcon->background = ui::colors::kAccent;
  customizeIcon->elevationDp = 4;
  // Each tool is named under its icon, and again in a tooltip when held.
  auto icon = [](const char* name, const char* labelKey, std::function<void()> f) {
    auto b = std::make_shared<ui::IconButton>(name, std::move(f));
    b->color = ui::colors::kTextPrimary;
    b->label = SandboxText(labelKey);
    b->labelPlace = ui::IconButton::LabelPlace::Inside;
    b->tooltip = b->label;
    return b;
  };
  customizeIcon->tooltip = SandboxText("sandbox_tool_add");
  auto finish = icon("done", "sandbox_tool_finish", [this] {
    if (sandboxUI) sandboxUI->FinishCreation();
  });
  finish->color = ui::colors::kAccent;
  // Three tools on either side keep the add button in the middle, as the seven controls share the
  // width equally. The row's 64 dp and the two paddings of 8 make the 80 dp that the quick size
  // controls are placed above; a title or a taller row here would need a new kAboveToolbar.
  main->AddRow({icon("schedule", "sandbox_tool_time", go(S::Time)), icon("visibility", "sandbox_tool_view", go(S::View)),
                icon("tune", "sandbox_tool_controls", go(S::Controls)), customizeIcon,
                icon("edit", "sandbox_tool_info", go(S::InfoEdit)), icon("delete_sweep", "sandbox_tool_clear", [this] {
                  if (sandboxUI) sandboxUI->OnClear();
                }),
                finish},
               64);

  // Body customisation.
  customize = std::make_shared<SandboxPanel>();
  customize->name = "customize";
  // The order is a contract with the editor: the index goes to OnTypeChanged and is compared with
  // editor->type() in Update.
  const char* typeKeys[] = {"sandbox_panel_type_planet", "sandbox_panel_type_black_hole", "sandbox_panel_type_zone",
                            "sandbox_panel_type_inert"};
  std::vector<ui::ControlPtr> types;
  for (int t = 0; t < 4; ++t) {
    auto chip = std::make_shared<ChoiceChip>(SandboxText(typeKeys[t]), "", [this, t] {
      if (editor) editor->OnTypeChanged(t);
    });
    typeChips.push_back(chip);
    types.push_back(chip);
  }
  // The weights add up to 3.7, so the second chip, with 1.2, gets about 32 percent of the row for
  // its longer label, and the last two about 22 percent each.
  customize->AddRow(types, 48, {0.9f, 1.2f, 0.8f, 0.8f});
  fixedSwitch = std::make_shared<ui::Switch>(SandboxText("sandbox_panel_fixed"), false, [this](bool v) {
    if (editor) editor->OnFixedPositionChanged(v);
  });
  customize->AddRow({fixedSwitch}, 48);
  auto prop = [&go](const char* key, const char* iconName, S s) {
    auto chip = std::make_shared<ChoiceChip>(SandboxText(key), iconName, go(s));
    return chip;
  };
  customize->AddRow({prop("sandbox_panel_mass", "", S::Mass), prop("sandbox_panel_radius", "", S::Radius),
                     prop("sandbox_panel_gravity", "", S::Gravity)},
                    48);
  customize->AddRow({prop("sandbox_panel_color", "palette", S::Color), prop("sandbox_panel_goal", "flag", S::Goal)}, 48);
  auto presets = std::make_shared<ChoiceChip>(SandboxText("sandbox_panel_presets"), "menu", [this] {
    if (bodyUI) bodyUI->ShowPresets();
  });
  auto close = std::make_shared<ChoiceChip>(SandboxText("sandbox_panel_done"), "check", go(S::Active));
  // Nothing is being chosen here: `selected` only gives the chip the accent fill that marks it as
  // the main action, and Update leaves it alone.
  close->selected = true;
  customize->AddRow({presets, close}, 56);

  mass = PropertyPanel("sandbox_panel_mass", massSlider, kMassMin, kMassMax, kMassStep, [this](float v) {
    if (editor) editor->OnMassChanged(v);
  });
  radius = PropertyPanel("sandbox_panel_radius", radiusSlider, kRadiusMin, kRadiusMax, kRadiusStep, [this](float v) {
    if (editor) editor->OnRadiusChanged(v);
  });
  gravity = PropertyPanel("sandbox_panel_gravity", gravitySlider, kGravityMin, kGravityMax, kGravityStep, [this](float v) {
    if (editor) editor->OnGravityChanged(v);
  });
  // The goal is a whole number, hence the step of 1 and the plain cast to int in its format below.
  goal = PropertyPanel("sandbox_panel_goal", goalSlider, 0.0f, kGoalMax, 1.0f, [this](float v) {
    if (editor) editor->OnGoalChanged(v);
  });
  massSlider->format = [](float v) { return Fixed(v, 1); };
  radiusSlider->format = [](float v) { return Fixed(v, 2); };
  // A positive value gets an explicit plus, so 1.5 reads "+1.5"; a negative one brings its own
  // sign and zero has none.
  gravitySlider->format = [](float v) { return (v > 0 ? "+" : "") + Fixed(v, 1); };
  goalSlider->format = [](float v) { return eng::Format("{0}", static_cast<int>(v)); };

  // Colour: the 18-colour palette in three rows of six.
  color = std::make_shared<SandboxPanel>();
  color->name = "color";
  color->title = SandboxText("sandbox_panel_color");
  ResourceManager* resources = ResourceManager::instance();
  const std::vector<eng::Color> palette = resources ? resources->colors() : std::vector<eng::Color>{};
  // Goes on until the palette runs out. With 18 colours the rows start at 0, 6 and 12; 20 would
  // add a fourth row of two wider cells. Without a ResourceManager the palette is empty and only
  // the switch and the back chip remain.
  for (size_t row = 0; row * 6 < palette.size(); ++row) {
    std::vector<ui::ControlPtr> cells;
    for (size_t i = row * 6; i < std::min(palette.size(), row * 6 + 6); ++i) {
      auto s = std::make_shared<ColorSwatch>(palette[i], [this, i] {
        if (editor) editor->OnColorChanged(static_cast<int>(i));
      });
      // Pushed in palette order, so swatch i stands for palette colour i, both in the click above
      // and when Update marks the selected one.
      swatches.push_back(s);
      cells.push_back(s);
    }
    color->AddRow(cells, 48);
  }
  randomColorSwitch = std::make_shared<ui::Switch>(SandboxText("sandbox_panel_random_color"), true, [this](bool v) {
    if (editor) editor->setRandomColor(v);
  });
  color->AddRow({randomColorSwitch}, 48);
  color->AddRow({BackChip(static_cast<int>(S::BodyCustomize))}, 56);

  // Time: pause, resume and the bodies' speed.
  time = std::make_shared<SandboxPanel>();
  time->name = "time";
  time->title = SandboxText("sandbox_panel_time");
  pauseChip = std::make_shared<ChoiceChip>(SandboxText("sandbox_panel_time_pause"), "pause", [] {
    if (TimeManager* t = TimeManager::instance()) t->Pause();
  });
  resumeChip = std::make_shared<ChoiceChip>(SandboxText("sandbox_panel_time_resume"), "play_arrow", [] {
    if (TimeManager* t = TimeManager::instance()) t->Resume(0.0f);
  });
  time->AddRow({pauseChip, resumeChip}, 48);
  std::vector<ui::ControlPtr> speeds;
  for (size_t i = 0; i < std::size(kSpeeds); ++i) {
    auto chip = std::make_shared<ChoiceChip>(kSpeedLabels[i], "", [i] {
      if (TimeManager* t = TimeManager::instance()) {
        // Stored as well as passed to Resume, because Update reads `_globalSpeed` to mark the
        // chosen chip. Picking a speed while paused also resumes.
        t->_globalSpeed = kSpeeds[i];
        t->Resume(kSpeeds[i]);
      }
    });
    speedChips.push_back(chip);
    speeds.push_back(chip);
  }
  time->AddRow(speeds, 48);
  time->AddRow({BackChip(static_cast<int>(S::Active))}, 56);

  // View: trails, the field and the selected body's path.
  view = std::make_shared<SandboxPanel>();
  view->name = "view";
  view->title = SandboxText("sandbox_panel_view");
  trailSlider = std::make_shared<ui::Slider>(SandboxText("sandbox_panel_view_trail"), 0.0f, kTrailMax, 1.0f, [this](float v) {
    if (universe) universe->setTrailDuration(v);
  });
  // Replaces the step of a trail length in seconds with half seconds, shown with one decimal.
  trailSlider->step = 0.5f;
  trailSlider->format = [](float v) { return Fixed(v, 1) + " s"; };
  trailInfiniteSwitch = std::make_shared<ui::Switch>(SandboxText("sandbox_panel_view_trail_infinite"), false, [this](bool v) {
    if (universe) universe->setTrailDurationInfinity(v);
  });
  fieldSwitch = std::make_shared<ui::Switch>(SandboxText("sandbox_panel_view_field"), false, [this](bool v) {
    if (field) field->setVisible(v);
  });
  // Only records the wish. Update applies it to the current body, so the setting carries over when
  // another body is selected.
  pathSwitch = std::make_shared<ui::Switch>(SandboxText("sandbox_panel_view_path"), false, [this](bool v) { showSelectedPath = v; });
  view->AddRow({trailSlider}, 64);
  view->AddRow({trailInfiniteSwitch}, 44);
  view->AddRow({fieldSwitch}, 44);
  view->AddRow({pathSwitch}, 44);
  view->AddRow({BackChip(static_cast<int>(S::Active))}, 56);

  // Controls: the three universe switches.
  controlsPanel = std::make_shared<SandboxPanel>();
  controlsPanel->name = "controls";
  controlsPanel->title = SandboxText("sandbox_panel_controls");
  // Switched on means collisions are off: Update fills this switch from
  // universe->collisionsDisabled().
  collisionsSwitch = std::make_shared<ui::Switch>(SandboxText("sandbox_panel_controls_collisions"), false, [this](bool v) {
    if (controls) controls->OnCollisionsChanged(v);
  });
  holdSwitch = std::make_shared<ui::Switch>(SandboxText("sandbox_panel_controls_hold"), false, [this](bool v) {
    if (controls) controls->OnHoldToChangeSizeChanged(v);
  });
  // A second switch for the same field as in the view panel. This one goes through `controls`, the
  // other sets the field directly, and Update shows the field's real visibility in both.
  visualizeSwitch = std::make_shared<ui::Switch>(SandboxText("sandbox_panel_view_field"), false, [this](bool v) {
    if (controls) controls->OnVisualizeChanged(v);
  });
  controlsPanel->AddRow({collisionsSwitch}, 48);
  controlsPanel->AddRow({holdSwitch}, 48);
  controlsPanel->AddRow({visualizeSwitch}, 48);
  controlsPanel->AddRow({BackChip(static_cast<int>(S::Active))}, 56);

  // Floating buttons away from the thumb's resting place: the sandbox button at the bottom right,
  // delete at the top right, under the camera button.
  auto sb = std::make_shared<ui::IconButton>("brush", go(S::Active));
  sb->color = eng::Color::White();
  sb->background = ui::colors::kAccent;
  sb->elevationDp = 6;
  sandboxButton = FloatingButton(sb, {1, 1}, {1, 1}, {-16, -16});
  editDeleteButton = std::make_shared<ui::IconButton>("delete", [this] {
    if (editor) editor->OnDestroyClicked();
    // Deleting leaves no body to customise, so the toolbar comes back.
    if (sandboxUI) sandboxUI->ChangeState(S::Active);
  });
  editDeleteButton->color = eng::Color::White();
  editDeleteButton->background = ui::colors::kError;
  editDeleteButton->elevationDp = 4;
  deleteButton = FloatingButton(editDeleteButton, {1, 0}, {1, 0}, {-16, 80});

  // Has to run before the views are opened below, because the quick size views are in that list.
  BuildBodyNavigation();

  // Unlike the click handlers, which test their links at each click, these links are read once.
  // `sandboxUI`, `uiRoot`, `bodyUI`, `editor` and `customizeButton` must be set before Build, or
  // the part that needs them is skipped for good.
  if (sandboxUI) {
    sandboxUI->sandboxButton = sandboxButton;
    sandboxUI->mainPanel = main;
    sandboxUI->bodyCustomizePanel = customize;
    sandboxUI->massPanel = mass;
    sandboxUI->radiusPanel = radius;
    sandboxUI->gravityPanel = gravity;
    sandboxUI->colorPanel = color;
    sandboxUI->goalPanel = goal;
    sandboxUI->timePanel = time;
    sandboxUI->viewPanel = view;
    sandboxUI->controlsPanel = controlsPanel;
  }
  // Opened once, hidden until their state shows them; kept for the whole run.
  if (uiRoot)
    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
             sandboxButton, deleteButton, main, customize, mass, radius, gravity, color, goal, time, view, controlsPanel,
             quickButton, quickBar, quickMass, quickRadius})
      uiRoot->Open(v);
  // The body UI gets the whole view, to show or hide it; the editor gets the button inside.
  if (bodyUI) bodyUI->deleteUIButton = deleteButton;
  if (editor) editor->deleteButton = editDeleteButton;
  if (customizeButton) customizeButton->button = customizeIcon;
}

// Brings the controls up to date from the editor, universe and time. Without an editor nothing is
// refreshed, not even the time and view panels; without a current body only the body's own
// controls keep their last values.
void SandboxPanels::Update() {
  if (!editor) return;
  Body* b = editor->body();
  if (b) {
    // The title is put together in a member string, so its memory is reused from one call to the
    // next.
    _title.clear();
    if (editor->isTemplate()) {
      // Looked up once, when a template is first edited, and reused after that.
      if (_newBodyTitle.empty()) _newBodyTitle = SandboxText("sandbox_panel_new_body") + " \xC2\xB7 ";
      _title += _newBodyTitle;
    }
    _title += editor->description();
    // Copied only when it differs, which spares a string assignment while nothing changes.
    if (customize->title != _title) customize->title = _title;
    for (int t = 0; t < static_cast<int>(typeChips.size()); ++t) typeChips[static_cast<size_t>(t)]->selected = editor->type() == t;
    fixedSwitch->setValue(editor->fixedPosition());
    // A slider being dragged delivers its own value; the others follow the body.
    if (!massSlider->pressed()) massSlider->setValue(editor->mass());
    if (!radiusSlider->pressed()) radiusSlider->setValue(editor->radius());
    if (!gravitySlider->pressed()) gravitySlider->setValue(editor->effect());
    if (!goalSlider->pressed()) goalSlider->setValue(static_cast<float>(editor->goal()));
    if (!quickMassSlider->pressed()) quickMassSlider->setValue(editor->mass());
    if (!quickRadiusSlider->pressed()) quickRadiusSlider->setValue(editor->radius());
    quickMassChip->selected = quickMass->isShownOrShowing();
    quickRadiusChip->selected = quickRadius->isShownOrShowing();
    // Tried again while the palette is empty, so a ResourceManager that appears later is still
    // picked up; once filled, it is not fetched again.
    if (_palette.empty())
      if (ResourceManager* resources = ResourceManager::instance()) _palette = resources->colors();
    const std::vector<eng::Color>& palette = _palette;
    const eng::Color c = b->color();
    for (size_t i = 0; i < swatches.size() && i < palette.size(); ++i) {
      const eng::Color& p = palette[i];
      // Compares with a tolerance because the colours are floats. One step of an 8-bit channel is
      // about 0.0039, so 0.002 absorbs rounding yet keeps neighbouring colours apart. Alpha is
      // ignored.
      swatches[i]->selected = std::abs(p.r - c.r) < 0.002f && std::abs(p.g - c.g) < 0.002f && std::abs(p.b - c.b) < 0.002f;
      // A black hole's colour cannot be picked, so its swatches stop responding.
      swatches[i]->interactable = b->type() != Body::Type::BlackHole;
    }
    // A template and a body that is not dynamic are left out, and their trajectory keeps the
    // visibility it had.
    if (b->trajectory && !editor->isTemplate() && b->dynamic()) b->trajectory->setVisible(showSelectedPath);
  }
  randomColorSwitch->setValue(editor->randomColor());
  // The quick size bar belongs to the toolbar: it shows with it and goes with it.
  const bool toolbar = sandboxUI && sandboxUI->state() == SandboxUIFSM::State::Active;
  // Acts only when the toolbar appears or disappears. Doing this on every call would close the
  // strip right after the player opened it.
  if (navigation && toolbar != _toolbarShown) {
    _toolbarShown = toolbar;
    if (!toolbar) {
      navigation->Hide();
      // Hidden after the navigation, which also holds this button, so it ends up hidden whatever
      // the call before did with it.
      quickButton->Hide();
    } else if (!navigation->visible()) {
      quickButton->Show();
    }
  }
  if (TimeManager* t = TimeManager::instance()) {
    pauseChip->selected = t->paused;
    resumeChip->selected = !t->paused;
    // Comparing floats exactly works here because the chips assign values from this same array. A
    // speed set elsewhere that is not among the five marks no chip, and neither does a pause.
    for (size_t i = 0; i < speedChips.size(); ++i) speedChips[i]->selected = !t->paused && t->_globalSpeed == kSpeeds[i];
  }
  if (universe) {
    // An endless trail has no length to show, so the slider rests at its maximum and is disabled
    // until the switch is turned off. While the player drags it, the slider keeps its own value.
    if (!trailSlider->pressed()) trailSlider->setValue(universe->trailDurationInfinity() ? kTrailMax : universe->trailDuration());
    trailSlider->interactable = universe->trailDurationNotInfinity();
    trailInfiniteSwitch->setValue(universe->trailDurationInfinity());
    const bool fieldShown = field && field->visible();
    fieldSwitch->setValue(fieldShown);
    visualizeSwitch->setValue(fieldShown);
    collisionsSwitch->setValue(universe->collisionsDisabled());
    holdSwitch->setValue(universe->holdToChangeSize);
  }
}
