/*
 * Runs the enter, update and exit work of the player's screens. BindStates ties handlers to
 * states, Start moves the machine from its initial state to Home, and ChangeState adds the
 * snackbar, info button and screen logging that the states have in common. The handlers share the
 * universe and level pointers: entering Home or Level resets the universe, and the flags that
 * entering Level sets are cleared on leaving it. The linked objects are optional, so each is
 * tested before use.
 */
#include "levels/navigation_fsm.h"

#include "core/stopwatch_manager.h"
#include "core/time_manager.h"
#include "engine/game_loop.h"
#include "engine/quit.h"
#include "levels/home.h"
#include "levels/level.h"
#include "levels/levels.h"
#include "levels/sandbox_link.h"
#include "reporting/analytics_manager.h"
#include "services/data_manager.h"
#include "simulation/universe.h"
#include "visuals/ui_elements.h"
#include "ui/ui_root.h"
#include "ui/navigation_drawer.h"

using Nav = NavigationState;

// A null handler means the state has nothing to do at that point. LevelTransition, LevelIntro and
// Interact get no handlers here, though ChangeState still hides the snackbar and logs their
// screens.
void NavigationFSM::BindStates() {
  RegisterState<NavigationFSM>(State::Home, &NavigationFSM::Home_Enter, &NavigationFSM::Home_Update,
                               &NavigationFSM::Home_Exit);
  RegisterState<NavigationFSM>(State::Sandbox, &NavigationFSM::Sandbox_Enter, nullptr, &NavigationFSM::Sandbox_Exit);
  RegisterState<NavigationFSM>(State::Level, &NavigationFSM::Level_Enter, &NavigationFSM::Level_Update,
                               &NavigationFSM::Level_Exit);
  RegisterState<NavigationFSM>(State::LevelComplete, nullptr, &NavigationFSM::LevelComplete_Update,
                               &NavigationFSM::LevelComplete_Exit);
  RegisterState<NavigationFSM>(State::LevelEnd, nullptr, &NavigationFSM::LevelEnd_Update, &NavigationFSM::LevelEnd_Exit);
}

void NavigationFSM::Start() {
  // Before any level list opens a level, so that a new player's first level is not replaced by home.
  if (state() == State::Start) ChangeState(State::Home);
}

// Gives Level_Default_4 for the level at index 4, Level_Default_-1 with no level, and the state's
// own name otherwise. ChangeState logs user-created levels as Level_User without coming here.
std::string NavigationFSM::ScreenName(State s) const {
  if (s == State::Level) return eng::Format("Level_Default_{0}", level ? level->idx : -1);
  return eng::EnumName(s);
}

void NavigationFSM::ChangeState(State s) {
  FSM<NavigationState>::ChangeState(s);
  // The base class may leave the state as it was; a change that did not happen must not hide the
  // snackbar or log a screen.
  if (state() != s) return;
  if (ui::UIRoot* root = ui::UIRoot::Of(scene())) root->HideSnackbar();
  AnalyticsManager* analytics = AnalyticsManager::instance();
  // Returning early also skips the info button, which is harmless because Level is one of the
  // states that keep it.
  if (s == State::Level && level && level->levels && level->levels->userCreated()) {
    if (analytics) analytics->LogScreen("Level_User");
    return;
  }
  if (s != State::Level && s != State::LevelComplete && s != State::LevelEnd && s != State::Interact && infoButton)
    infoButton->Hide();
  if (analytics) analytics->LogScreen(ScreenName(s));
}

void NavigationFSM::Reset() {
  if (universe) universe->Reset();
  if (TimeManager* t = TimeManager::instance()) t->Resume(1.0f);
}

bool NavigationFSM::EscapeDown() const { return eng::GameLoop::InputOf(scene()).GetKeyDown(eng::Key::Escape); }

void NavigationFSM::ToggleDrawer() {
  if (!navigationDrawer) return;
  if (navigationDrawer->isPanelOpen()) navigationDrawer->Close();
  else navigationDrawer->Open();
}

void NavigationFSM::Home_Enter() {
  if (AnalyticsManager* a = AnalyticsManager::instance())
    a->CustomEvent("home.enter", level ? level->analyticsData() : AnalyticsParams{});
  Reset();
  if (home) home->setVisible(true);
}

// Escape quits only while the drawer is closed or absent; with the panel open this handler ignores
// it.
void NavigationFSM::Home_Update() {
  if ((!navigationDrawer || !navigationDrawer->isPanelOpen()) && EscapeDown()) {
    eng::Log::info("Quitting game.");
    eng::QuitRequest::Request(scene());
  }
}

void NavigationFSM::Home_Exit() {
  if (home) home->setVisible(false);
}

void NavigationFSM::Sandbox_Enter() {
  // A level's intro still showing (a new player's first level, or a list opened just before) would
  // start that level on the next tap beside it.
  if (level)
    if (auto intro = level->introDialog(); intro && intro->isShownOrShowing()) intro->Hide();
  if (sandbox) sandbox->SandboxEntered();
  if (StopwatchManager* sw = StopwatchManager::instance()) sw->StartTag("sandbox");
  if (AnalyticsManager* a = AnalyticsManager::instance())
    a->CustomEvent("sandbox.enter", level ? level->analyticsData() : AnalyticsParams{});
}

// The duration is what ending the tag started in Sandbox_Enter returns, or -1 with no
// StopwatchManager.
void NavigationFSM::Sandbox_Exit() {
  if (sandbox) sandbox->SandboxExited();
  StopwatchManager* sw = StopwatchManager::instance();
  const int d = sw ? sw->EndTag("sandbox") : -1;
  AnalyticsParams p = level ? level->analyticsData() : AnalyticsParams{};
  p.Set("duration", d);
  if (AnalyticsManager* a = AnalyticsManager::instance()) a->CustomEvent("sandbox.exit", p);
}

// Level_Exit undoes both flags set here, so a flag added on entry needs its counterpart there.
void NavigationFSM::Level_Enter() {
  Reset();
  if (universe) universe->shortenTrajectories = true;
  if (level) level->active = true;
}

void NavigationFSM::Level_Update() {
  if (EscapeDown()) ToggleDrawer();
}

void NavigationFSM::Level_Exit() {
  if (universe) universe->shortenTrajectories = false;
  if (level) level->active = false;
  // The loop walks a copy of the views because Hide may change the root's own list, which would
  // break the iteration.
  if (ui::UIRoot* root = ui::UIRoot::Of(scene()))
    for (const auto& v : std::vector<ui::ViewPtr>(root->views()))
      if (v->kind() == ui::View::Kind::Toast) v->Hide();
}

void NavigationFSM::LevelComplete_Update() {
  if (EscapeDown()) ToggleDrawer();
}

void NavigationFSM::LevelComplete_Exit() {
  if (ui::UIRoot* root = ui::UIRoot::Of(scene())) root->HideSnackbar();
}

// Escape leads home here instead of toggling the drawer, and takes the end dialog off the screen
// with it.
void NavigationFSM::LevelEnd_Update() {
  if (!EscapeDown()) return;
  setState(State::Home);
  if (level && level->endLevelDialog) level->endLevelDialog->Hide();
}

void NavigationFSM::LevelEnd_Exit() {
  if (level && level->endLevelDialog) {
    // Set before the Hide below, so that hiding also destroys the dialog; one still showing keeps
    // the mark until it hides.
    level->endLevelDialog->destroyOnHide = true;
    // Already hidden: nothing else would close it.
    if (level->endLevelDialog->phase() == ui::View::Phase::Hidden && level->endLevelDialog->isOpen())
      level->endLevelDialog->Hide();
  }
}
