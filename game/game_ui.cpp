/*
 * Lays out level tiles in grids, shows or hides the headings and empty notes beside them, and on
 * each update brings the in-game buttons, the level lists and a notice about stored data into step
 * with the navigation state. A grid keeps no tile list of its own: it reads its container's
 * children afresh whenever it measures, arranges, draws or takes input. Measure and Arrange both
 * take their cells from CellsFor, so the height reserved fits the rows placed. The last methods
 * pass the level flow's requests on to the UI and do nothing where their target is unset.
 */
#include "game/game_ui.h"

#include <algorithm>

#include "levels/level_button.h"
#include "levels/levels.h"
#include "levels/navigation_fsm.h"
#include "services/data_manager.h"
#include "services/texts.h"
#include "ui/rich_text.h"
#include "visuals/ui_elements.h"
#include "ui/theme.h"
#include "ui/ui_root.h"

namespace {
constexpr float kTileDp = 56.0f;
constexpr float kGapDp = 12.0f;
constexpr float kInsetDp = 16.0f;
// A public creation's card: its picture, a title of two lines and the author, readable at arm's
// length; two across a phone's drawer.
constexpr float kCardMinDp = 120.0f;
constexpr float kCardHeightDp = 168.0f;
// Long enough to read a sentence that matters.
constexpr float kKeptAsideToastSeconds = 6.0f;

// The last tile needs no gap after it, so one gap is added back before dividing. At one pixel per
// dp, a width of 320 gives 320 - 32 + 12 = 300, and 300 / 68 truncates to 4 columns. The floor of
// one keeps the divisions by the column count valid in a very narrow drawer.
int Columns(const ui::UIContext& ctx, float width) {
  const float usable = width - ctx.px(2 * kInsetDp) + ctx.px(kGapDp);
  return std::max(1, static_cast<int>(usable / ctx.px(kTileDp + kGapDp)));
}
}  // namespace

// Inactive and destroyed children are left out, so they take no cell. The pointers belong to the
// buttons: use them at once, or look them up here again before a later use.
std::vector<ui::Control*> LevelGrid::Tiles() const {
  std::vector<ui::Control*> out;
  if (!_container || _container->destroyed()) return out;
  for (eng::GameObject* child : _container->children()) {
    if (!child->activeSelf() || child->destroyed()) continue;
    if (auto* b = child->GetComponent<LevelButton>()) out.push_back(b->tile.get());
  }
  return out;
}

int LevelGrid::tileCount() const { return static_cast<int>(Tiles().size()); }

// A single card switches the whole grid to card cells; the two sizes are not mixed.
bool LevelGrid::cards() const {
  for (ui::Control* t : Tiles())
    if (static_cast<LevelTile*>(t)->card()) return true;
  return false;
}

LevelGrid::Cells LevelGrid::CellsFor(const ui::UIContext& ctx, float width) const {
  Cells c;
  c.gap = ctx.px(kGapDp);
  if (cards()) {
    const float usable = width - ctx.px(2 * kInsetDp);
    // Cards stretch to fill the row, while plain tiles keep their size. At one pixel per dp and a
    // width of 320, usable is 288, (288 + 12) / 132 gives 2 columns, and each card is (288 - 12) /
    // 2 = 138 wide.
    c.cols = std::max(1, static_cast<int>((usable + c.gap) / (ctx.px(kCardMinDp) + c.gap)));
    c.w = (usable - (c.cols - 1) * c.gap) / static_cast<float>(c.cols);
    c.h = ctx.px(kCardHeightDp);
  } else {
    c.cols = Columns(ctx, width);
    c.w = c.h = ctx.px(kTileDp);
  }
  return c;
}

float LevelGrid::Measure(const ui::UIContext& ctx, float width) {
  const int n = tileCount();
  if (n == 0) return 0.0f;
  const Cells c = CellsFor(ctx, width);
  // Rounds up, so a part-filled row counts: 9 tiles in 4 columns make 3 rows. With 56 dp tiles
  // that is 3 * 56 + 2 * 12 + 16 = 208 dp, the 16 being split evenly above and below the rows.
  const int rows = (n + c.cols - 1) / c.cols;
  return rows * c.h + (rows - 1) * c.gap + ctx.px(16);
}

