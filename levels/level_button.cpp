/*
 * Draws the entries of a level list and keeps each one in step with its record and the player's
 * progress. LevelButton holds the record and the rules: it works out lock, finished, next and
 * colour, and writes them into the LevelTile it shares with its container. The tile only draws
 * from those fields, as a numbered square or as a card, and passes clicks back through its owner
 * pointer. A button has to be given its record, index and levels before Initialize or Refresh,
 * because UpdateUI does nothing while levels is null. A looping tween on the tile's scale and
 * background alpha marks the level being played.
 */
#include "levels/level_button.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/text.h"
#include "engine/tween.h"
#include "engine/utf8.h"
#include "levels/level.h"
#include "levels/levels.h"
#include "services/data_manager.h"
#include "services/resource_manager.h"
#include "services/texts.h"
#include "ui/rich_text.h"
#include "ui/theme.h"
#include "ui/ui_root.h"

// Hashes UTF-16 units although the input is UTF-8, in unsigned arithmetic so that overflow wraps
// instead of being undefined. "ab" gives 97 × 31 + 98 = 3105. A changed result would recolour
// creations, as LevelButton::color picks from the palette with it.
int32_t LevelStringHash(const std::string& utf8) {
  uint32_t h = 0;
  auto add = [&h](uint32_t unit) { h = h * 31u + unit; };
  uint32_t cp = 0;
  size_t n = 1;
  for (size_t i = 0; i < utf8.size(); i += n) {
    eng::DecodeUtf8(utf8, i, cp, n);
    // A code point beyond 16 bits counts as its two surrogates: U+1F600 leaves 0xF600, which is
    // added as 0xD83D and then 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      add(0xD800u + (cp >> 10));
      add(0xDC00u + (cp & 0x3FFu));
    } else {
      add(cp);
    }
  }
  return static_cast<int32_t>(h);
}

float LevelTile::Measure(const ui::UIContext& ctx, float) { return ctx.px(56); }

void LevelTile::OnClick() {
  if (owner) owner->TriggerClicked();
}

// Scaling is done about the centre of the laid-out rectangle, so the pulse grows evenly on all
// sides and leaves the grid's layout alone.
void LevelTile::Draw(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha) {
  const eng::Vec2 c = _rect.center();
  const float w = _rect.width * scale;
  const float h = _rect.height * scale;
  eng::Rect r{c.x - w * 0.5f, c.y - h * 0.5f, w, h};
  if (card()) {
    DrawCard(list, ctx, layer, alpha, r);
    return;
  }
  // A locked tile that was tapped shakes side to side for a third of a second.
  const double shaking = ctx.time - _shakeStart;
  // The swing starts at 5 px and fades linearly to nothing at 0.35 s, so the tile ends at rest
  // without a jump. _shakeStart begins at -10, which keeps a new tile still even when the clock
  // reads 0.
  if (lockVisible && shaking >= 0.0 && shaking < 0.35)
    r.x += ctx.px(5) * std::sin(static_cast<float>(shaking) * 40.0f) * (1.0f - static_cast<float>(shaking) / 0.35f);
  // Taken after the shake has moved r, so the lock icon travels with the tile.
  const eng::Vec2 mid = r.center();
  eng::Color bg = background;
  if (_pressed) bg = eng::Lerp(bg, eng::Color{1, 1, 1, bg.a}, 0.2f);
  bg.a *= alpha;
  if (next) {
    // The level to play next stands out: an accent ring round it and a play mark under its number.
    const float grow = ctx.px(4);
    list.AddRect({r.x - grow, r.y - grow, r.width + 2 * grow, r.height + 2 * grow}, ctx.px(9),
                 ui::colors::kAccent.withAlpha(alpha), layer, 0.0f, ctx.px(3));
  }
  list.AddRect(r, ctx.px(6), bg, layer, ctx.px(_pressed ? 4 : 2));
  const eng::Color white{1, 1, 1, alpha};
  const float numberSize = ctx.px(20) * numberScale * scale;
  if (numberVisible && !lockVisible) {
    eng::TextStyle s;
    s.size = numberSize;
    s.color = white;
    s.font = eng::Font::Medium;
    s.align = eng::TextAlign::Center;
    s.valign = eng::TextVAlign::Middle;
    s.layer = layer;
    // With a star or play mark to come, the number is centred at 36% of the height; the marks sit
    // at 72% and 74%.
    eng::Vec2 at = numberUpperCentre || next ? eng::Vec2{mid.x, r.y + r.height * 0.36f} : mid;
    list.AddText(numberText, at, s);
  }
  if (next && !starVisible && !lockVisible)
    list.AddIcon("play_arrow", {mid.x, r.y + r.height * 0.74f}, ctx.px(18) * scale, ui::colors::kAccent.withAlpha(alpha), layer);
  if (lockVisible) list.AddIcon("lock", mid, ctx.px(22) * scale, {1, 1, 1, 0.9f * alpha}, layer);
  if (starVisible) list.AddIcon("star", {mid.x, r.y + r.height * 0.72f}, ctx.px(18) * scale, {1.0f, 0.84f, 0.25f, alpha}, layer);
}

