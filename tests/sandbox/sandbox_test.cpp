// The sandbox in the real headless scene, driven by taps, drags and typing as a player makes them,
// publishing to the real level service in this process with the limits it runs with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/time_manager.h"
#include "engine/draw_list.h"
#include "engine/kvstore.h"
#include "engine/uuid.h"
#include "levels/home.h"
#include "levels/level.h"
#include "levels/level_button.h"
#include "levels/levels.h"
#include "levels/navigation_fsm.h"
#include "sandbox/body_editor.h"
#include "sandbox/body_toolbar.h"
#include "sandbox/body_ui_fsm.h"
#include "sandbox/sandbox_manager.h"
#include "sandbox/sandbox_panels.h"
#include "sandbox/sandbox_publish_fsm.h"
#include "sandbox/sandbox_ui_fsm.h"
#include "services/data_manager.h"
#include "services/resource_manager.h"
#include "simulation/body.h"
#include "simulation/body_factory.h"
#include "simulation/universe.h"
#include "tests/network/network_fixture.h"
#include "tests/support/pair_loop.h"
#include "ui/ui_root.h"
#include "visuals/body_trajectory.h"
#include "visuals/field_visualization.h"

namespace {

using State = SandboxUIFSM::State;
using Publish = SandboxPublishFSM::State;

class SandboxTest : public HeadlessGame {
 protected:
  SandboxTest() : HeadlessGame("sandbox"), service(nettest::TestServiceConfig(dir)) {}

  void SetUp() override {
    ASSERT_FALSE(dir.empty());
    std::string error;
    server = nettest::StartTestService(service, &error);
    ASSERT_NE(server, nullptr) << error;
    ASSERT_NO_FATAL_FAILURE(Prepare());
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_NO_FATAL_FAILURE(OpenSandboxByTouch());
  }
  // What earlier runs left in the data folder, and a look at each run's first screen, for tests that
  // need them.
  virtual void Prepare() {}
  virtual void AtFirstScreen() {}
  // Writes the stored text of `key` in the data folder's store, as an earlier run of the game did.
  void Store(const std::string& key, const std::string& text) {
    eng::KeyValueStore store;
    ASSERT_TRUE(store.Open((dataDir / DataManager::kDatabaseFileName).string()));
    ASSERT_TRUE(store.Set(DataManager::kDataset, key, text));
  }
  void TearDown() override {
    // The scene goes before the service stops, so that no open connection keeps it waiting.
    Stop();
    if (server) server->Stop();
  }

  // One run of the game on this test's data folder, on its home screen.
  void StartGame() {
    http = LoopbackHttpSettings();
    options.serverUrl = "http://127.0.0.1:" + std::to_string(server->port());
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_TRUE(WaitUntil([] { return !DataManager::instance()->syncing(); }));
    ASSERT_NO_FATAL_FAILURE(AtFirstScreen());
    // A player with no level finished starts in level 1's intro: START, then the home button.
    GoHomeByTap();
    ASSERT_EQ(game.navigation->state(), NavigationState::Home);
  }
  void Restart() {
    Stop();
    ASSERT_NO_FATAL_FAILURE(StartGame());
  }
  // The home screen's create button; a first visit shows the introduction, closed by its button.
  void OpenSandboxByTouch() {
    Tap(HomeButton("brush"));
    ASSERT_EQ(game.navigation->state(), NavigationState::Sandbox);
    if (auto intro = TopDialog(); intro && intro->affirmativeButton() && !intro->dismissiveButton())
      Tap(intro->affirmativeButton());
    ASSERT_EQ(game.sandboxUI->state(), State::Active);
  }

  SandboxPanels& panels() { return *game.sandbox.panels; }
  BodyEditor& editor() { return *game.sandbox.editor; }
  // The Strings text of `key`; a key the resources lack fails the test rather than compare "" to "".
  static std::string T(const char* key) {
    const std::string text = ResourceManager::instance()->strings().text(key);
    EXPECT_FALSE(text.empty()) << "no text for " << key;
    return text;
  }
  static std::vector<eng::Color> Palette() { return ResourceManager::instance()->colors(); }

  const ui::Control* HomeButton(const std::string& icon) {
    for (const auto& e : game.ui.homePanel->entries)
      if (auto b = std::dynamic_pointer_cast<ui::IconButton>(e.control); b && b->icon == icon) return b.get();
    return nullptr;
  }
  const ui::Control* HudButton(const std::string& icon) {
    for (const auto& e : game.ui.hud->entries)
      if (auto b = std::dynamic_pointer_cast<ui::IconButton>(e.control); b && b->icon == icon) return b.get();
    return nullptr;
  }
  const ui::Control* MainButton(const std::string& icon) {
    for (const auto& row : panels().main->rows)
      for (const auto& c : row.controls)
        if (auto b = std::dynamic_pointer_cast<ui::IconButton>(c); b && b->icon == icon) return b.get();
    return nullptr;
  }
  static const ui::Control* Chip(const SandboxPanel& panel, const char* key) {
    const std::string label = T(key);
    for (const auto& row : panel.rows)
      for (const auto& c : row.controls)
        if (auto chip = std::dynamic_pointer_cast<ChoiceChip>(c); chip && chip->text == label) return chip.get();
    return nullptr;
  }
  std::string SnackbarText() const {
    auto s = game.uiRoot->currentSnackbar();
    return s && s->isShownOrShowing() ? s->text : std::string();
  }
  std::string ToastText() const {
    auto t = Top<ui::Toast>();
    return t ? t->text : std::string();
  }
  void TapSnackbarAction() {
    auto s = game.uiRoot->currentSnackbar();
    ASSERT_TRUE(s && s->isShownOrShowing() && s->actionButton());
    Tap(s->actionButton());
  }
  void TapItem(int i) {
    auto d = TopDialog();
    ASSERT_TRUE(d);
    ASSERT_LT(i, d->itemCount());
    Tap(d->item(i));
  }
  void TapAffirmative() {
    auto d = TopDialog();
    ASSERT_TRUE(d && d->affirmativeButton());
    Tap(d->affirmativeButton());
  }
  void TapBackground() { Tap(eng::Vec2{4, 4}); }

  eng::Vec2 ScreenOf(const Body* b) { return loop->camera().WorldToScreen(b->position()); }
  void TapBody(const Body* b) { Tap(ScreenOf(b)); }

  // Picks preset `preset` with the add button's list, then taps empty space at `p`: the new body.
  Body* PlaceByTouch(int preset, eng::Vec2 p) {
    if (preset >= 0) {
      Tap(panels().customizeIcon.get());
      auto list = TopDialog();
      EXPECT_TRUE(list && list->itemCount() > preset);
      if (!list || list->itemCount() <= preset) return nullptr;
      Tap(list->item(preset));
    }
    EXPECT_EQ(game.sandboxUI->state(), State::Active);
    const size_t before = game.universe->bodies().size();
    Tap(p);
    if (game.universe->bodies().size() != before + 1) return nullptr;
    return game.universe->bodies().back();
  }

  // A finger on the slider's thumb, sliding to where `value` sits on the track, then lifted.
  void DragSlider(const ui::Slider& s, float value) {
    const ui::UIContext& ctx = game.uiRoot->context();
    const float left = s.rect().x + ctx.px(8), width = s.rect().width - ctx.px(16), y = s.rect().y + ctx.px(48);
    auto xOf = [&](float v) { return left + width * (v - s.min) / (s.max - s.min); };
    const float from = xOf(s.value()), to = xOf(value);
    std::string script = eng::Format("0 down 0 {0} {1}\n", from, y);
    for (int i = 1; i <= 5; ++i) script += eng::Format("{0} move 0 {1} {2}\n", 0.04 * i, from + (to - from) * i / 5.0f, y);
    script += "0.25 up 0\n";
    Play(script);
    RunScript(0.2f);
  }