void LevelGrid::Arrange(const ui::UIContext& ctx, const eng::Rect& rect) {
  _rect = rect;
  const Cells c = CellsFor(ctx, rect.width);
  const float used = c.cols * c.w + (c.cols - 1) * c.gap;
  // Centres the columns on the full width, whatever the number of tiles; a short last row still
  // starts at the left column.
  const float x0 = rect.x + (rect.width - used) * 0.5f;
  int i = 0;
  for (ui::Control* t : Tiles()) {
    const int r = i / c.cols, col = i % c.cols;
    t->Arrange(ctx, {x0 + col * (c.w + c.gap), rect.y + ctx.px(8) + r * (c.h + c.gap), c.w, c.h});
    ++i;
  }
}

void LevelGrid::Draw(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha) {
  for (ui::Control* t : Tiles()) t->Draw(list, ctx, layer, alpha);
}

bool LevelGrid::PointerDown(const ui::UIContext& ctx, eng::Vec2 p) {
  _pressed = nullptr;
  _pressedLocked = nullptr;
  for (ui::Control* t : Tiles()) {
    if (!t->visible || !t->rect().Contains(p)) continue;
    if (t->interactable && t->PointerDown(ctx, p)) {
      _pressed = t;
      return true;
    }
    // A locked tile is not pressable, but a tap on it is answered.
    if (!t->interactable && static_cast<LevelTile*>(t)->lockVisible) {
      _pressedLocked = static_cast<LevelTile*>(t);
      // Claiming the press lets PointerUp decide whether it was a tap.
      return true;
    }
  }
  return false;
}

void LevelGrid::PointerMove(const ui::UIContext& ctx, eng::Vec2 p) {
  if (_pressed) _pressed->PointerMove(ctx, p);
}

void LevelGrid::PointerUp(const ui::UIContext& ctx, eng::Vec2 p, bool canceled) {
  if (LevelTile* locked = _pressedLocked) {
    _pressedLocked = nullptr;
    auto tiles = Tiles();
    // The remembered pointer is only compared until it is found among the current tiles, and not
    // followed before that. A canceled press, or one released outside the tile, gets no answer.
    if (!canceled && std::find(tiles.begin(), tiles.end(), locked) != tiles.end() && locked->rect().Contains(p) &&
        locked->owner)
      locked->owner->LockedTapped(ctx.time);
    return;
  }
  ui::Control* t = _pressed;
  _pressed = nullptr;
  // The tile may have been returned to the pool meanwhile; only a tile still shown gets the release.
  auto tiles = Tiles();
  if (t && std::find(tiles.begin(), tiles.end(), t) != tiles.end()) t->PointerUp(ctx, p, canceled);
}

void LevelGrid::Children(std::vector<ui::Control*>& out) {
  for (ui::Control* t : Tiles()) out.push_back(t);
}

SectionHeader::SectionHeader(std::string text_, std::vector<std::shared_ptr<LevelGrid>> grids, bool emptyNote)
    : ui::Label(std::move(text_), emptyNote ? ui::dp::kBodyText : ui::dp::kCaptionText,
                emptyNote ? eng::Font::Regular : eng::Font::Medium, ui::colors::kTextSecondary),
      _grids(std::move(grids)),
      _emptyNote(emptyNote) {}

// A heading needs at least one tile in its grids, an empty note needs none in all of them. The two
// conditions are opposites, so over the same grids exactly one shows.
bool SectionHeader::Shown() const {
  bool any = false;
  for (const auto& g : _grids) any = any || g->tileCount() > 0;
  return _emptyNote ? !any : any;
}

float SectionHeader::Measure(const ui::UIContext& ctx, float width) {
  if (!Shown()) return 0.0f;
  // The text is fetched before measuring because the height depends on it, and again on each
  // measure so that the reason shown can change.
  if (textSource) text = textSource();
  return ui::Label::Measure(ctx, width - ctx.px(32)) + ctx.px(_emptyNote ? 32 : 20);
}