// Measuring text each frame is avoided by keeping the last width and texts as a key; the cut lines
// are redone when one of them differs. The width starts at -1, so a new tile does not match.
void LevelTile::FitTexts(const ui::UIContext& ctx, float width) {
  if (width == _fittedWidth && _fittedTitle == titleText && _fittedAuthor == authorText && _fittedFavorite == favoriteText)
    return;
  _fittedFavorite = favoriteText;
  _fittedWidth = width;
  _fittedTitle = titleText;
  _fittedAuthor = authorText;
  const float size = ctx.px(14);
  _titleLines[0].clear();
  _titleLines[1].clear();
  // Two lines at most: the first ends at the last space that fits, the second is cut with "…".
  if (eng::MeasureText(titleText, size, eng::Font::Medium).width <= width) {
    _titleLines[0] = titleText;
  } else {
    size_t cut = std::string::npos;
    // Tries the text before each space until one is too wide. If "Big red planet" is too long but
    // "Big red" fits, cut ends at 7 and the lines are "Big red" and "planet"; the space itself is
    // dropped.
    for (size_t at = titleText.find(' '); at != std::string::npos; at = titleText.find(' ', at + 1)) {
      if (eng::MeasureText(std::string_view(titleText).substr(0, at), size, eng::Font::Medium).width > width) break;
      cut = at;
    }
    // Not even the first word fits, or there is no space at all: the whole title goes on one
    // shortened line.
    if (cut == std::string::npos) {
      _titleLines[0] = ui::Ellipsize(titleText, size, eng::Font::Medium, width);
    } else {
      _titleLines[0] = titleText.substr(0, cut);
      _titleLines[1] = ui::Ellipsize(std::string_view(titleText).substr(cut + 1), size, eng::Font::Medium, width);
    }
  }
  _authorFitted = ui::Ellipsize(authorText, ctx.px(12), eng::Font::Regular, width);
  _favoriteWidth = eng::MeasureText(favoriteText, ctx.px(12)).width;
}

void LevelTile::DrawCard(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha, const eng::Rect& r) {
  const float pad = ctx.px(8);
  eng::Color surface = _pressed ? eng::Color{0.93f, 0.93f, 0.93f, 1.0f} : ui::colors::kSurface;
  list.AddRect(r, ctx.px(8), surface.withAlpha(alpha), layer, ctx.px(_pressed ? 6 : 2));
  // The picture on a pale wash of the creation's own colour, as bright as the button's alpha.
  _pictureRect = {r.x + pad, r.y + pad, r.width - 2 * pad, r.height * 0.55f};
  // The wash follows the background alpha, so a card pulses too: at the resting 0.78 the colour is
  // mixed in at about 0.23, at the peak of 1 at 0.3.
  eng::Color wash = eng::Lerp(eng::Color{1, 1, 1, 1}, eng::Color{background.r, background.g, background.b, 1}, 0.3f * background.a);
  list.AddRect(_pictureRect, ctx.px(6), wash.withAlpha(alpha), layer);
  // Small bodies are drawn larger than their scaled size and could reach past the box; the clip
  // cuts them at its edge.
  list.PushClip(_pictureRect);
  DrawPicture(list, ctx, layer, alpha, _pictureRect);
  list.PopClip();
  if (starVisible)
    list.AddIcon("star", {_pictureRect.right() - ctx.px(12), _pictureRect.y + ctx.px(12)}, ctx.px(18), {1.0f, 0.76f, 0.03f, alpha}, layer);
  const float textW = r.width - 2 * pad;
  // Must run before the lines below are read, since it fills _titleLines, _authorFitted and
  // _favoriteWidth.
  FitTexts(ctx, textW);
  eng::TextStyle s;
  s.layer = layer;
  s.valign = eng::TextVAlign::Middle;
  s.align = eng::TextAlign::Left;
  s.font = eng::Font::Medium;
  s.size = ctx.px(14);
  s.color = ui::colors::kTextPrimary.withAlpha(ui::colors::kTextPrimary.a * alpha);
  float y = _pictureRect.bottom() + ctx.px(14);
  for (const std::string& line : _titleLines) {
    // A one-line title leaves the second entry empty.
    if (line.empty()) continue;
    list.AddText(line, {r.x + pad, y}, s);
    y += ctx.px(18);
  }
  s.font = eng::Font::Regular;
  s.size = ctx.px(12);
  s.color = ui::colors::kTextSecondary.withAlpha(ui::colors::kTextSecondary.a * alpha);
  // Measured from the card's bottom, so the author stays in place whether the title takes one line
  // or two.
  const float bottom = r.bottom() - ctx.px(14);
  if (!_authorFitted.empty()) list.AddText(_authorFitted, {r.x + pad, bottom}, s);
  if (favoriteVisible && !favoriteText.empty()) {
    // The favourite count at the top left of the picture, a heart and its number on a pale pill.
    const float size = ctx.px(12);
    const float numberW = _favoriteWidth;
    // The 12 px beyond heart and number are 4 before the heart, 2 between the two and 6 after the
    // number.
    const eng::Rect pill{_pictureRect.x + ctx.px(4), _pictureRect.y + ctx.px(4), numberW + size + ctx.px(12), ctx.px(20)};
    list.AddRect(pill, pill.height * 0.5f, eng::Color{1, 1, 1, 0.85f * alpha}, layer);
    list.AddIcon("favorite", {pill.x + ctx.px(4) + size * 0.5f, pill.center().y}, size, {0.91f, 0.12f, 0.39f, alpha}, layer);
    s.color = ui::colors::kTextPrimary.withAlpha(alpha);
    list.AddText(favoriteText, {pill.x + ctx.px(6) + size, pill.center().y}, s);
  }
}

