#pragma once
// What the level flows (new-creations notice, level manager) ask of the UI kit: snackbars, alerts,
// the navigation drawer and its tab views. The UI kit implements this; until a scene sets one, the
// managers log what they would have shown. Tests record the calls.
#include <functional>
#include <string>

class LevelFlowUI {
 public:
  enum class TabView { Main, Public };

  struct Alert {
    std::string title;
    std::string body;
    std::string icon;  // a named icon, "delete_forever" or "flag"
    std::string confirmLabel;
    std::string dismissLabel;
    std::function<void()> onConfirm;  // dismissing does nothing
  };

  virtual ~LevelFlowUI() = default;

  // Replaces the snackbar shown, if any. With an empty `actionLabel` there is no action button.
  virtual void ShowSnackbar(const std::string& text, float durationSeconds, const std::string& actionLabel = {},
                            std::function<void()> action = nullptr) = 0;
  virtual void ShowAlert(Alert alert) = 0;
  virtual void OpenNavDrawer() = 0;
  virtual void SelectTabPage(TabView view, int page) = 0;
};