  // A tap into the field, then the backspace key once for each code point of `text`.
  void Erase(const ui::Control* field, const std::string& text) {
    Tap(field);
    std::string script;
    int n = 0;
    for (unsigned char c : text)
      if ((c & 0xC0) != 0x80) script += eng::Format("{0} key Backspace\n", 0.02 * n++);
    Play(script);
    RunScript();
  }
  std::vector<std::string> Events() {
    std::vector<std::string> out;
    std::ifstream in(dataDir / "analytics" / "engine.jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line).value("event", ""));
    return out;
  }
  void Finish() { Tap(MainButton("done")); }

  // What the service lists as recent, asked without the game.
  nlohmann::json ServiceRecent() {
    testhttp::Client direct("127.0.0.1", server->port());
    auto r = direct.Get("/prod/levels/recent");
    EXPECT_TRUE(r && r->status == 200);
    if (!r || r->status != 200) return nlohmann::json::array();
    return nlohmann::json::parse(r->body)["Items"];
  }
  // The info edit dialog's fields are title, description and author.
  void TypeInfo(const std::string& title, const std::string& author) {
    auto info = TopDialog();
    ASSERT_TRUE(info && info->content().size() == 3u);
    if (!title.empty()) Type(info->content()[0].get(), title);
    if (!author.empty()) Type(info->content()[2].get(), author);
  }
  // A black hole alone, saved as a copy and published as an exhibit with the given info. Stops once
  // the upload is sent.
  void PublishExhibitByTouch(const std::string& title, const std::string& author) {
    ASSERT_NE(PlaceByTouch(3, {270, 420}), nullptr);
    Finish();
    TapItem(0);  // a copy
    ASSERT_EQ(game.sandboxPublish->state(), Publish::Finalize);
    TapItem(0);  // exhibit
    TapAffirmative();
    ASSERT_EQ(game.sandboxPublish->state(), Publish::EditInfo);
    ASSERT_NO_FATAL_FAILURE(TypeInfo(title, author));
    auto info = TopDialog();
    ASSERT_TRUE(info && info->affirmativeButton());
    // Frame by frame from the tap on: the answer is the service's, and comes in a later frame.
    const eng::Vec2 done = info->affirmativeButton()->rect().center();
    Play(eng::Format("0 down 0 {0} {1}\n0.05 up 0\n", done.x, done.y));
    ASSERT_TRUE(RunUntil([this] { return game.sandboxPublish->state() == Publish::Uploading; }, 2.0f));
    EXPECT_EQ(SnackbarText(), T("sandbox_publish_publishing_text"));
  }

  srv::ServerConfig service;
  std::unique_ptr<srv::LevelServer> server;
};

TEST_F(SandboxTest, NewCreationIsEmptyWithPresetZeroTemplate) {
  EXPECT_EQ(game.bodyUI->state(), BodyUIFSM::State::Create);
  EXPECT_EQ(game.universe->numActiveBodies(), 0);
  const BodyData& p0 = ResourceManager::instance()->presets().bodies[0];
  EXPECT_FLOAT_EQ(game.templateBody->mass(), p0.mass);
  EXPECT_FLOAT_EQ(game.templateBody->radius(), p0.radius);
  EXPECT_EQ(game.level->id.size(), 36u);
  EXPECT_EQ(game.level->creationType, LevelCreationType::Ambiguous);
  EXPECT_EQ(game.level->visibility, LevelVisibility::Local);
  EXPECT_TRUE(game.level->title.value_or("").empty());
  EXPECT_TRUE(DataManager::instance()->sandboxIntroSeen());
}

// The body's panels, by touch: the sliders by dragging, the swatches, type chips and the fixed switch
// by tapping, and each panel's back chip.
TEST_F(SandboxTest, BodyPanelsChangeTheTouchedBody) {
  Body* b = PlaceByTouch(0, {150, 300});
  ASSERT_NE(b, nullptr);
  const float templateMass = game.templateBody->mass();
  TapBody(b);
  ASSERT_EQ(game.sandboxUI->state(), State::BodyCustomize);
  ASSERT_EQ(editor().body(), b);
  EXPECT_TRUE(b->selected());

  struct Case {
    const char* chip;
    State state;
    std::shared_ptr<ui::Slider> slider;
    SandboxPanelPtr panel;
    float value;
    std::function<float()> read;
  };
  const Case cases[] = {
      {"sandbox_panel_mass", State::Mass, panels().massSlider, panels().mass, 7.5f, [b] { return b->mass(); }},
      {"sandbox_panel_radius", State::Radius, panels().radiusSlider, panels().radius, 0.4f, [b] { return b->radius(); }},
      {"sandbox_panel_gravity", State::Gravity, panels().gravitySlider, panels().gravity, -2.0f,
       [b] { return b->effect(); }},
      {"sandbox_panel_goal", State::Goal, panels().goalSlider, panels().goal, 2.0f,
       [b] { return static_cast<float>(b->goal); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip);
    Tap(Chip(*panels().customize, c.chip));
    ASSERT_EQ(game.sandboxUI->state(), c.state);
    DragSlider(*c.slider, c.value);
    EXPECT_NEAR(c.read(), c.value, c.slider->step * 0.51f);
    EXPECT_FLOAT_EQ(c.read(), c.slider->value());
    Tap(Chip(*c.panel, "sandbox_panel_back"));
    ASSERT_EQ(game.sandboxUI->state(), State::BodyCustomize);
  }
  // The template, the next new body, is not what was edited.
  EXPECT_FLOAT_EQ(game.templateBody->mass(), templateMass);

  // The colour panel: a swatch, then its back chip.
  Tap(Chip(*panels().customize, "sandbox_panel_color"));
  ASSERT_EQ(game.sandboxUI->state(), State::Color);
  Tap(panels().swatches[4].get());
  EXPECT_EQ(b->color(), Palette()[4]);
  Tap(Chip(*panels().color, "sandbox_panel_back"));
  ASSERT_EQ(game.sandboxUI->state(), State::BodyCustomize);

  // A black hole is black; back to a planet.
  Tap(panels().typeChips[1].get());
  EXPECT_EQ(b->type(), Body::Type::BlackHole);
  EXPECT_EQ(b->color(), (eng::Color{0, 0, 0, 1}));
  Tap(panels().typeChips[0].get());
  EXPECT_EQ(b->type(), Body::Type::Planet);

  // Fixing it in place says what that means.
  const bool fixedBefore = !b->dynamic();
  Tap(panels().fixedSwitch.get());
  EXPECT_EQ(!b->dynamic(), !fixedBefore);
  EXPECT_EQ(ToastText(), T(fixedBefore ? "sandbox_helptext_fixed_position_false" : "sandbox_helptext_fixed_position_true"));

  // Done deselects; the delete button removes the selected body and leaves the template.
  Tap(Chip(*panels().customize, "sandbox_panel_done"));
  ASSERT_EQ(game.sandboxUI->state(), State::Active);
  EXPECT_EQ(game.bodyUI->state(), BodyUIFSM::State::Create);
  EXPECT_FALSE(b->selected());
  TapBody(b);
  ASSERT_EQ(editor().body(), b);
  Tap(panels().editDeleteButton.get());
  EXPECT_TRUE(b->vanishing());
  EXPECT_TRUE(editor().isTemplate());
  EXPECT_FALSE(panels().editDeleteButton->interactable);
  EXPECT_EQ(game.sandboxUI->state(), State::Active);
}

// Each change a player makes with the sandbox's controls is in the very next gravity step, which
// stays the pair loop's: fixed in place and free again, a mass and a pull from the sheet, a new body,
// one deleted, the clock slowed and paused. Planets pull each other, so every one of them is both.
TEST_F(SandboxTest, GravityStepFollowsEveryChangeFromTheControls) {
  Body* a = PlaceByTouch(0, {120, 260});
  Body* b = PlaceByTouch(0, {420, 260});
  ASSERT_TRUE(a && b);
  Universe& u = *game.universe;
  RunFor(0.2f);
  ExpectStepIsThePairLoop(u);

  TapBody(a);
  ASSERT_EQ(editor().body(), a);
  for (bool fixed : {true, false}) {
    SCOPED_TRACE(fixed ? "fixed" : "free");
    Tap(panels().fixedSwitch.get());
    ASSERT_EQ(a->dynamic(), !fixed);
    ExpectStepIsThePairLoop(u);
  }
  struct Sheet {
    const char* chip;
    std::shared_ptr<ui::Slider> slider;
    SandboxPanelPtr panel;
    float value;
    std::function<float()> read;
  };
  const Sheet sheets[] = {
      {"sandbox_panel_mass", panels().massSlider, panels().mass, 7.5f, [a] { return a->mass(); }},
      {"sandbox_panel_gravity", panels().gravitySlider, panels().gravity, -2.0f, [a] { return a->effect(); }},
  };
  for (const Sheet& c : sheets) {
    SCOPED_TRACE(c.chip);
    Tap(Chip(*panels().customize, c.chip));
    DragSlider(*c.slider, c.value);
    ASSERT_NEAR(c.read(), c.value, c.slider->step * 0.51f);
    ExpectStepIsThePairLoop(u);
    Tap(Chip(*c.panel, "sandbox_panel_back"));
    ASSERT_EQ(game.sandboxUI->state(), State::BodyCustomize);
  }
  Tap(Chip(*panels().customize, "sandbox_panel_done"));
  ASSERT_EQ(game.sandboxUI->state(), State::Active);

  {
    SCOPED_TRACE("a new body");
    ASSERT_NE(PlaceByTouch(0, {270, 200}), nullptr);
    ExpectStepIsThePairLoop(u);
  }
  {
    SCOPED_TRACE("a body deleted");
    TapBody(b);
    ASSERT_EQ(editor().body(), b);
    Tap(panels().editDeleteButton.get());
    ASSERT_TRUE(b->vanishing());
    ExpectStepIsThePairLoop(u);
  }

  Tap(MainButton("schedule"));
  ASSERT_EQ(game.sandboxUI->state(), State::Time);
  {
    SCOPED_TRACE("slowed");
    Tap(panels().speedChips[0].get());
    RunFor(0.35f);
    ExpectStepIsThePairLoop(u);
  }
  {
    SCOPED_TRACE("paused");
    Tap(panels().pauseChip.get());
    RunFor(0.6f);
    ASSERT_TRUE(TimeManager::instance()->paused);
    ExpectStepIsThePairLoop(u);
  }
}

// Values no control of the panels delivers, handed to the editor's handlers as another control
// could: a negative type is ignored, a goal is cut toward zero, setting the fixed state it already
// has says nothing.
TEST_F(SandboxTest, EditorHandlersTakeOddValuesCalmly) {
  Body* b = PlaceByTouch(0, {150, 300});
  ASSERT_NE(b, nullptr);
  TapBody(b);
  ASSERT_EQ(editor().body(), b);
  editor().OnTypeChanged(-1);
  EXPECT_EQ(b->type(), Body::Type::Planet);
  editor().OnGoalChanged(2.9f);
  EXPECT_EQ(b->goal, 2);
  RunFor(2.5f);
  ASSERT_EQ(ToastText(), "");
  editor().OnFixedPositionChanged(!b->dynamic());
  RunFor(0.1f);
  EXPECT_EQ(ToastText(), "");
}

// The universe's panels by their switches, chips and slider: what the player sees changes.
TEST_F(SandboxTest, ViewControlsAndTimePanelsByTouch) {
  FieldVisualization* field = game.fieldVisualization;
  ASSERT_NE(field, nullptr);

  Tap(MainButton("visibility"));
  ASSERT_EQ(game.sandboxUI->state(), State::View);
  Tap(panels().fieldSwitch.get());
  EXPECT_TRUE(field->visible());
  Tap(panels().fieldSwitch.get());
  EXPECT_FALSE(field->visible());
  DragSlider(*panels().trailSlider, 10.0f);
  EXPECT_NEAR(game.universe->trailDuration(), 10.0f, 0.26f);
  Tap(panels().trailInfiniteSwitch.get());
  EXPECT_TRUE(game.universe->trailDurationInfinity());
  Tap(panels().trailInfiniteSwitch.get());
  EXPECT_FALSE(game.universe->trailDurationInfinity());
  Tap(panels().pathSwitch.get());
  EXPECT_TRUE(panels().showSelectedPath);
  Tap(Chip(*panels().view, "sandbox_panel_back"));
  ASSERT_EQ(game.sandboxUI->state(), State::Active);

  // With the path switch on, a moving body that is touched shows where it goes.
  ASSERT_NE(PlaceByTouch(3, {270, 480}), nullptr);
  Body* falling = PlaceByTouch(0, {270, 300});
  ASSERT_NE(falling, nullptr);
  ASSERT_TRUE(falling->dynamic());
  TapBody(falling);
  ASSERT_EQ(editor().body(), falling);
  ASSERT_NE(falling->trajectory, nullptr);
  EXPECT_TRUE(falling->trajectory->visible());
  Tap(Chip(*panels().customize, "sandbox_panel_done"));
  ASSERT_EQ(game.sandboxUI->state(), State::Active);

  // Controls: each switch says what its new position means, and only when it changes.
  Tap(MainButton("tune"));
  ASSERT_EQ(game.sandboxUI->state(), State::Controls);
  struct Switch {
    std::shared_ptr<ui::Switch> control;
    std::function<bool()> read;
    const char* onKey;
    const char* offKey;
  };
  Universe* u = game.universe;
  const Switch switches[] = {
      {panels().collisionsSwitch, [u] { return u->collisionsDisabled(); }, "sandbox_helptext_collisions_disabled_true",
       "sandbox_helptext_collisions_disabled_false"},
      {panels().holdSwitch, [u] { return u->holdToChangeSize; }, "sandbox_helptext_hold_to_change_size_true",
       "sandbox_helptext_hold_to_change_size_false"},
      {panels().visualizeSwitch, [field] { return field->visible(); }, "sandbox_helptext_visualize_true",
       "sandbox_helptext_visualize_false"},
  };
  for (const Switch& s : switches) {
    SCOPED_TRACE(s.onKey);
    ASSERT_FALSE(s.read());
    Tap(s.control.get());
    EXPECT_TRUE(s.read());
    EXPECT_EQ(ToastText(), T(s.onKey));
    Tap(s.control.get());
    EXPECT_FALSE(s.read());
    EXPECT_EQ(ToastText(), T(s.offKey));
  }
  Tap(Chip(*panels().controlsPanel, "sandbox_panel_back"));
  ASSERT_EQ(game.sandboxUI->state(), State::Active);

  // Time: each speed runs the bodies' clock at that speed (easing there over as many seconds); pause
  // nearly stops it, play resumes it at the chosen speed.
  Tap(MainButton("schedule"));
  ASSERT_EQ(game.sandboxUI->state(), State::Time);
  TimeManager* time = TimeManager::instance();
  const float speeds[] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
  ASSERT_EQ(panels().speedChips.size(), std::size(speeds));
  for (size_t i = 0; i < std::size(speeds); ++i) {
    SCOPED_TRACE(speeds[i]);
    Tap(panels().speedChips[i].get());
    RunFor(speeds[i] + 0.1f);
    EXPECT_FLOAT_EQ(time->timeScale(), speeds[i]);
    EXPECT_TRUE(panels().speedChips[i]->selected);
  }
  Tap(panels().pauseChip.get());
  RunFor(0.6f);
  EXPECT_TRUE(time->paused);
  EXPECT_LT(time->timeScale(), 0.1f);
  Tap(panels().resumeChip.get());
  RunFor(4.1f);
  EXPECT_FALSE(time->paused);
  EXPECT_FLOAT_EQ(time->timeScale(), 4.0f);
}

TEST_F(SandboxTest, FirstBlackHoleShowsItsHintOnce) {
  const std::string hint = T("tutorial_select_body");
  ASSERT_NE(PlaceByTouch(3, {200, 400}), nullptr);
  EXPECT_EQ(ToastText(), hint);
  RunFor(3.0f);
  ASSERT_NE(PlaceByTouch(3, {340, 400}), nullptr);
  EXPECT_NE(ToastText(), hint);
  // Nor after a restart on the same data folder.
  ASSERT_NO_FATAL_FAILURE(Restart());
  ASSERT_NO_FATAL_FAILURE(OpenSandboxByTouch());
  ASSERT_NE(PlaceByTouch(3, {270, 400}), nullptr);
  EXPECT_NE(ToastText(), hint);
}

// With a new colour for every body switched on (as it starts), each new body leaves the template
// with another palette colour; switched off, they all keep the template's.
TEST_F(SandboxTest, EveryNewBodyGetsAPaletteColourWhileRandomColourIsOn) {
  auto placeRow = [this](float y) {
    std::vector<eng::Color> colors;
    for (int i = 0; i < 6; ++i) {
      Body* b = PlaceByTouch(i == 0 ? 2 : -1, {70.0f + 80.0f * static_cast<float>(i), y});
      EXPECT_NE(b, nullptr);
      if (b) colors.push_back(b->color());
    }
    return colors;
  };
  ASSERT_TRUE(editor().randomColor());
  const std::vector<eng::Color> random = placeRow(200);
  const std::vector<eng::Color> palette = Palette();
  for (const eng::Color& c : random) EXPECT_NE(std::find(palette.begin(), palette.end(), c), palette.end());
  // Six draws of eighteen colours all alike would happen once in two million runs.
  std::set<std::vector<float>> distinct;
  for (const eng::Color& c : random) distinct.insert({c.r, c.g, c.b, c.a});
  EXPECT_GE(distinct.size(), 2u);

  // The colour panel's switch, reached through the selected body, sets it for the template.
  TapBody(game.universe->bodies().front());
  Tap(Chip(*panels().customize, "sandbox_panel_color"));
  Tap(panels().randomColorSwitch.get());
  EXPECT_FALSE(editor().randomColor());
  Tap(Chip(*panels().color, "sandbox_panel_back"));
  Tap(Chip(*panels().customize, "sandbox_panel_done"));
  ASSERT_EQ(game.sandboxUI->state(), State::Active);
  const eng::Color kept = game.templateBody->color();
  for (int i = 0; i < 3; ++i) {
    Body* b = PlaceByTouch(-1, {120.0f + 140.0f * static_cast<float>(i), 700});
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->color(), kept);
  }
}

// A second body touched right after the first: the first one goes back behind the dimming.
TEST_F(SandboxTest, SelectingASecondBodyQuicklyLeavesOnlyItInFront) {
  Body* first = PlaceByTouch(3, {150, 300});
  Body* second = PlaceByTouch(-1, {390, 300});
  ASSERT_TRUE(first && second);
  const eng::Vec2 a = ScreenOf(first), b = ScreenOf(second);
  Play(eng::Format("0 down 0 {0} {1}\n0.05 up 0\n0.15 down 0 {2} {3}\n0.2 up 0\n", a.x, a.y, b.x, b.y));
  RunScript(1.0f);
  ASSERT_EQ(game.bodyUI->selectedBody(), second);
  EXPECT_EQ(first->gameObject().localPosition().z, 0.0f);
  EXPECT_LT(second->gameObject().localPosition().z, -1.0f);
  eng::DrawList list;
  scene->Draw(list);
  int inFront = 0;
  for (const eng::SpriteCmd& s : list.sprites())
    if (s.layer == eng::DrawLayer::Overlay + 1) ++inFront;
  EXPECT_EQ(inFront, 1);
}

TEST_F(SandboxTest, SelectedBlackHoleKeepsItsGoalCountInFrontOfTheMask) {
  Body* hole = PlaceByTouch(4, {270, 400});
  ASSERT_NE(hole, nullptr);
  ASSERT_EQ(hole->goal, 2);
  TapBody(hole);
  ASSERT_EQ(editor().body(), hole);
  eng::DrawList list;
  scene->Draw(list);
  // The dimming mask covers the screen on the overlay layer; the count must be drawn above it.
  bool masked = false;
  for (const eng::RectCmd& r : list.rects())
    if (r.layer == eng::DrawLayer::Overlay && r.rect.width >= 540.0f && r.rect.height >= 960.0f) masked = true;
  ASSERT_TRUE(masked);
  bool countInFront = false;
  for (const eng::TextCmd& t : list.texts())
    if (list.TextOf(t) == "2" && t.style.layer > eng::DrawLayer::Overlay) countInFront = true;
  EXPECT_TRUE(countInFront);
}

// The quick size bar above the toolbar: its button opens Mass and Size, each with a slider for the
// next body; it goes with the toolbar.
TEST_F(SandboxTest, QuickSizeBarSetsTheNextBody) {
  BodyNavigation* nav = panels().navigation;
  ASSERT_NE(nav, nullptr);
  ASSERT_TRUE(panels().quickButton->isShownOrShowing());
  ASSERT_FALSE(nav->visible());
  int changes = 0;
  nav->OnVisibleChanged.Add(this, [&changes](BodyNavigation*) { ++changes; });

  Tap(panels().quickOpen.get());
  EXPECT_TRUE(nav->visible());
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(panels().quickBar->isShownOrShowing());
  EXPECT_FALSE(panels().quickButton->isShownOrShowing());
  EXPECT_FALSE(panels().quickMass->isShownOrShowing());
  EXPECT_FALSE(panels().quickRadius->isShownOrShowing());

  Tap(panels().quickMassChip.get());
  ASSERT_TRUE(panels().quickMass->isShownOrShowing());
  DragSlider(*panels().quickMassSlider, 5.0f);
  Tap(panels().quickRadiusChip.get());
  EXPECT_FALSE(panels().quickMass->isShownOrShowing());
  ASSERT_TRUE(panels().quickRadius->isShownOrShowing());
  DragSlider(*panels().quickRadiusSlider, 0.3f);
  Body* next = PlaceByTouch(-1, {270, 300});
  ASSERT_NE(next, nullptr);
  EXPECT_NEAR(next->mass(), 5.0f, 0.051f);
  EXPECT_NEAR(next->radius(), 0.3f, 0.0051f);

  Tap(panels().quickClose.get());
  EXPECT_FALSE(nav->visible());
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(panels().quickBar->isShownOrShowing());
  EXPECT_FALSE(panels().quickRadius->isShownOrShowing());
  EXPECT_TRUE(panels().quickButton->isShownOrShowing());

  // Another panel takes the toolbar's place, and the bar goes with it.
  Tap(panels().quickOpen.get());
  ASSERT_TRUE(nav->visible());
  Tap(MainButton("schedule"));
  ASSERT_EQ(game.sandboxUI->state(), State::Time);
  EXPECT_FALSE(nav->visible());
  EXPECT_FALSE(panels().quickBar->isShownOrShowing());
  EXPECT_FALSE(panels().quickButton->isShownOrShowing());
  Tap(Chip(*panels().time, "sandbox_panel_back"));
  EXPECT_TRUE(panels().quickButton->isShownOrShowing());
  nav->OnVisibleChanged.Remove(this);
}

TEST_F(SandboxTest, ClearAsksFirstAndLogsOnlyWhenConfirmed) {
  ASSERT_NE(PlaceByTouch(3, {150, 300}), nullptr);
  ASSERT_NE(PlaceByTouch(5, {390, 300}), nullptr);
  Tap(MainButton("delete_sweep"));
  auto d = TopDialog();
  ASSERT_TRUE(d && d->dismissiveButton());
  Tap(d->dismissiveButton());
  EXPECT_EQ(game.universe->numActiveBodies(), 2);
  Tap(MainButton("delete_sweep"));
  TapAffirmative();
  for (Body* b : game.universe->bodies()) EXPECT_TRUE(b->vanishing());
  auto ev = Events();
  EXPECT_EQ(std::count(ev.begin(), ev.end(), "sandbox.clear"), 1);
}

TEST_F(SandboxTest, SaveAsCopyThenInPlace) {
  ASSERT_NE(PlaceByTouch(5, {270, 300}), nullptr);
  const std::string firstId = game.level->id;
  Finish();
  auto d = TopDialog();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->itemCount(), 2);  // a new creation has no in-place item
  TapItem(0);                     // copy
  const std::string storedId = game.level->id;
  EXPECT_NE(storedId, firstId);
  LevelsData stored = DataManager::instance()->userCreatedLevels();
  ASSERT_EQ(stored.levels.size(), 1u);
  EXPECT_EQ(stored.levels[0].id, storedId);
  EXPECT_EQ(stored.levels[0].visibility, LevelVisibility::Private);
  EXPECT_EQ(game.sandboxPublish->state(), Publish::Finalize);
  TapItem(2);  // go on editing
  EXPECT_EQ(game.sandboxPublish->state(), Publish::Editing);
  EXPECT_EQ(game.sandboxUI->state(), State::Active);