// Fits the bodies into the box in two passes: the first finds the bounds of everything shown, the
// second draws with one scale and offset. With no bodies nothing is drawn, not even the boundary.
void LevelTile::DrawPicture(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha, const eng::Rect& box) const {
  if (picture.empty()) return;
  // The record keeps landscape coordinates; a portrait screen shows them exchanged, as play does.
  const bool exchange = ctx.screenWidth <= ctx.screenHeight;
  // The bounds start inside out, so the first body sets both corners. Each body counts with more
  // than its radius, which leaves room round the outermost ones.
  eng::Vec2 lo{1e9f, 1e9f}, hi{-1e9f, -1e9f};
  for (const PictureBody& b : picture) {
    const eng::Vec2 p = exchange ? eng::Vec2{b.position.y, b.position.x} : b.position;
    const float reach = b.radius * (b.type == BodyType::BlackHole ? 2.5f : 1.5f);
    lo = {std::min(lo.x, p.x - reach), std::min(lo.y, p.y - reach)};
    hi = {std::max(hi.x, p.x + reach), std::max(hi.y, p.y + reach)};
  }
  // The boundary is a circle about the record's origin, so it widens the bounds equally both ways
  // on each axis.
  if (boundary > 0.0f) {
    lo = {std::min(lo.x, -boundary), std::min(lo.y, -boundary)};
    hi = {std::max(hi.x, boundary), std::max(hi.y, boundary)};
  }
  // A span of at least 1 keeps the division below away from zero and stops a tiny creation from
  // being blown up without limit.
  const eng::Vec2 span{std::max(hi.x - lo.x, 1.0f), std::max(hi.y - lo.y, 1.0f)};
  const float inset = ctx.px(6);
  // The smaller ratio keeps proportions: 100 × 50 px of usable room for a span of 10 × 10 gives
  // min(10, 5) = 5 px per unit.
  const float k = std::min((box.width - 2 * inset) / span.x, (box.height - 2 * inset) / span.y);
  const eng::Vec2 mid{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f};
  const eng::Vec2 centre = box.center();
  // The circle's centre is the body mapping below applied to the origin, so edge and bodies stay
  // aligned.
  if (boundary > 0.0f) {
    // The creation's own edge, faint.
    const eng::Vec2 at{centre.x - mid.x * k, centre.y + mid.y * k};
    list.AddCircle(at, boundary * k, eng::Color{0, 0, 0, 0.25f * alpha}, layer, 0.0f, ctx.px(1));
  }
  for (const PictureBody& b : picture) {
    const eng::Vec2 p = exchange ? eng::Vec2{b.position.y, b.position.x} : b.position;
    // The record's y grows upwards and the screen's downwards, hence the minus on y.
    const eng::Vec2 at{centre.x + (p.x - mid.x) * k, centre.y - (p.y - mid.y) * k};
    // Big enough to tell apart at a glance, whatever the creation's spread.
    const float d = std::max(2.0f * b.radius * k, ctx.px(b.type == BodyType::BlackHole ? 9.0f : 6.0f));
    switch (b.type) {
      // Black holes are drawn black whatever colour the record holds; the other kinds keep their
      // own colour and alpha.
      case BodyType::BlackHole:
        list.AddSprite(eng::SpriteId::BlackHole, at, {d, d}, eng::Color{0, 0, 0, alpha}, layer, eng::Space::Screen);
        break;
      case BodyType::Zone:
        list.AddSprite(eng::SpriteId::ZoneRing, at, {d, d}, b.color.withAlpha(b.color.a * alpha), layer, eng::Space::Screen);
        break;
      default:
        list.AddSprite(eng::SpriteId::PlanetDisc, at, {d, d}, b.color.withAlpha(b.color.a * alpha), layer, eng::Space::Screen);
        break;
    }
  }
}

