/*
 * Keeps a dialog's title and body, and a favourite row under them, in step with one level. Measure
 * calls UpdateFromLevel, so each measuring pass brings the texts, the icon and the count up to
 * date before they are arranged and drawn. Unless the level is public the row has no height, draws
 * nothing and takes no press. A press runs from PointerDown to the heart button, whose callback
 * changes the live level first and then sends a copy of its record to the service.
 */
#include "levels/level_info_dialog.h"

#include <algorithm>

#include "engine/log.h"
#include "levels/level.h"
#include "levels/level_manager.h"
#include "reporting/analytics_manager.h"
#include "services/network_manager.h"
#include "services/texts.h"
#include "ui/theme.h"

namespace {
constexpr float kRowDp = 48.0f;
constexpr float kCountWidthDp = 160.0f;
}  // namespace

// The button's callback holds a bare `this`, so a copy of the shared button kept elsewhere must
// not be pressed once this object is gone.
LevelInfoDialog::LevelInfoDialog() {
  favoriteButton = std::make_shared<ui::IconButton>("favorite_border", [this] { ToggleFavorite(); });
  favoriteButton->color = ui::colors::kAccent;
  favoriteText = std::make_shared<ui::Label>("", ui::dp::kBodyText, eng::Font::Medium, ui::colors::kTextSecondary);
  favoriteText->align = eng::TextAlign::Right;
}

std::string LevelInfoDialog::TitleText(const Level& level) {
  const std::string t =
      level.title && !level.title->empty() ? *level.title : GameText("level_info_title_placeholder");
  return GameTextFormat("level_info_title", t);
}

std::string LevelInfoDialog::BodyText(const Level& level) {
  const std::string d = level.description && !level.description->empty()
                            ? *level.description
                            : GameText("level_info_description_placeholder");
  const std::string u =
      level.username && !level.username->empty() ? *level.username : GameText("level_info_username_placeholder");
  // An empty placeholder drops the description part altogether, while the username part is always
  // added.
  std::string body = d.empty() ? std::string() : GameTextFormat("level_info_body_description", d);
  body += GameTextFormat("level_info_body_username", u);
  return body;
}

bool LevelInfoDialog::Shown() const { return level != nullptr && level->visibility == LevelVisibility::Public; }

void LevelInfoDialog::UpdateFromLevel() {
  if (level == nullptr) return;
  if (dialog) {
    dialog->title = TitleText(*level);
    dialog->body = BodyText(*level);
  }
  favoriteButton->visible = Shown();
  favoriteButton->icon = level->favorite() ? "favorite" : "favorite_border";
  favoriteText->text = GameTextFormat("level_info_body_favorites", std::to_string(level->numFavorites));
}

void LevelInfoDialog::ToggleFavorite() {
  if (level == nullptr) return;
  // Read before setFavorite changes it, since the count moves by the same mark: from 5 to 6 when
  // set, from 5 to 4 when cleared, and never under 0.
  const bool mark = !level->favorite();
  level->setFavorite(mark);
  // The player's own mark counts at once; the service's count follows on the lists' next refresh.
  level->numFavorites = std::max(0, level->numFavorites + (mark ? 1 : -1));
  NetworkManager* network = NetworkManager::instance();
  if (network == nullptr) {
    eng::Log::error("Error when toggling favorite.");
    return;
  }
  // The reply can come after the level is gone. `shown` is a bare pointer, so the callback may
  // follow it only while this token has not expired; otherwise the event goes out without level
  // parameters.
  std::weak_ptr<int> alive = level->life();
  Level* shown = level;
  // The creation as it was opened: the live universe holds the player's launches and moved planets.
  LevelData record = level->openedData().id == level->id ? level->openedData() : level->Serialize();
  // Both are zeroed in the copy alone; the live level keeps its count for the dialog.
  record.numFavorites = 0;
  record.createdTimestamp = 0;
  network->ToggleFavoriteLevel(mark, record, [alive, shown](bool success) {
    AnalyticsManager* analytics = AnalyticsManager::instance();
    AnalyticsParams params = alive.expired() ? AnalyticsParams{} : shown->analyticsData();
    if (success) {
      if (analytics) analytics->CustomEvent("level.favorite_toggle.success", params);
      if (LevelManager* manager = LevelManager::instance()) manager->FavoriteUpdated();
    } else {
      eng::Log::error("Error when toggling favorite.");
      if (analytics) analytics->CustomEvent("level.favorite_toggle.error", params);
    }
  });
}

float LevelInfoDialog::Measure(const ui::UIContext& ctx, float) {
  UpdateFromLevel();
  return Shown() ? ctx.px(kRowDp) : 0.0f;
}

void LevelInfoDialog::Arrange(const ui::UIContext& ctx, const eng::Rect& rect) {
  _rect = rect;
  const float row = ctx.px(kRowDp);
  // The heart is a square as wide as the row is high, against the right edge. The count ends 4 dp
  // to its left, centred in the row by its line height of 1.5 times the text size.
  favoriteButton->Arrange(ctx, {rect.right() - row, rect.y, row, row});
  const float w = ctx.px(kCountWidthDp);
  const float textH = ctx.px(ui::dp::kBodyText) * 1.5f;
  favoriteText->Arrange(ctx, {rect.right() - row - w - ctx.px(4), rect.y + (row - textH) * 0.5f, w, textH});
}

void LevelInfoDialog::Draw(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha) {
  if (!Shown() || _rect.height <= 0) return;
  favoriteText->Draw(list, ctx, layer, alpha);
  favoriteButton->Draw(list, ctx, layer, alpha);
}

// The result is kept so that PointerUp reaches the button only if the button took the matching
// press.
bool LevelInfoDialog::PointerDown(const ui::UIContext& ctx, eng::Vec2 p) {
  _buttonPressed = Shown() && favoriteButton->HitRect(ctx).Contains(p) && favoriteButton->PointerDown(ctx, p);
  return _buttonPressed;
}

void LevelInfoDialog::PointerUp(const ui::UIContext& ctx, eng::Vec2 p, bool canceled) {
  if (_buttonPressed) favoriteButton->PointerUp(ctx, p, canceled);
  _buttonPressed = false;
}

eng::Rect LevelInfoDialog::HitRect(const ui::UIContext& ctx) const {
  return Shown() ? favoriteButton->HitRect(ctx) : eng::Rect{};
}

void LevelInfoDialog::Children(std::vector<ui::Control*>& out) {
  if (Shown()) out.push_back(favoriteButton.get());
}
