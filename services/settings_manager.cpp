/*
 * Keeps the sound setting in step between the platform's audio, the saved data and the dialog's
 * switch, and prepares a session: install time, player segment, demo values and the kill switch
 * dialog. Sound changes pass through SettingsManager::setMuted, both at Start and from the switch.
 * GameManager::Awake needs DataManager and ResourceManager to exist already, since it skips the
 * steps that depend on an absent one. Its Update then keeps open kill switch dialogs above other
 * dialogs.
 */
#include "services/settings_manager.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "core/analytics_sink.h"
#include "engine/game_loop.h"
#include "engine/log.h"
#include "services/data_manager.h"
#include "services/resource_manager.h"
#include "services/texts.h"
#include "ui/ui_root.h"
#include "ui/switch.h"
#include "ui/dialog.h"

namespace {
eng::Audio* AudioOf(eng::Scene& scene) {
  eng::Platform* p = eng::GameLoop::PlatformOf(scene);
  return p ? &p->audio() : nullptr;
}
}  // namespace

void SettingsManager::Start() {
  DataManager* data = DataManager::instance();
  setMuted(data != nullptr && data->audioMuted());
}

// The audio is set even when the value is unchanged, so Start can bring the platform in line with
// the saved setting. Saving and the analytics event happen on a change alone, so _muted must be
// assigned last.
void SettingsManager::setMuted(bool value) {
  if (eng::Audio* audio = AudioOf(scene())) audio->SetMuted(value);
  if (value != _muted) {
    if (DataManager* data = DataManager::instance()) data->setAudioMuted(value);
    if (AnalyticsSink* a = AnalyticsSink::Of(scene()))
      a->CustomEvent("settings.muted_changed", AnalyticsParams{{"value", value}});
  }
  _muted = value;
}

// Returns null when there is no UI root or the dialog cannot be created; the analytics event is
// then not sent.
std::shared_ptr<ui::Dialog> SettingsManager::ShowDialog() {
  ui::UIRoot* root = ui::UIRoot::Of(scene());
  if (!root) return nullptr;
  auto d = root->InstantiateDialog("Prefabs/SettingsDialog");
  if (!d) return nullptr;
  d->InitAlert({}, "DONE", {}, "Preferences", "settings");
  d->Show();
  if (AnalyticsSink* a = AnalyticsSink::Of(scene())) a->CustomEvent("settings.show", {});
  return d;
}

bool SettingsDialog::notMuted() {
  SettingsManager* s = SettingsManager::instance();
  return !(s && s->muted());
}

// The switch shows sound on, the manager stores muted, so the value is inverted: switching on
// calls setMuted(false).
void SettingsDialog::OnMutedChanged(bool value) {
  if (SettingsManager* s = SettingsManager::instance()) s->setMuted(!value);
}

// The handler captures nothing, so the switch does not depend on this dialog staying alive.
std::shared_ptr<ui::Switch> SettingsDialog::MakeSoundSwitch() {
  return std::make_shared<ui::Switch>("Sound", notMuted(), [](bool on) { OnMutedChanged(on); });
}

void GameManager::Awake() {
  Behavior::Awake();
  DataManager* data = DataManager::instance();
  if (data) {
    // Zero stands for not yet recorded, so later starts keep the first time.
    if (data->installTime() == 0) {
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      data->setInstallTime(static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(now).count()));
    }
    // Drawn once and saved, so the player stays in one segment. It must be set before
    // ResourceManager::Start, whose URLs contain it.
    if (!data->userSegment()) {
      std::mt19937 rng{std::random_device{}()};
      const float r = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
      data->setUserSegment(r > 0.5f ? "A" : "B");
    }
  }
  if (ResourceManager* rm = ResourceManager::instance()) {
    rm->OnUpdatedConstants.Add(this, [this] {
      ResourceManager* r = ResourceManager::instance();
      if (r && r->constants().kill_switch_on) ShowKillSwitchDialog();
    });
    // The shipped constants were read before this subscription.
    if (rm->constants().kill_switch_on) ShowKillSwitchDialog();
  }
  // Overwrites the saved progress on each start in demo mode.
  if (demoMode && data) {
    data->setMaxLevelUnlocked(9999999);
    data->setSandboxIntroSeen(false);
    data->setRatingRequestSeen(true);
  }
}

// The handler added in Awake captures this, so it must not outlast the manager.
void GameManager::OnDestroy() {
  if (ResourceManager* rm = scene().FindObjectOfType<ResourceManager>()) rm->OnUpdatedConstants.Remove(this);
}

void GameManager::Update() {
  // The time in use counts only while the game is in front.
  if (eng::GameLoop::InputOf(scene()).focusChanged())
    if (AnalyticsSink* analytics = AnalyticsSink::Of(scene()))
      analytics->RecordSession(eng::GameLoop::InputOf(scene()).focused());
  // The kill switch covers the game: a dialog opened after it goes underneath.
  ui::UIRoot* root = ui::UIRoot::Of(scene());
  if (!root || _killDialogs.empty()) return;
  std::erase_if(_killDialogs, [](const std::weak_ptr<ui::Dialog>& w) { return w.expired(); });
  for (const auto& weak : _killDialogs) {
    auto d = weak.lock();
    if (!d || !d->isOpen()) continue;
    const auto& views = root->views();
    auto at = std::find(views.begin(), views.end(), std::static_pointer_cast<ui::View>(d));
    // The search starts at the dialog itself, so other kill switch dialogs must be exempt too;
    // otherwise two of them would take turns being reopened in each frame. A dialog absent from
    // views gives an empty range and counts as uncovered.
    const bool covered = std::any_of(at, views.end(), [this](const ui::ViewPtr& v) {
      if (v->kind() != ui::View::Kind::Dialog) return false;
      return std::none_of(_killDialogs.begin(), _killDialogs.end(),
                          [&v](const std::weak_ptr<ui::Dialog>& k) { return k.lock() == v; });
    });
    // Closing and reopening moves it to the top; d holds the dialog alive in between.
    if (covered) {
      root->Close(d.get());
      root->Open(d);
    }
  }
}

std::shared_ptr<ui::Dialog> GameManager::ShowKillSwitchDialog() {
  ui::UIRoot* root = ui::UIRoot::Of(scene());
  if (!root) return nullptr;
  auto d = root->InstantiateDialog("Prefabs/KillSwitchDialog");
  if (!d) return nullptr;
  d->InitAlert(GameText("kill_switch_body"), {}, {}, GameText("kill_switch_title"));
  d->modal = true;
  // The button captures the scene instead of this, so a click does not need the GameManager.
  eng::Scene* scene = &this->scene();
  auto button = std::make_shared<ui::Button>(ButtonText(GameText("kill_switch_update")),
                                             [scene] { KillSwitchDialog::GetLatestClicked(*scene); });
  d->AddContent(button);
  d->Show();
  ++_shown;
  _killDialogs.push_back(d);
  return d;
}

void KillSwitchDialog::OpenLatest(eng::Scene& scene) {
  ResourceManager* rm = ResourceManager::instance();
  eng::Platform* p = eng::GameLoop::PlatformOf(scene);
  if (rm && p) p->OpenURL(rm->constants().kill_switch_url_android);
}