// Has no effect on a button that has not been given its levels yet, as UpdateUI returns at once.
void LevelButton::OnEnable() {
  Behavior::OnEnable();
  UpdateUI();
}

// Copies only the record and the index. The copy has a tile of its own from its constructor, and
// its links to levels and currentLevel have to be set separately.
eng::Component* LevelButton::CloneOnto(eng::GameObject& target) const {
  auto* copy = target.AddComponent<LevelButton>();
  copy->levelData = levelData;
  copy->_idx = _idx;
  return copy;
}

// The index counts from 0 and the label from 1, so index 0 reads "1".
void LevelButton::setIdx(int value) {
  _idx = value;
  tile->numberText = std::to_string(value + 1);
}

void LevelButton::setLocked(bool value) {
  _locked = value;
  tile->interactable = !value;
  tile->lockVisible = value;
}

// A built-in level below the highest unlocked index counts as finished: with 3 unlocked, indices 0
// to 2 do. Index 3 itself, and levels of other visibility, need their id in the finished list.
// Without a DataManager nothing is finished.
bool LevelButton::isFinished() const {
  if (levelData.creationType != LevelCreationType::Level) return false;
  DataManager* data = DataManager::instance();
  if (!data) return false;
  if (levelData.visibility == LevelVisibility::Default && _idx < data->maxLevelUnlocked()) return true;
  // Held in a local so that begin and end below belong to the same list.
  auto finished = data->finishedLevels();
  return std::find(finished.begin(), finished.end(), levelData.id) != finished.end();
}

// Built-in levels share the default colour; others get one from their id, so a creation keeps its
// colour between lists and runs while the palette is unchanged. A missing or empty palette falls
// back to the default.
eng::Color LevelButton::color() const {
  eng::Color c = defaultColor;
  if (levelData.visibility != LevelVisibility::Default) {
    std::vector<eng::Color> palette;
    if (ResourceManager* rm = ResourceManager::instance()) palette = rm->colors();
    if (!palette.empty()) {
      // A negative hash is made positive before the remainder: -7 with 5 colours picks index 2.
      const int64_t h = LevelStringHash(levelData.id);
      // |INT32_MIN| does not fit 32 bits; 64 bits take it as 2147483648.
      c = palette[static_cast<size_t>(std::llabs(h) % static_cast<int64_t>(palette.size()))];
    }
  }
  // Set last, so a palette colour's own alpha is replaced by the resting alpha.
  c.a = defaultAlpha;
  return c;
}

void LevelButton::TriggerClicked() {
  if (OnClicked.size() > 0) OnClicked.Invoke(this);
}

void LevelButton::LockedTapped(double now) {
  if (!_locked || !levels) return;
  tile->Shake(now);
  const int next = levels->maxLevelUnlocked();
  const std::string nextName = DefaultLevelName(next);
  // With index 3 the highest unlocked, a tap on index 4 gives the "next" text and a tap on index 6
  // the "later" one; both name the level at index 3.
  const std::string text = _idx == next + 1 ? GameTextFormat("level_locked_next", nextName)
                                            : GameTextFormat("level_locked_later", nextName);
  if (ui::UIRoot* root = ui::UIRoot::Of(scene())) root->ShowToast(text, 3.0f);
}

// The animation is stopped first, or its tween would go on writing scale and alpha into the
// cleared tile. The tile is overwritten in place, not replaced, so others holding the shared
// pointer still see the same object.
void LevelButton::ResetForReuse() {
  StopAnimation();
  *tile = LevelTile{};
  // The assignment above cleared owner, and without it clicks would go nowhere.
  tile->owner = this;
  levels = nullptr;
  currentLevel = nullptr;
  levelData = {};
  setIdx(0);
  setLocked(false);
}

