#pragma once
// The game's screens on the UI kit: the home panel, the in-game buttons, the body mask, the drawer
// with its level lists, and the dialog templates. Which buttons show follows the navigation state.
#include <memory>
#include <string>
#include <vector>

#include "core/behavior.h"
#include "services/level_flow_ui.h"
#include "ui/control.h"
#include "ui/label.h"
#include "ui/messages.h"
#include "ui/navigation_drawer.h"
#include "ui/overlay.h"
#include "ui/tab_view.h"
#include "ui/ui_context.h"

class NavigationFSM;
class Levels;
class UIButton;
class UIMask;
class LevelTile;
namespace ui {
class UIRoot;
}

// The buttons of one container object's level buttons, in rows.
class LevelGrid : public ui::Control {
 public:
  explicit LevelGrid(eng::GameObject* container) : _container(container) {}
  float Measure(const ui::UIContext& ctx, float width) override;
  void Arrange(const ui::UIContext& ctx, const eng::Rect& rect) override;
  void Draw(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha) override;
  bool PointerDown(const ui::UIContext& ctx, eng::Vec2 p) override;
  void PointerMove(const ui::UIContext& ctx, eng::Vec2 p) override;
  void PointerUp(const ui::UIContext& ctx, eng::Vec2 p, bool canceled) override;
  eng::Rect HitRect(const ui::UIContext&) const override { return _rect; }
  void Children(std::vector<ui::Control*>& out) override;
  int tileCount() const;
  // The grid shows cards (public creations) rather than numbered squares.
  bool cards() const;

 private:
  struct Cells {
    int cols = 1;
    float w = 0.0f, h = 0.0f, gap = 0.0f;
  };
  Cells CellsFor(const ui::UIContext& ctx, float width) const;
  std::vector<ui::Control*> Tiles() const;
  eng::GameObject* _container;
  ui::Control* _pressed = nullptr;
  LevelTile* _pressedLocked = nullptr;
};

// A header over a grid that hides itself with an empty grid, and a note for an empty page.
class SectionHeader : public ui::Label {
 public:
  SectionHeader(std::string text, std::vector<std::shared_ptr<LevelGrid>> grids, bool emptyNote = false);
  // When set, the text is asked anew at each layout (an empty list says why it is empty).
  std::function<std::string()> textSource;
  float Measure(const ui::UIContext& ctx, float width) override;
  void Draw(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha) override;

 private:
  bool Shown() const;
  std::vector<std::shared_ptr<LevelGrid>> _grids;
  bool _emptyNote;
};

// Shows and hides the screen's buttons by the navigation state each frame.
class ScreenBindings : public Behavior {
 public:
  NavigationFSM* navigation = nullptr;
  std::shared_ptr<ui::Overlay> hud;
  // Entries of `hud`: the menu button, the home button, the camera button.
  int menuEntry = -1;
  int homeEntry = -1;
  int cameraEntry = -1;
  // The lists' buttons follow the progress each time the drawer opens.
  std::shared_ptr<ui::NavigationDrawer> drawer;
  std::vector<Levels*> lists;
  // Fetched anew each time the drawer opens, so that it shows what was published meanwhile.
  std::vector<Levels*> refreshedOnOpen;
  void Update() override;

 private:
  bool _drawerWasOpen = false;
  // Unreadable stored lists the player has been told about.
  int _keptAsideShown = 0;
  // The notice about them, and how long it has still to stay (with its show animation).
  std::weak_ptr<ui::Toast> _keptAsideNotice;
  float _keptAsideLeft = 0.0f;
  bool _noticeUpInLevel = false;
};

// The level flows' snackbars, alerts, drawer and tabs on the scene's UI kit.
class GameFlowUI : public Behavior, public LevelFlowUI {
 public:
  ui::UIRoot* root = nullptr;
  std::shared_ptr<ui::NavigationDrawer> drawer;
  std::shared_ptr<ui::TabView> mainTabs;
  std::shared_ptr<ui::TabView> publicTabs;

  void ShowSnackbar(const std::string& text, float durationSeconds, const std::string& actionLabel = {},
                    std::function<void()> action = nullptr) override;
  void ShowAlert(Alert alert) override;
  void OpenNavDrawer() override;
  void SelectTabPage(TabView view, int page) override;
};

struct GameUI {
  std::shared_ptr<ui::NavigationDrawer> drawer;
  // The drawer's main tabs; page 1 holds the public tabs, whose page 1 is the recent list.
  std::shared_ptr<ui::TabView> tabs;
  std::shared_ptr<ui::TabView> publicTabs;
  std::shared_ptr<ui::Overlay> homePanel;
  std::shared_ptr<ui::Overlay> hud;
  // The info button and the mask over the bodies, animated elements; these are what they draw.
  std::shared_ptr<ui::Overlay> infoButton;
  std::shared_ptr<ui::Overlay> bodyMask;
  UIButton* infoButtonElement = nullptr;
  UIMask* bodyMaskElement = nullptr;
};
