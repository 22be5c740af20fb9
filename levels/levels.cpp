/*
 * Turns a source of level records into pooled buttons and opens the level behind the one pressed.
 * Refresh asks the subclass's RefreshLevels for records; when they come, Deserialize swaps the old
 * buttons for new ones, while a failed answer leaves the old ones standing. Clicks,
 * OpenLevelWithId and the default list's Start go through OpenLevel, which hands the record to the
 * shared currentLevel. The default list reads the resource manager and the other subclasses the
 * network manager, with nullopt standing for failure.
 */
#include "levels/levels.h"

#include "services/network_manager.h"

#include "core/pool.h"
#include "core/stopwatch_manager.h"
#include "core/time_manager.h"
#include "levels/level.h"
#include "levels/level_button.h"
#include "levels/navigation_fsm.h"
#include "reporting/analytics_manager.h"
#include "services/level_flow_ui.h"
#include "services/data_manager.h"
#include "services/network_manager.h"
#include "services/resource_manager.h"
#include "simulation/universe.h"
#include "ui/navigation_drawer.h"

int Levels::maxLevelUnlocked() const {
  DataManager* data = DataManager::instance();
  return data ? data->maxLevelUnlocked() : 0;
}

// The base has no source and never calls back, so Refresh on a plain Levels changes nothing.
void Levels::RefreshLevels(RecordsCallback) {}

void Levels::Awake() {
  Behavior::Awake();
  _levelButtons.clear();
  Refresh();
}

// The listener is keyed by this object and must go before the object does, or a later update of
// the records would call into a destroyed list.
void Levels::OnDestroy() {
  if (ResourceManager* rm = scene().FindObjectOfType<ResourceManager>()) rm->OnUpdatedLevels.Remove(this);
  _levelButtons.clear();
}

void Levels::Refresh(std::function<void(bool)> callback) {
  RefreshLevels(eng::WhileAlive(*this, [this, callback](std::optional<std::vector<LevelData>> records) {
    // Set before the callback runs, so a callback that reads lastRefreshFailed sees this answer's
    // result.
    _lastRefreshFailed = !records.has_value();
    if (!records) {
      if (callback) callback(false);
      return;
    }
    Data data;
    data.levels = std::move(*records);
    // The buttons are rebuilt before the callback and the success event, so both see the new list.
    Deserialize(data);
    if (callback) callback(true);
    if (OnRefreshSuccess.size() > 0) OnRefreshSuccess.Invoke();
  }));
}

std::vector<LevelData> Levels::buttonRecords() const {
  std::vector<LevelData> out;
  out.reserve(_levelButtons.size());
  for (const LevelButton* b : _levelButtons) out.push_back(b->levelData);
  return out;
}

// Without a pool the list ends up empty, since there is nothing to spawn buttons from.
void Levels::Deserialize(const Data& data) {
  Pool* pool = Pool::instance();
  // The click listener comes off before the button returns to the pool, so that a reused button
  // does not carry it along to its next list.
  for (auto it = _levelButtons.rbegin(); it != _levelButtons.rend(); ++it) {
    (*it)->OnClicked.Remove(this);
    if (pool) pool->Reclaim(LevelButton::kPoolType, &(*it)->gameObject());
  }
  _levelButtons.clear();
  if (!pool) return;
  for (size_t i = 0; i < data.levels.size(); ++i) {
    const LevelData& record = data.levels[i];
    // Types other than Exhibit and Level go to the ambiguous container.
    eng::GameObject* container = record.creationType == LevelCreationType::Exhibit ? exhibitButtonsContainer
                                 : record.creationType == LevelCreationType::Level  ? levelButtonsContainer
                                                                                    : ambiguousButtonsContainer;
    eng::GameObject* obj = pool->SpawnAndAttach(LevelButton::kPoolType, container, true);
    LevelButton* button = obj ? obj->GetComponent<LevelButton>() : nullptr;
    if (!button) continue;
    // A pooled button may still carry its earlier record, so it is reset first, and Initialize
    // runs only once the list, level, record and index are in place.
    button->ResetForReuse();
    button->levels = this;
    button->currentLevel = currentLevel;
    button->levelData = record;
    button->setIdx(static_cast<int>(i));
    button->Initialize();
    button->OnClicked.Add(this, [this](LevelButton* b) { OnLevelButtonClicked(b); });
    _levelButtons.push_back(button);
  }
}

// Everything that can refuse comes first, so a bad index, a missing currentLevel or an unplayable
// record returns false before the universe or the current level is changed.
bool Levels::OpenLevel(int idx) {
  if (idx < 0 || idx >= count() || !currentLevel) {
    eng::Log::error("There is no level at index {0} in this list.", idx);
    return false;
  }
  LevelButton* button = _levelButtons[static_cast<size_t>(idx)];
  if (std::string why; !ValidateForPlay(button->levelData, &why)) {
    eng::Log::warn("Creation {0} cannot be played and stays closed: {1}", button->levelData.id, why);
    const ResourceManager* rm = ResourceManager::instance();
    const std::string text = rm ? rm->strings().text("level_unplayable") : std::string();
    if (ui && !text.empty()) ui->ShowSnackbar(text, 3.0f);
    return false;
  }
  if (currentLevel->universe) currentLevel->universe->Reset();
  if (TimeManager* t = TimeManager::instance()) t->Resume(0.0f);
  currentLevel->Deserialize(button->levelData);
  currentLevel->idx = button->idx();
  currentLevel->levels = button->levels;
  if (navigationDrawer) navigationDrawer->Close();
  currentLevel->Intro();
  if (StopwatchManager* sw = StopwatchManager::instance()) {
    sw->StartTag("level.until_complete");
    sw->StartTag("level.until_next");
  }
  // The pulse follows the level being played.
  for (LevelButton* b : _levelButtons) b->UpdateUI();
  return true;
}

