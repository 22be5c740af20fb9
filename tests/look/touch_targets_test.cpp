// Every control a thumb can press is at least 48 dp each way where it takes the touch, on every
// screen a player reaches by taps; icon buttons say what they are. The UI is walked as it stands
// after the taps, views and their controls and the controls' children.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/game_loop.h"
#include "levels/level.h"
#include "levels/navigation_fsm.h"
#include "sandbox/sandbox_panel.h"
#include "sandbox/sandbox_panels.h"
#include "tests/support/sandbox_game.h"
#include "ui/messages.h"
#include "ui/ui_root.h"

namespace {

struct Target {
  std::string what;
  eng::Rect hit;
};

// What a press lands on, for every shown view: a dialog's scrolling middle takes touches only on
// its controls' own rectangles, everything else on the controls' touch targets.
std::vector<Target> PressableTargets(ui::UIRoot& root) {
  std::vector<Target> out;
  const ui::UIContext& ctx = root.context();
  for (const ui::ViewPtr& view : root.views()) {
    if (!view->isShownOrShowing()) continue;
    const auto* dialog = dynamic_cast<const ui::Dialog*>(view.get());
    std::vector<ui::Control*> stack;
    view->Controls(stack);
    while (!stack.empty()) {
      ui::Control* c = stack.back();
      stack.pop_back();
      std::vector<ui::Control*> children;
      c->Children(children);
      stack.insert(stack.end(), children.begin(), children.end());
      if (!c->visible || !c->interactable || c->rect().width <= 0.0f || c->rect().height <= 0.0f) continue;
      // Text and lists of tiles are not pressed themselves.
      if (dynamic_cast<ui::Label*>(c) || dynamic_cast<ui::TabView*>(c) || !children.empty()) continue;
      const bool inMiddle = dialog && eng::Rect::Intersect(c->rect(), dialog->scrollArea()).width > 0.0f &&
                            dialog->scrollArea().Contains(c->rect().center());
      std::string name = typeid(*c).name();
      if (auto* b = dynamic_cast<ui::Button*>(c)) name += " " + b->text;
      if (auto* b = dynamic_cast<ui::IconButton*>(c)) name += " " + b->icon;
      if (auto* b = dynamic_cast<ChoiceChip*>(c)) name += " " + b->text;
      const eng::Rect hit = inMiddle ? c->rect() : c->HitRect(ctx);
      // Text drawn by a control of its own (the HUD's lines) takes no touch at all.
      if (hit.width <= 0.0f && hit.height <= 0.0f) continue;
      out.push_back({name, hit});
    }
  }
  return out;
}

// Every pressable target on the screen as it is now, named by `where` in failures.
void ExpectThumbSized(ui::UIRoot& root, const std::string& where) {
  const float min = root.context().px(48.0f) - 0.5f;
  const auto targets = PressableTargets(root);
  EXPECT_FALSE(targets.empty()) << where;
  for (const Target& t : targets) {
    EXPECT_GE(t.hit.width, min) << where << ": " << t.what;
    EXPECT_GE(t.hit.height, min) << where << ": " << t.what;
  }
}

class TouchTargetTest : public SandboxGame {
 protected:
  void ExpectThumbSized(const std::string& where) { ::ExpectThumbSized(*game.uiRoot, where); }
  SandboxPanels& panels() { return *game.sandbox.panels; }
  ui::Control* Tool(int i) { return panels().main->rows[0].controls[static_cast<size_t>(i)].get(); }
};

TEST_F(TouchTargetTest, EveryPressableControlIsThumbSized) {
  ExpectThumbSized("sandbox toolbar");
  Tap(panels().quickOpen.get());
  ExpectThumbSized("quick size bar");
  Tap(panels().quickMassChip.get());
  ExpectThumbSized("quick mass slider");
  Tap(panels().quickClose.get());
  for (int tool : {0, 1, 2}) {
    Tap(Tool(tool));
    ExpectThumbSized("sandbox panel " + std::to_string(tool));
    // Each of these panels ends with its back chip.
    const SandboxPanel* open = tool == 0 ? panels().time.get() : tool == 1 ? panels().view.get() : panels().controlsPanel.get();
    Tap(open->rows.back().controls.back().get());
  }
  Tap(HudButton("camera_alt"));
  RunFor(1.2f);
  ExpectThumbSized("camera dialog");
  Tap(TopDialog()->affirmativeButton());
  Tap(HudButton("home"));
  ASSERT_EQ(game.navigation->state(), NavigationState::Home);
  ExpectThumbSized("home");
  Tap(HudButton("menu"));
  ExpectThumbSized("drawer");
}

// A new player's way through level 1: its intro, play with the HUD, the completion snackbar and the
// end dialog; each reached by the taps and the launch a player makes.
class LevelTouchTargetTest : public HeadlessGame {
 protected:
  LevelTouchTargetTest() : HeadlessGame("targets") {}
  eng::Vec2 Screen(eng::Vec2 world) const { return loop->camera().WorldToScreen(world); }
};

TEST_F(LevelTouchTargetTest, EveryScreenOfALevelIsThumbSized) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  RunFor(1.0f);
  auto intro = TopDialog();
  ASSERT_TRUE(intro && intro->affirmativeButton());
  ExpectThumbSized(*game.uiRoot, "level intro");
  Tap(intro->affirmativeButton());
  ASSERT_EQ(game.navigation->state(), NavigationState::Level);
  RunFor(1.0f);
  ExpectThumbSized(*game.uiRoot, "level play");
  // Level 1's planet pulled 1.7 units across, 2.5 units beside the hole, goes once round it.
  const eng::Vec2 from = Screen({0, -2.5f}), to = Screen({-1.7f, -2.5f});
  Play(eng::Format("0 down 0 {0} {1}\n0.1 move 0 {2} {3}\n0.2 move 0 {4} {5}\n0.3 up 0\n", from.x, from.y,
                   (from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f, to.x, to.y));
  RunScript();
  ASSERT_TRUE(RunUntil([this] { return game.navigation->state() == NavigationState::LevelComplete; }, 20.0f));
  RunFor(1.0f);
  auto bar = game.uiRoot->currentSnackbar();
  ASSERT_TRUE(bar && bar->actionButton());
  ExpectThumbSized(*game.uiRoot, "completion snackbar");
  Tap(bar->actionButton());
  ASSERT_TRUE(RunUntil([this] { return game.level->endLevelDialog && game.level->endLevelDialog->isShownOrShowing(); }, 3.0f));
  RunFor(1.0f);
  ExpectThumbSized(*game.uiRoot, "end dialog");
}

// The round buttons over the universe say what they are: a long press shows a tooltip and does
// not press; a tap does what the button does. The home screen's row names its buttons.
TEST_F(TouchTargetTest, IconButtonsSayWhatTheyAre) {
  auto* home = dynamic_cast<const ui::IconButton*>(HudButton("home"));
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->tooltip, "Home");
  const eng::Vec2 at = home->rect().center();
  Play(eng::Format("0 down 0 {0} {1}\n0.8 up 0\n", at.x, at.y));
  RunFor(0.7f);
  EXPECT_TRUE(home->tooltipShown());
  bool said = false;
  for (const eng::TextCmd& t : platform.lastFrame().texts()) said = said || platform.lastFrame().TextOf(t) == "Home";
  EXPECT_TRUE(said) << "the tooltip is drawn";
  RunScript(0.7f);
  EXPECT_FALSE(home->tooltipShown());
  EXPECT_EQ(game.navigation->state(), NavigationState::Sandbox) << "a long press is a question, not a tap";
  for (const auto& row : panels().main->rows)
    for (const auto& c : row.controls)
      if (auto* b = dynamic_cast<ui::IconButton*>(c.get())) {
        EXPECT_FALSE(b->tooltip.empty()) << b->icon;
      }
  Tap(home);
  ASSERT_EQ(game.navigation->state(), NavigationState::Home);
  for (const char* icon : {"view_module", "brush", "shuffle", "settings", "info"}) {
    auto* b = dynamic_cast<const ui::IconButton*>(HomeButton(icon));
    ASSERT_NE(b, nullptr) << icon;
    EXPECT_FALSE(b->label.empty()) << icon;
  }
}

}  // namespace