// Unlike Refresh, ends a running pulse first, so UpdateUI starts a new one from the resting look
// if this level is being played.
void LevelButton::Initialize() {
  StopAnimation();
  UpdateColor();
  UpdateForVisibility();
  UpdateUI();
}

void LevelButton::Refresh() {
  UpdateColor();
  UpdateForVisibility();
  UpdateUI();
}

void LevelButton::UpdateColor() { tile->background = color(); }

// Copies what the tile shows out of the record, so a later change to levelData appears only after
// this runs again.
void LevelButton::UpdateForVisibility() {
  if (levelData.visibility == LevelVisibility::Public) {
    tile->numberVisible = false;
    tile->titleVisible = true;
    tile->titleText = levelData.title;
    tile->favoriteVisible = true;
    tile->favoriteText = std::to_string(levelData.numFavorites);
    const std::string author = levelData.username.empty() ? GameText("level_info_username_placeholder") : levelData.username;
    tile->authorText = GameTextFormat("level_tile_author", author);
    // The picture is made once per record: the drawer draws it every frame while open.
    tile->picture.clear();
    tile->picture.reserve(levelData.universe.bodies.size());
    const float edge = levelData.universe.boundary.radius;
    // A radius that is not finite, not positive or above 50 is treated as no boundary, so it
    // neither gets drawn nor shrinks the bodies in the picture.
    tile->boundary = std::isfinite(edge) && edge > 0.0f && edge <= 50.0f ? edge : 0.0f;
    // Bodies with a non-finite position or radius, or a radius of 0 or less, are left out: one bad
    // value would upset the bounds and scale shared by the whole picture.
    for (const BodyData& b : levelData.universe.bodies)
      if (std::isfinite(b.position.x) && std::isfinite(b.position.y) && std::isfinite(b.radius) && b.radius > 0.0f)
        tile->picture.push_back({b.position, b.radius, b.color, b.type});
  } else {
    tile->numberVisible = true;
    tile->favoriteVisible = false;
    tile->authorText.clear();
    tile->picture.clear();
    tile->boundary = 0.0f;
  }
}

// The order matters: next is worked out from _locked and starVisible, which the two calls before
// it set. With 3 as the highest unlocked index, 0 to 3 are open and 4 onwards locked.
void LevelButton::UpdateUI() {
  if (!levels) return;
  setLocked(levels->maxLevelUnlocked() < _idx);
  UpdateFinished();
  tile->next = levelData.visibility == LevelVisibility::Default && !_locked && !tile->starVisible &&
               _idx == levels->maxLevelUnlocked();
  // The pulse starts only when none is running, so repeated refreshes neither stack tweens nor
  // restart it.
  if (currentLevel && currentLevel->id == levelData.id) {
    if (!animationSequence.IsActive()) StartAnimation();
  } else if (animationSequence.IsActive()) {
    StopAnimation();
  }
}

// A finished number shrinks from 20 to 15 px as it moves up for the star.
void LevelButton::UpdateFinished() {
  const bool f = isFinished();
  tile->numberUpperCentre = f;
  tile->numberScale = f ? 0.75f : 1.0f;
  tile->starVisible = f;
}

// Scale and alpha run together, up in 0.35 s and back in the same time, without end. The scale
// tween holds the tile by shared pointer, but the alpha tween uses this; the link to life() ties
// the sequence to the component's lifetime.
void LevelButton::StartAnimation() {
  eng::TweenRunner& tweens = Tweens(scene());
  auto t = tile;
  auto seq = tweens.Sequence();
  seq.Append(tweens.To([t] { return t->scale; }, [t](float v) { t->scale = v; }, maxScale, animationDuration));
  seq.Join(tweens.To([this] { return backgroundAlpha(); }, [this](float v) { setBackgroundAlpha(v); }, 1.0f,
                     animationDuration));
  seq.SetLoops(-1, eng::LoopType::Yoyo).SetEase(eng::kDefaultEase).SetLink(life());
  animationSequence = seq;
}

// The pulse can be stopped at any point of its swing, so scale and background alpha are put back
// by hand. With no animation active the tile is left untouched.
void LevelButton::StopAnimation() {
  if (!animationSequence.IsActive()) return;
  animationSequence.Kill(false);
  animationSequence = {};
  tile->scale = 1.0f;
  UpdateColor();
}

// The prefab carries no record or levels; whoever takes a button from it fills those in and then
// calls Initialize.
void RegisterLevelButtonPrefab(eng::Scene& scene) {
  scene.RegisterPrefab("Prefabs/LevelButton", [](eng::Scene& s) {
    eng::GameObject* o = s.CreateObject("LevelButton");
    o->AddComponent<LevelButton>();
    return o;
  });
}