// Searches the buttons in order: an id that is not among them gives false, and of duplicates the
// first one opens.
bool Levels::OpenLevelWithId(const std::string& id) {
  for (size_t i = 0; i < _levelButtons.size(); ++i) {
    if (_levelButtons[i]->levelData.id == id) return OpenLevel(static_cast<int>(i));
  }
  return false;
}

void Levels::OnLevelButtonClicked(LevelButton* button) {
  if (!currentLevel) return;
  // Taken before OpenLevel, while currentLevel still describes the level being left. With level A
  // open and B pressed, the event carries A's data plus B's id as entered_id; a refused level
  // sends no event.
  AnalyticsParams p = currentLevel->analyticsData();
  NavigationFSM* nav = currentLevel->navigationFSM;
  p.Set("navigation_state", nav ? eng::EnumName(nav->state()) : "Start");
  if (!OpenLevel(button->idx())) return;
  const AnalyticsParams now = currentLevel->analyticsData();
  const AnalyticsValue* entered = now.Find("id");
  p.Set("entered_id", entered ? *entered : AnalyticsValue(std::string("null")));
  if (AnalyticsManager* a = AnalyticsManager::instance()) a->CustomEvent("level.enter", p);
}

// The first refresh runs inside Levels::Awake; the subscription repeats it whenever the resource
// manager announces updated levels, until OnDestroy removes it.
void DefaultLevels::Awake() {
  Levels::Awake();
  if (ResourceManager* rm = ResourceManager::instance()) rm->OnUpdatedLevels.Add(this, [this] { Refresh(); });
}

// Relies on the list having been filled during Awake, which works because this class's
// RefreshLevels calls back before it returns.
void DefaultLevels::Start() {
  if (!FirstLevelIsCompleted() && count() > 0) OpenLevel(0);
}

void DefaultLevels::RefreshLevels(RecordsCallback callback) {
  ResourceManager* rm = ResourceManager::instance();
  if (!rm) {
    callback(std::nullopt);
    return;
  }
  callback(rm->levels().levels);
}

// A stored maximum of 0 means not completed, and so does a missing DataManager, in which case
// Start opens the first level.
bool DefaultLevels::FirstLevelIsCompleted() const {
  DataManager* data = DataManager::instance();
  return data != nullptr && data->maxLevelUnlocked() > 0;
}

namespace {

// The getter must call back before it returns: the lambda holds callback by reference, and
// callback dies with this function. A getter that answers later needs FetchPublic, which moves the
// callback into its lambda.
void FromDevice(void (NetworkManager::*get)(const NetworkManager::LevelsCallback&), Levels::RecordsCallback callback) {
  NetworkManager* network = NetworkManager::instance();
  if (!network) {
    callback(std::nullopt);
    return;
  }
  (network->*get)([&callback](std::optional<LevelsData> levels) {
    if (levels) callback(std::move(levels->levels));
    else callback(std::nullopt);
  });
}

}  // namespace

void UserLevels::RefreshLevels(RecordsCallback callback) { FromDevice(&NetworkManager::GetUserLevels, std::move(callback)); }

// Looks only at the buttons now in the list, so a level stored since the last refresh is not
// found.
bool UserLevels::LevelExists(const std::string& id) const {
  for (LevelButton* b : levelButtons())
    if (b->levelData.id == id) return true;
  return false;
}

namespace {
// A service list's answer as the list's records; nothing when the request failed.
void FetchPublic(void (NetworkManager::*get)(NetworkManager::LevelsCallback), Levels::RecordsCallback callback) {
  NetworkManager* network = NetworkManager::instance();
  if (!network) {
    eng::Log::error("The public lists need the network manager in the scene.");
    callback(std::nullopt);
    return;
  }
  (network->*get)([callback = std::move(callback)](std::optional<LevelsData> levels) {
    if (levels) callback(std::move(levels->levels));
    else callback(std::nullopt);
  });
}
}  // namespace

void RecentPublicLevels::RefreshLevels(RecordsCallback callback) {
  FetchPublic(&NetworkManager::GetRecentPublicLevels, std::move(callback));
}

void PopularPublicLevels::RefreshLevels(RecordsCallback callback) {
  FetchPublic(&NetworkManager::GetPopularPublicLevels, std::move(callback));
}

void UserPublicLevels::RefreshLevels(RecordsCallback callback) {
  FromDevice(&NetworkManager::GetUserPublicLevels, std::move(callback));
}

void UserFavoriteLevels::RefreshLevels(RecordsCallback callback) {
  FromDevice(&NetworkManager::GetUserFavoriteLevels, std::move(callback));
}

