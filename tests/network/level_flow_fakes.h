#pragma once
// Stand-ins for the UI kit and the drawer's lists in the level-flow tests.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/level_flow_ui.h"
#include "services/level_list_view.h"
#include "services/network_manager.h"

namespace nettest {

// Records what the flows ask of the UI kit and, when `shown` is set, has the scene's real kit show
// it too, so that a test can answer an alert by tapping its buttons.
class RecordingUI : public LevelFlowUI {
 public:
  LevelFlowUI* shown = nullptr;

  struct Snackbar {
    std::string text;
    float duration = 0;
    std::string actionLabel;
    std::function<void()> action;
  };

  void ShowSnackbar(const std::string& text, float durationSeconds, const std::string& actionLabel,
                    std::function<void()> action) override {
    snackbars.push_back({text, durationSeconds, actionLabel, action});
    calls.push_back("snackbar");
    if (shown) shown->ShowSnackbar(text, durationSeconds, actionLabel, std::move(action));
  }
  void ShowAlert(Alert alert) override {
    alerts.push_back(alert);
    calls.push_back("alert");
    if (shown) shown->ShowAlert(std::move(alert));
  }
  void OpenNavDrawer() override {
    calls.push_back("drawer");
    if (shown) shown->OpenNavDrawer();
  }
  void SelectTabPage(TabView view, int page) override {
    calls.push_back(std::string(view == TabView::Main ? "main:" : "public:") + std::to_string(page));
    if (shown) shown->SelectTabPage(view, page);
  }

  std::vector<Snackbar> snackbars;
  std::vector<Alert> alerts;
  std::vector<std::string> calls;
};

// A list whose records are given, or fetched through a function (a NetworkManager request).
class FakeList : public LevelListView {
 public:
  using Fetch = std::function<void(NetworkManager::LevelsCallback)>;

  FakeList() = default;
  explicit FakeList(Fetch fetch) : fetch(std::move(fetch)) {}

  std::vector<LevelData> buttonRecords() const override { return records; }
  void Refresh(std::function<void(bool)> callback) override {
    ++refreshes;
    auto done = [this, callback](std::optional<LevelsData> levels) {
      if (levels) records = levels->levels;
      if (callback) callback(levels.has_value());
      if (levels) onRefreshSuccess.Invoke();
    };
    if (fetch) {
      fetch(done);
    } else {
      done(LevelsData{records});
    }
  }
  eng::Event<>& refreshSuccessEvent() override { return onRefreshSuccess; }
  bool OpenLevelWithId(const std::string& id) override {
    for (const LevelData& r : records) {
      if (r.id != id) continue;
      opened.push_back(id);
      return true;
    }
    return false;
  }

  Fetch fetch;
  std::vector<LevelData> records;
  eng::Event<> onRefreshSuccess;
  std::vector<std::string> opened;
  int refreshes = 0;
};

}  // namespace nettest