  ASSERT_NE(PlaceByTouch(3, {270, 600}), nullptr);
  Finish();
  ASSERT_EQ(TopDialog()->itemCount(), 3);
  TapItem(0);  // in place
  stored = DataManager::instance()->userCreatedLevels();
  ASSERT_EQ(stored.levels.size(), 1u);
  EXPECT_EQ(stored.levels[0].id, storedId);
  EXPECT_EQ(stored.levels[0].universe.bodies.size(), 2u);
  TapBackground();  // outside the publish choice list ends the flow
  EXPECT_EQ(game.sandboxPublish->state(), Publish::Editing);
  auto ev = Events();
  auto at = [&](const char* e) { return std::find(ev.begin(), ev.end(), e) - ev.begin(); };
  EXPECT_LT(at("level.save.initiate"), at("level.save.success"));
}

// Every copy the player saves is a new creation with an id of its own: a version 4 UUID, as the
// records and the level service take it.
TEST_F(SandboxTest, SavedCopiesGetVersion4Ids) {
  ASSERT_NE(PlaceByTouch(5, {270, 300}), nullptr);
  for (int i = 0; i < 6; ++i) {
    Finish();
    TapItem(i == 0 ? 0 : 1);  // copy (once stored, "in place" comes first)
    ASSERT_EQ(game.sandboxPublish->state(), Publish::Finalize);
    TapItem(2);  // go on editing
  }
  const LevelsData stored = DataManager::instance()->userCreatedLevels();
  ASSERT_EQ(stored.levels.size(), 6u);
  for (const LevelData& level : stored.levels)
    EXPECT_THAT(level.id, testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
}

TEST_F(SandboxTest, LevelNeedsGoalsAndCancelReturnsToToolbar) {
  ASSERT_NE(PlaceByTouch(5, {150, 300}), nullptr);  // an inert planet: no goal
  Finish();
  TapItem(0);
  TapItem(1);  // level, without goals
  EXPECT_EQ(game.sandboxPublish->state(), Publish::PublishLevelRequirement);
  TapAffirmative();
  EXPECT_EQ(game.sandboxPublish->state(), Publish::Finalize);
  TapBackground();
  EXPECT_EQ(game.sandboxPublish->state(), Publish::Editing);

  ASSERT_NE(PlaceByTouch(3, {390, 300}), nullptr);  // a black hole with a goal
  ASSERT_NE(PlaceByTouch(0, {270, 700}), nullptr);  // and a planet of the author's
  Finish();
  TapItem(0);  // in place
  TapItem(1);  // level
  TapAffirmative();
  ASSERT_EQ(game.sandboxPublish->state(), Publish::PlayLevel);
  // The test run starts without the author's planets.
  for (Body* b : game.universe->bodies()) {
    if (b->type() == Body::Type::Planet) {
      EXPECT_TRUE(b->vanishing());
    }
  }
  EXPECT_TRUE(game.universe->shortenTrajectories);
  EXPECT_EQ(SnackbarText(), T("sandbox_publish_level_playing_notification"));
  TapSnackbarAction();
  EXPECT_EQ(game.sandboxPublish->state(), Publish::Editing);
  EXPECT_EQ(game.sandboxUI->state(), State::Active);
  EXPECT_EQ(game.level->creationType, LevelCreationType::Ambiguous);
  EXPECT_FALSE(game.universe->shortenTrajectories);
}

TEST_F(SandboxTest, ExhibitWithMissingThenInvalidInfoThenUpload) {
  Body* hole = PlaceByTouch(3, {270, 420});
  ASSERT_NE(hole, nullptr);
  ASSERT_EQ(hole->goal, 1);
  Finish();
  TapItem(0);
  const std::string storedId = game.level->id;
  TapItem(0);  // exhibit
  TapAffirmative();
  EXPECT_EQ(hole->goal, 0);
  // No title: the info edit dialog, which a background tap does not close.
  EXPECT_EQ(game.sandboxPublish->state(), Publish::EditInfo);
  auto d = TopDialog();
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->modal);
  TapBackground();
  EXPECT_EQ(TopDialog(), d);
  auto field = [&](int i) { return std::dynamic_pointer_cast<ui::TextField>(d->content()[static_cast<size_t>(i)]); };
  Type(field(0).get(), "visit www.example.com");
  Type(field(2).get(), "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x9A\x80");  // Hebrew and a rocket
  EXPECT_FALSE(field(0)->valid());
  TapAffirmative();
  EXPECT_EQ(SnackbarText(), T("sandbox_publish_confirmation_invalid_info"));
  d = TopDialog();
  ASSERT_TRUE(d);
  Erase(field(0).get(), field(0)->text());
  Type(field(0).get(), "Spiral \xF0\x9F\x8C\x80");
  Tap(d->affirmativeButton());
  // The stored creation took the info, kept its id and stayed a private, ambiguous record.
  LevelsData stored = DataManager::instance()->userCreatedLevels();
  ASSERT_EQ(stored.levels.size(), 1u);
  EXPECT_EQ(stored.levels[0].id, storedId);
  EXPECT_EQ(stored.levels[0].title, "Spiral \xF0\x9F\x8C\x80");
  EXPECT_EQ(stored.levels[0].creationType, LevelCreationType::Ambiguous);

  // Uploaded under a new id as a public exhibit, and opened once the service has answered.
  ASSERT_TRUE(WaitUntil([this] { return game.navigation->state() == NavigationState::LevelIntro; }));
  EXPECT_EQ(SnackbarText(), T("sandbox_publish_published_text"));
  const nlohmann::json items = ServiceRecent();
  ASSERT_EQ(items.size(), 1u);
  const nlohmann::json up = nlohmann::json::parse(items[0]["creationData"]["S"].get<std::string>());
  EXPECT_NE(up["id"], storedId);
  EXPECT_EQ(up["creationType"], static_cast<int>(LevelCreationType::Exhibit));
  EXPECT_EQ(up["visibility"], static_cast<int>(LevelVisibility::Public));
  EXPECT_EQ(up["username"], "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x9A\x80");
  EXPECT_EQ(game.level->id, up["id"].get<std::string>());
  EXPECT_EQ(game.sandboxPublish->state(), Publish::Uploading);
  auto mine = DataManager::instance()->myLevels();
  EXPECT_EQ(std::count(mine.begin(), mine.end(), game.level->id), 1);
  auto ev = Events();
  auto at = [&](const char* e) { return std::find(ev.begin(), ev.end(), e) - ev.begin(); };
  EXPECT_LT(at("level.upload.initiate"), at("level.upload.success"));
}

// Published, then taken back by its author from the list of their published creations; the refreshes
// of the recent list meanwhile never announce the player's own upload as a new creation.
TEST_F(SandboxTest, PublishThenDeleteFromThePublishedList) {
  ASSERT_NO_FATAL_FAILURE(PublishExhibitByTouch("Lone hole", "Ada"));
  ASSERT_TRUE(WaitUntil([this] { return game.navigation->state() == NavigationState::LevelIntro; }));
  const std::string id = game.level->id;
  ASSERT_TRUE(WaitUntil([&] {
    for (const LevelData& l : game.recentLevels->buttonRecords())
      if (l.id == id) return true;
    return false;
  }));
  const std::string notice = T("new_creations_notification_show");
  auto snackbar = game.uiRoot->currentSnackbar();
  EXPECT_FALSE(snackbar && snackbar->isShownOrShowing() && snackbar->actionText == notice);

  // Later, from the drawer's list of the player's published creations: its info's first item deletes it.
  Tap(HudButton("home"));
  for (int i = 0; i < 2 && game.navigation->state() != NavigationState::Home; ++i) Tap(HudButton("home"));
  ASSERT_EQ(game.navigation->state(), NavigationState::Home);
  Tap(HomeButton("view_module"));
  ASSERT_TRUE(game.ui.drawer->isPanelOpen());
  TapTab(game.ui.tabs.get(), 2);
  ASSERT_EQ(game.ui.tabs->currentPage(), 2);
  const LevelButton* published = nullptr;
  for (const LevelButton* b : game.userPublicLevels->levelButtons())
    if (b->levelData.id == id) published = b;
  ASSERT_NE(published, nullptr);
  Tap(published->tile.get());
  auto info = TopDialog();
  ASSERT_TRUE(info && info->itemCount() >= 2);
  ASSERT_EQ(info->item(0)->text, T("level_info_delete"));
  Tap(info->item(0));
  TapAffirmative();
  ASSERT_TRUE(WaitUntil([this] { return game.navigation->state() == NavigationState::Home; }));
  RunFor(0.5f);
  EXPECT_EQ(SnackbarText(), T("delete_level_success"));
  EXPECT_TRUE(DataManager::instance()->userPublicLevels().levels.empty());
  EXPECT_TRUE(ServiceRecent().empty());
  ASSERT_TRUE(WaitUntil([this] { return game.userPublicLevels->count() == 0; }));

  // Nor does the next refresh of the recent list find anything new.
  OpenDrawerByTap();
  ASSERT_TRUE(game.ui.drawer->isPanelOpen());
  RunFor(0.6f);
  snackbar = game.uiRoot->currentSnackbar();
  EXPECT_FALSE(snackbar && snackbar->isShownOrShowing() && snackbar->actionText == notice);
}

// What the service refuses, said by the service in a later frame: the flow returns to the toolbar and
// the creation stays in the sandbox.
enum class Refusal { TooManyUploads, TitleTheServiceRefuses };

class RefusedUpload : public SandboxTest, public ::testing::WithParamInterface<Refusal> {
 protected:
  RefusedUpload() {
    if (GetParam() != Refusal::TitleTheServiceRefuses) return;
    // The service's word list is newer than the game's: it knows a word the game does not.
    const std::filesystem::path words = dir / "service_text_check";
    std::filesystem::create_directories(words);
    std::ofstream(words / "words.txt") << "[en]\nzorblax\n";
    std::filesystem::copy_file(std::filesystem::path(TESSALY_TEXT_CHECK_DIR) / "tlds.txt", words / "tlds.txt");
    service.textCheckDir = words.string();
  }
};

TEST_P(RefusedUpload, ReturnsToTheToolbar) {
  std::string title = "Lone hole";
  if (GetParam() == Refusal::TooManyUploads) {
    // The player's identity used up its uploads for the minute elsewhere (another copy of the game
    // with the same data, say): the service counts uploads per identity.
    const auto token = DataManager::instance()->identityToken();
    ASSERT_TRUE(token);
    testhttp::Client other("127.0.0.1", server->port());
    const testhttp::Headers auth = {{"Authorization", "Bearer " + *token}};
    for (int i = 0; i < service.rateLimits.uploadPerIdentity.count; ++i)
      other.Post("/prod/levels", auth, "{}", "application/json");
  } else {
    title = "Zorblax nebula";
  }
  ASSERT_NO_FATAL_FAILURE(PublishExhibitByTouch(title, "Ada"));
  const std::string id = game.level->id;
  ASSERT_TRUE(WaitUntil([this] { return game.sandboxPublish->state() == Publish::Editing; }));
  EXPECT_EQ(SnackbarText(), T("sandbox_publish_publishing_failed_text"));
  RunFor(0.6f);
  EXPECT_EQ(game.navigation->state(), NavigationState::Sandbox);
  EXPECT_EQ(game.sandboxUI->state(), State::Active);
  EXPECT_EQ(game.level->id, id);
  EXPECT_EQ(game.universe->numActiveBodies(), 1);
  EXPECT_TRUE(DataManager::instance()->userPublicLevels().levels.empty());
  EXPECT_TRUE(ServiceRecent().empty());
  // Still the player's own, should the same creation go up later.
  auto mine = DataManager::instance()->myLevels();
  EXPECT_EQ(std::count(mine.begin(), mine.end(), id), 1);
  auto ev = Events();
  EXPECT_NE(std::find(ev.begin(), ev.end(), "level.upload.failure"), ev.end());
}

INSTANTIATE_TEST_SUITE_P(Service, RefusedUpload,
                         ::testing::Values(Refusal::TooManyUploads, Refusal::TitleTheServiceRefuses),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                           return info.param == Refusal::TooManyUploads ? std::string("TooManyUploads")
                                                                        : std::string("TitleTheServiceRefuses");
                         });

