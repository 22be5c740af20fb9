/*
 * Shows the home universe behind a panel of buttons and handles their presses. Activating the
 * object shows the panel through OnEnable, after which setVisible loads the home universe into the
 * level; deactivating it hides the panel. The button handlers open dialogs, the sandbox or a
 * random creation, and give up when an object they need is absent.
 */
#include "levels/home.h"

#include "engine/log.h"
#include "levels/level.h"
#include "levels/level_manager.h"
#include "levels/navigation_fsm.h"
#include "levels/sandbox_link.h"
#include "reporting/analytics_manager.h"
#include "services/resource_manager.h"
#include "services/settings_manager.h"
#include "services/texts.h"
#include "ui/ui_root.h"
#include "ui/dialog.h"
#include "ui/overlay.h"

bool Home::visible() const { return gameObject().activeSelf(); }

void Home::setVisible(bool value) {
  gameObject().SetActive(value);
  // Runs even when the object was already active, so calling this with true again reloads the home
  // universe.
  if (value) Load();
}

void Home::OnEnable() {
  Behavior::OnEnable();
  if (panel) panel->Show();
}

void Home::OnDisable() {
  if (panel) panel->Hide();
}

void Home::Load() {
  if (!level) return;
  if (ResourceManager* rm = ResourceManager::instance()) level->Deserialize(rm->home().level);
  // Deserialize brings in the home record's id and details; Reset then gives a fresh id, local
  // visibility and no level list, and leaves the universe just loaded in place.
  level->Reset(false);
}

void Home::OnHomeButton() {
  if (navigationFSM) navigationFSM->setState(NavigationState::Home);
}

void Home::OnCreateButton() {
  if (!level) return;
  if (!level->sandbox) {
    eng::Log::error("No sandbox is linked to the level controller; the create button does nothing.");
    return;
  }
  level->sandbox->OpenSandbox([this](bool opened) {
    // A sandbox that did not open leaves the level untouched.
    if (!opened) return;
    if (level->sandbox) level->sandbox->ResetSandbox();
    level->Reset(false);
  });
}

void Home::OnRandomButton() {
  ui::UIRoot* root = ui::UIRoot::Of(scene());
  if (!root) return;
  // The order of these entries fixes the indices tested below: 0 is the exhibit, 1 the level.
  _lastDialog = root->ShowSimpleList(
      {{GameText("random_dialog_exhibit"), "remove_red_eye"}, {GameText("random_dialog_level"), "play_arrow"}},
      [](int index) {
        if (index != 0 && index != 1) return;
        LevelManager* manager = LevelManager::instance();
        if (!manager) {
          eng::Log::warn("No level manager in the scene; no random creation opens.");
          return;
        }
        manager->OpenRandom(index == 0 ? LevelCreationType::Exhibit : LevelCreationType::Level);
      },
      GameText("random_dialog_title"));
}

void Home::OnSettingsButton() {
  if (SettingsManager* s = SettingsManager::instance()) _lastDialog = s->ShowDialog();
}

void Home::OnAboutButton() {
  ui::UIRoot* root = ui::UIRoot::Of(scene());
  if (!root) return;
  auto d = root->InstantiateDialog("Prefabs/AboutDialog");
  if (!d) return;
  d->InitAlert(GameText("about_body"), "DONE", {}, "About", "info");
  d->Show();
  _lastDialog = d;
  if (AnalyticsManager* a = AnalyticsManager::instance()) a->CustomEvent("about.show");
}