void SectionHeader::Draw(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha) {
  if (!Shown() || _rect.height <= 0) return;
  const eng::Rect saved = _rect;
  // Label draws inside _rect, so the inset is applied there for the call and undone afterwards;
  // otherwise it would grow with every draw.
  _rect = {saved.x + ctx.px(16), saved.y + ctx.px(_emptyNote ? 16 : 12), saved.width - ctx.px(32), saved.height};
  ui::Label::Draw(list, ctx, layer, alpha);
  _rect = saved;
}

void ScreenBindings::Update() {
  if (!navigation) return;
  auto set = [this](int entry, bool shown) {
    if (hud && entry >= 0 && entry < static_cast<int>(hud->entries.size())) hud->entries[static_cast<size_t>(entry)].scale = shown ? 1.0f : 0.0f;
  };
  set(menuEntry, navigation->notLevelTransition());
  set(homeEntry, navigation->notHome() && navigation->notLevelTransition());
  set(cameraEntry, navigation->notLevelTransition());
  const bool open = drawer && drawer->isPanelOpen();
  // Acts only on the update where the drawer turns open, so the lists are not refreshed again
  // while it stays open.
  if (open && !_drawerWasOpen) {
    for (Levels* l : lists)
      for (LevelButton* b : l->levelButtons()) b->UpdateUI();
    for (Levels* l : refreshedOnOpen) l->Refresh();
  }
  _drawerWasOpen = open;
  ui::UIRoot* root = ui::UIRoot::Of(scene());
  // Compares with the count already announced, so a notice appears only when the number rises.
  if (DataManager* data = DataManager::instance(); data && data->keptAsideCount() > _keptAsideShown) {
    _keptAsideShown = data->keptAsideCount();
    if (root) {
      _keptAsideNotice = root->ShowToast(GameText("stored_list_kept_aside"), kKeptAsideToastSeconds);
      // The allowance for the animation is taken off again when the toast is repeated: with the
      // allowance plus 4 seconds left, the repeat lasts 4 seconds.
      _keptAsideLeft = ui::kAnimationSeconds + kKeptAsideToastSeconds;
    }
  }
  // Leaving a level takes the level's toasts with it, and this one too; but what the game says about
  // the player's data is no level's: it comes back on the next screen for the rest of its time.
  auto notice = _keptAsideNotice.lock();
  if (!notice) return;
  _keptAsideLeft -= time().unscaledDeltaTime;
  const bool up = notice->isShownOrShowing();
  const bool inLevel = navigation->state() == NavigationState::Level;
  // The notice returns only if it was up in a level on the previous update and both the toast and
  // the level are now gone. One that closes while the level goes on is not reopened.
  if (!up && _noticeUpInLevel && !inLevel && _keptAsideLeft > ui::kAnimationSeconds && root) {
    _keptAsideNotice = root->ShowToast(notice->text, _keptAsideLeft - ui::kAnimationSeconds);
    _noticeUpInLevel = false;
    return;
  }
  _noticeUpInLevel = up && inLevel;
  if (!up && _keptAsideLeft <= 0.0f) _keptAsideNotice.reset();
}

void GameFlowUI::ShowSnackbar(const std::string& text, float durationSeconds, const std::string& actionLabel,
                              std::function<void()> action) {
  // The kit's snackbar closes itself when its action is pressed, so "Okay" needs no action of its own.
  if (root) root->ShowSnackbar(text, durationSeconds, actionLabel, std::move(action));
}

// Without a root the alert is dropped and its onConfirm is not called.
void GameFlowUI::ShowAlert(Alert alert) {
  if (!root) return;
  root->ShowAlert(std::move(alert.body), std::move(alert.confirmLabel), std::move(alert.onConfirm), std::move(alert.title),
                  std::move(alert.icon), std::move(alert.dismissLabel));
}

void GameFlowUI::OpenNavDrawer() {
  if (drawer) drawer->Open();
}

void GameFlowUI::SelectTabPage(TabView view, int page) {
  // The drawer's main tabs follow the shared page, so every view kept in step with them turns too.
  if (view == TabView::Main)
    if (SyncTabViewsState* shared = SyncTabViewsState::instance()) {
      // Without the shared state, the main tabs are turned directly below; the public tabs always
      // are.
      shared->currentPage = page;
      return;
    }
  const std::shared_ptr<ui::TabView>& tabs = view == TabView::Main ? mainTabs : publicTabs;
  if (tabs) tabs->setPage(page);
}