// A creation with as many bodies as a stored creation may hold: the sandbox adds no more and says
// why, so that saving it keeps every stored creation readable, across a restart too.
class FullCreation : public SandboxTest {
 protected:
  static constexpr size_t kMax = RecordLimits::kMaxBodies;
  void Prepare() override {
    LevelData keep;
    keep.id = eng::NewUuid();
    keep.visibility = LevelVisibility::Private;
    keep.title = "Keep me";
    keep.universe.bodies.resize(1);
    keep.universe.bodies[0].mass = 1.0f;
    keep.universe.bodies[0].radius = 0.12f;
    full.id = eng::NewUuid();
    full.visibility = LevelVisibility::Private;
    full.title = "Crowded";
    // Fixed, weightless bodies below the screen, one short of the limit; the player adds the last.
    for (int row = 0; full.universe.bodies.size() < kMax - 1; ++row)
      for (int col = 0; col < 50 && full.universe.bodies.size() < kMax - 1; ++col) {
        BodyData b;
        b.type = BodyType::InertPlanet;
        b.dynamic = false;
        b.effect = 0.0f;
        b.mass = 1.0f;
        b.radius = 0.05f;
        b.position = {-9.8f + 0.4f * static_cast<float>(col), -6.0f - 0.3f * static_cast<float>(row)};
        full.universe.bodies.push_back(b);
      }
    full.bodyTemplate.mass = 1.0f;
    full.bodyTemplate.radius = 0.12f;
    Store("UserCreatedLevels", ToJsonText(LevelsData{{keep, full}}));
  }
  // A tap, then only `settle` seconds for what it starts.
  void QuickTap(eng::Vec2 p, float settle) {
    Play(eng::Format("0 down 0 {0} {1}\n0.03 up 0\n", p.x, p.y));
    RunScript(settle);
  }
  LevelData full;
};

TEST_F(FullCreation, TakesNoMoreBodiesAndStaysStored) {
  // The stored creation opens from the drawer's own creations; a tap beside its info opens one's own
  // private creation in the sandbox. From here on every frame moves two thousand bodies: the taps
  // wait only as long as what they start takes (a dialog's 0.5 s hide before its callback).
  Tap(HudButton("home"));
  Tap(HomeButton("view_module"));
  ASSERT_TRUE(game.ui.drawer->isPanelOpen());
  TapTab(game.ui.tabs.get(), 2);
  ASSERT_EQ(game.ui.tabs->currentPage(), 2);
  const LevelButton* crowded = nullptr;
  for (const LevelButton* b : game.userLevels->levelButtons())
    if (b->levelData.id == full.id) crowded = b;
  ASSERT_NE(crowded, nullptr);
  QuickTap(crowded->tile->rect().center(), 0.1f);
  ASSERT_TRUE(TopDialog());
  QuickTap({532, 500}, 0.55f);
  ASSERT_EQ(game.navigation->state(), NavigationState::Sandbox);
  ASSERT_EQ(game.level->id, full.id);
  ASSERT_EQ(game.universe->bodies().size(), kMax - 1);

  QuickTap({150, 300}, 0.05f);
  EXPECT_EQ(game.universe->bodies().size(), kMax);
  QuickTap({390, 300}, 0.05f);
  EXPECT_EQ(ToastText(), eng::Format(T("sandbox_body_limit"), kMax));
  EXPECT_EQ(game.universe->bodies().size(), kMax);

  // Saved in place, the way the player keeps working on it.
  QuickTap(MainButton("done")->rect().center(), 0.1f);
  ASSERT_TRUE(TopDialog() && TopDialog()->itemCount() == 3);
  QuickTap(TopDialog()->item(0)->rect().center(), 0.55f);
  ASSERT_EQ(SnackbarText(), T("sandbox_publish_saved_text"));
  ASSERT_NO_FATAL_FAILURE(Restart());
  const LevelsData stored = DataManager::instance()->userCreatedLevels();
  ASSERT_EQ(stored.levels.size(), 2u);
  EXPECT_EQ(stored.levels[0].title, "Keep me");
  EXPECT_EQ(stored.levels[1].id, full.id);
  EXPECT_EQ(stored.levels[1].universe.bodies.size(), kMax);
}

// A stored list that the game cannot read (cut off by a broken write of some earlier version) is kept
// aside before any save replaces it, and the player is told that nothing was deleted.
class UnreadableStoredCreations : public SandboxTest {
 protected:
  static constexpr const char* kBroken = R"({"levels":[{"id":"0a1b","title":"My best one","universe":{"bod)";
  void Prepare() override { Store("UserCreatedLevels", kBroken); }
  void AtFirstScreen() override {
    toastAtStart = ToastText();
    shownAt = now;
  }
  std::string toastAtStart;
  double shownAt = 0.0;
};

// The fixture went home from level 1 and opened the sandbox by touch, well within the notice's time:
// the notice is still there, and goes once its own time is over, not a new one.
TEST_F(UnreadableStoredCreations, TheNoticeOutlastsLeavingTheFirstLevel) {
  ASSERT_EQ(toastAtStart, T("stored_list_kept_aside"));
  ASSERT_LT(now - shownAt, 4.0);
  EXPECT_EQ(ToastText(), T("stored_list_kept_aside")) << (now - shownAt) << " s after it was shown";
  ASSERT_TRUE(RunUntil([this] { return ToastText().empty(); }, 10.0f));
  EXPECT_NEAR(now - shownAt, 6.5, 0.7) << "the notice's time, counted from its first showing";
}

TEST_F(UnreadableStoredCreations, AreKeptAsideAndThePlayerIsTold) {
  EXPECT_EQ(toastAtStart, T("stored_list_kept_aside"));
  ASSERT_NE(PlaceByTouch(3, {270, 400}), nullptr);
  Finish();
  TapItem(0);  // a copy: the first stored creation of the new list
  ASSERT_EQ(SnackbarText(), T("sandbox_publish_saved_text"));
  TapItem(2);
  ASSERT_NO_FATAL_FAILURE(Restart());
  EXPECT_EQ(DataManager::instance()->userCreatedLevels().levels.size(), 1u);
  EXPECT_EQ(DataManager::instance()->Get("UserCreatedLevels.Unreadable.1"), std::string(kBroken));
  // The list reads again: no notice this time.
  EXPECT_NE(toastAtStart, T("stored_list_kept_aside"));
}

// The info edit dialog's fields, in order title, description, author; typing goes through the root's
// focus the way the platform delivers it.
class InfoEditDialogTest : public SandboxTest {
 protected:
  void Open() {
    Tap(MainButton("edit"));
    ASSERT_EQ(game.sandboxUI->state(), State::InfoEdit);
    dialog = TopDialog();
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->content().size(), 3u);
  }
  std::shared_ptr<ui::TextField> Field(size_t i) {
    return std::dynamic_pointer_cast<ui::TextField>(dialog->content().at(i));
  }
  void TypeInto(size_t i, std::string_view text) {
    auto f = Field(i);
    Tap(f.get());
    ASSERT_EQ(game.uiRoot->focusedField(), f.get());
    Play("0 text \"" + std::string(text) + "\"");
    RunScript();
  }
  // Backspace pressed once for each character of `text`, at the end of field i.
  void EraseFrom(size_t i, std::string_view text) {
    auto f = Field(i);
    Tap(f.get());
    ASSERT_EQ(game.uiRoot->focusedField(), f.get());
    std::string script;
    int presses = 0;
    for (unsigned char ch : text)
      if ((ch & 0xC0) != 0x80) script += eng::Format("{0} key Backspace\n", 0.03 * presses++);
    if (script.empty()) return;
    Play(script);
    RunScript();
  }
  std::shared_ptr<ui::Dialog> dialog;
};

TEST_F(InfoEditDialogTest, StartsFromTheLevelAndTypingEditsTheLiveLevel) {
  Open();
  EXPECT_EQ(Field(0)->text(), "");
  EXPECT_EQ(DataManager::instance()->username(), std::nullopt);
  TypeInto(0, "Orbit");
  EXPECT_EQ(game.level->title, "Orbit");
  TypeInto(1, "Two suns \xF0\x9F\x8C\x9E");
  EXPECT_EQ(game.level->description, "Two suns \xF0\x9F\x8C\x9E");
  EXPECT_EQ(game.level->title, "Orbit");
  TypeInto(2, "Ada L.");
  EXPECT_EQ(game.level->username, "Ada L.");
  // The author name is stored at once: the next new creation carries it.
  EXPECT_EQ(DataManager::instance()->username(), "Ada L.");
  // Closing it by its button returns to the toolbar.
  Tap(dialog->affirmativeButton());
  ASSERT_EQ(game.sandboxUI->state(), State::Active);

  // The dialog opens again on what was typed.
  Open();
  EXPECT_EQ(Field(0)->text(), "Orbit");
  EXPECT_EQ(Field(1)->text(), "Two suns \xF0\x9F\x8C\x9E");
  EXPECT_EQ(Field(2)->text(), "Ada L.");
  TapBackground();
  ASSERT_EQ(game.sandboxUI->state(), State::Active);

  // A new creation from the home screen opens with an empty title and the stored author.
  Tap(HudButton("home"));
  ASSERT_NO_FATAL_FAILURE(OpenSandboxByTouch());
  Open();
  EXPECT_EQ(Field(0)->text(), "");
  EXPECT_EQ(Field(1)->text(), "");
  EXPECT_EQ(Field(2)->text(), "Ada L.");
}

TEST_F(InfoEditDialogTest, OffensiveWordsAndAddressesMarkTheFieldUntilRemoved) {
  struct Case {
    const char* clean;
    const char* added;
  };
  const Case cases[] = {
      {"Orbit of the", " ASSHOLE"},
      {"Sonne", " Schei\xC3\x9F" "e"},
      {"visit", " www.example.com"},
      // Typed the way people dodge a plain comparison.
      {"Orbit", " fu\u200Dck"},
      {"Orbit", " fu\u0441k"},                                    // a Cyrillic letter
      {"Orbit", " \U0001D41F\U0001D42E\U0001D41C\U0001D424"},  // mathematical bold
      {"Orbit", " \u202Ekcuf\u202C"},                            // shown reversed
      {"visit", " evil.xn--p1ai"},
      {"visit", " evil\u2024com"},
      {"write", " me@localhost"},
  };
  Open();
  auto f = Field(0);
  EraseFrom(0, f->text());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.added);
    TypeInto(0, c.clean);
    EXPECT_TRUE(f->valid());
    TypeInto(0, c.added);
    const std::string typed = std::string(c.clean) + c.added;
    EXPECT_FALSE(f->valid());
    EXPECT_EQ(f->invalidMessage, "Text is invalid.");
    // The level still takes the text; publishing refuses it later.
    EXPECT_EQ(game.level->title, typed);
    EraseFrom(0, c.added);
    EXPECT_EQ(f->text(), c.clean);
    EXPECT_TRUE(f->valid());
    EXPECT_EQ(game.level->title, c.clean);
    EraseFrom(0, c.clean);
  }
  // Each field checks its own text.
  TypeInto(0, "Orbit");
  EraseFrom(2, Field(2)->text());
  TypeInto(2, "www.example.com");
  EXPECT_FALSE(Field(2)->valid());
  EXPECT_TRUE(Field(0)->valid());
}

// A title or author name of only invisible characters or no-break spaces looks empty on every list,
// so publishing treats it as missing, as it does an empty one.
TEST_F(InfoEditDialogTest, InvisibleTitleOrAuthorCountsAsMissingWhenPublishing) {
  struct Case {
    const char* what;
    const char* title;
    const char* author;
  };
  const Case cases[] = {
      {"title of zero-width joiners", "\u200D\u200D", "Ada"},
      {"title of no-break spaces", "\u00A0\u00A0", "Ada"},
      {"author of a word joiner and a space", "Orbit", "\u2060 "},
  };
  ASSERT_NE(PlaceByTouch(3, {270, 420}), nullptr);
  Finish();
  TapItem(0);  // a copy
  TapItem(0);  // exhibit
  TapAffirmative();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(game.sandboxPublish->state(), Publish::EditInfo);
    dialog = TopDialog();
    ASSERT_TRUE(dialog);
    for (size_t i : {size_t{0}, size_t{2}})
      if (!Field(i)->text().empty()) Erase(Field(i).get(), Field(i)->text());
    TypeInto(0, c.title);
    TypeInto(2, c.author);
    EXPECT_EQ(Field(0)->text(), c.title);
    TapAffirmative();
    EXPECT_EQ(SnackbarText(), T("sandbox_publish_confirmation_missing_info"));
    EXPECT_TRUE(ServiceRecent().empty());
  }
}

}  // namespace

namespace {

class SandboxGameTest : public HeadlessGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Launch()); }
  const ui::Control* HomeButton(const std::string& icon) {
    for (const auto& e : game.ui.homePanel->entries)
      if (auto b = std::dynamic_pointer_cast<ui::IconButton>(e.control); b && b->icon == icon) return b.get();
    return nullptr;
  }
  const ui::Control* HudButton(const std::string& icon) {
    for (const auto& e : game.ui.hud->entries)
      if (auto b = std::dynamic_pointer_cast<ui::IconButton>(e.control); b && b->icon == icon) return b.get();
    return nullptr;
  }
};

// A new player starts in level 1's intro; opening the sandbox from there must not leave that intro
// under the editor, where a tap beside it would start the level over the creation.
TEST_F(SandboxGameTest, OpeningTheSandboxClosesALevelIntro) {
  RunFor(0.5f);
  ASSERT_EQ(game.navigation->state(), NavigationState::LevelIntro);
  auto intro = game.level->introDialog();
  ASSERT_TRUE(intro && intro->isShownOrShowing());
  game.home->OnCreateButton();
  RunFor(0.6f);
  EXPECT_EQ(game.navigation->state(), NavigationState::Sandbox);
  EXPECT_FALSE(intro->isShownOrShowing());
}

// In a level the planets are the level's: each one launched has the level's own colour, also after
// the sandbox was open.
TEST_F(SandboxGameTest, LevelPlanetsKeepTheLevelsColour) {
  RunFor(0.5f);
  ASSERT_EQ(game.navigation->state(), NavigationState::LevelIntro);
  Tap(TopDialog()->affirmativeButton());
  ASSERT_EQ(game.navigation->state(), NavigationState::Level);
  Tap(HudButton("home"));
  ASSERT_EQ(game.navigation->state(), NavigationState::Home);
  Tap(HomeButton("brush"));
  ASSERT_EQ(game.navigation->state(), NavigationState::Sandbox);
  if (auto intro = TopDialog()) Tap(intro->affirmativeButton());
  Tap(HudButton("home"));
  ASSERT_EQ(game.navigation->state(), NavigationState::Home);

  // Home's play button opens the first level again.
  const Levels* list = game.defaultLevels;
  for (const auto& e : game.ui.homePanel->entries)
    if (auto b = std::dynamic_pointer_cast<ui::Button>(e.control)) Tap(b.get());
  ASSERT_EQ(game.navigation->state(), NavigationState::LevelIntro);
  const eng::Color levelColour = list->levelButtons()[0]->levelData.bodyTemplate.color;
  Tap(TopDialog()->affirmativeButton());
  ASSERT_EQ(game.navigation->state(), NavigationState::Level);
  for (int i = 0; i < 3; ++i) {
    const size_t before = game.universe->bodies().size();
    Tap(eng::Vec2{120.0f + 150.0f * static_cast<float>(i), 760});
    ASSERT_EQ(game.universe->bodies().size(), before + 1);
    EXPECT_EQ(game.universe->bodies().back()->color(), levelColour);
  }
  EXPECT_EQ(game.templateBody->color(), levelColour);
}

}  // namespace

