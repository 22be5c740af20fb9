#include "levels/level_button.h"

#include <algorithm>
#include <cstdlib>

#include "engine/tween.h"
#include "engine/text.h"
#include "levels/level.h"
#include "levels/levels.h"
#include "services/data_manager.h"
#include "services/resource_manager.h"
#include "ui/rich_text.h"

int32_t LevelStringHash(const std::string& utf8) {
  uint32_t h = 0;
  auto add = [&h](uint32_t unit) { h = h * 31u + unit; };
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = c;
    size_t n = 1;
    if (c >= 0xF0 && i + 3 < utf8.size()) {
      cp = ((c & 0x07u) << 18) | ((utf8[i + 1] & 0x3Fu) << 12) | ((utf8[i + 2] & 0x3Fu) << 6) | (utf8[i + 3] & 0x3Fu);
      n = 4;
    } else if (c >= 0xE0 && i + 2 < utf8.size()) {
      cp = ((c & 0x0Fu) << 12) | ((utf8[i + 1] & 0x3Fu) << 6) | (utf8[i + 2] & 0x3Fu);
      n = 3;
    } else if (c >= 0xC0 && i + 1 < utf8.size()) {
      cp = ((c & 0x1Fu) << 6) | (utf8[i + 1] & 0x3Fu);
      n = 2;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      add(0xD800u + (cp >> 10));
      add(0xDC00u + (cp & 0x3FFu));
    } else {
      add(cp);
    }
    i += n;
  }
  return static_cast<int32_t>(h);
}

float LevelTile::Measure(const ui::UIContext& ctx, float) { return ctx.px(56); }

void LevelTile::OnClick() {
  if (owner) owner->TriggerClicked();
}

void LevelTile::Draw(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha) {
  const eng::Vec2 c = _rect.center();
  const float w = _rect.width * scale;
  const float h = _rect.height * scale;
  eng::Rect r{c.x - w * 0.5f, c.y - h * 0.5f, w, h};
  eng::Color bg = background;
  if (_pressed) bg = eng::Lerp(bg, eng::Color{1, 1, 1, bg.a}, 0.2f);
  bg.a *= alpha;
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
    eng::Vec2 at = numberUpperCentre ? eng::Vec2{c.x, r.y + r.height * 0.32f} : c;
    list.AddText(numberText, at, s);
  }
  if (titleVisible && !titleText.empty()) {
    const float size = ctx.px(11) * scale;
    std::string t = ui::Ellipsize(titleText, size, eng::Font::Medium, r.width - ctx.px(6));
    eng::TextStyle s;
    s.size = size;
    s.color = white;
    s.font = eng::Font::Medium;
    s.align = eng::TextAlign::Center;
    s.valign = eng::TextVAlign::Middle;
    s.layer = layer;
    list.AddText(t, {c.x, starVisible ? r.y + r.height * 0.32f : c.y}, s);
  }
  if (favoriteVisible && !favoriteText.empty() && !starVisible) {
    // The favourite count of a public creation, small under its title.
    const float size = ctx.px(10) * scale;
    eng::TextStyle s;
    s.size = size;
    s.color = {1, 1, 1, 0.85f * alpha};
    s.align = eng::TextAlign::Left;
    s.valign = eng::TextVAlign::Middle;
    s.layer = layer;
    const float y = r.y + r.height * 0.8f;
    const float textW = eng::MeasureText(favoriteText, size).width;
    const float x = c.x - (size + ctx.px(2) + textW) * 0.5f;
    list.AddIcon("favorite", {x + size * 0.5f, y}, size, {1, 1, 1, 0.85f * alpha}, layer);
    list.AddText(favoriteText, {x + size + ctx.px(2), y}, s);
  }
  if (lockVisible) list.AddIcon("lock", c, ctx.px(22) * scale, {1, 1, 1, 0.9f * alpha}, layer);
  if (starVisible) list.AddIcon("star", {c.x, r.y + r.height * 0.72f}, ctx.px(18) * scale, {1.0f, 0.84f, 0.25f, alpha}, layer);
}

void LevelButton::OnEnable() {
  Behavior::OnEnable();
  UpdateUI();
}

eng::Component* LevelButton::CloneOnto(eng::GameObject& target) const {
  auto* copy = target.AddComponent<LevelButton>();
  copy->levelData = levelData;
  copy->_idx = _idx;
  return copy;
}

void LevelButton::setIdx(int value) {
  _idx = value;
  tile->numberText = std::to_string(value + 1);
}

void LevelButton::setLocked(bool value) {
  _locked = value;
  tile->interactable = !value;
  tile->lockVisible = value;
}

bool LevelButton::isFinished() const {
  if (levelData.creationType != LevelCreationType::Level) return false;
  DataManager* data = DataManager::instance();
  if (!data) return false;
  if (levelData.visibility == LevelVisibility::Default && _idx < data->maxLevelUnlocked()) return true;
  auto finished = data->finishedLevels();
  return std::find(finished.begin(), finished.end(), levelData.id) != finished.end();
}

eng::Color LevelButton::color() const {
  eng::Color c = defaultColor;
  if (levelData.visibility != LevelVisibility::Default) {
    std::vector<eng::Color> palette;
    if (ResourceManager* rm = ResourceManager::instance()) palette = rm->colors();
    if (!palette.empty()) {
      const int64_t h = LevelStringHash(levelData.id);
      // |INT32_MIN| does not fit 32 bits; 64 bits take it as 2147483648.
      c = palette[static_cast<size_t>(std::llabs(h) % static_cast<int64_t>(palette.size()))];
    }
  }
  c.a = defaultAlpha;
  return c;
}

void LevelButton::TriggerClicked() {
  if (OnClicked.size() > 0) OnClicked.Invoke(this);
}

void LevelButton::ResetForReuse() {
  StopAnimation();
  *tile = LevelTile{};
  tile->owner = this;
  levels = nullptr;
  currentLevel = nullptr;
  levelData = {};
  setIdx(0);
  setLocked(false);
}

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

void LevelButton::UpdateForVisibility() {
  if (levelData.visibility == LevelVisibility::Public) {
    tile->numberVisible = false;
    tile->titleVisible = true;
    tile->titleText = levelData.title;
    tile->favoriteVisible = true;
    tile->favoriteText = std::to_string(levelData.numFavorites);
  } else {
    tile->numberVisible = true;
    tile->favoriteVisible = false;
  }
}

void LevelButton::UpdateUI() {
  if (!levels) return;
  setLocked(levels->maxLevelUnlocked() < _idx);
  UpdateFinished();
  if (currentLevel && currentLevel->id == levelData.id) {
    if (!animationSequence.IsActive()) StartAnimation();
  } else if (animationSequence.IsActive()) {
    StopAnimation();
  }
}

void LevelButton::UpdateFinished() {
  const bool f = isFinished();
  tile->numberUpperCentre = f;
  tile->numberScale = f ? 0.75f : 1.0f;
  tile->starVisible = f;
}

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

void LevelButton::StopAnimation() {
  if (!animationSequence.IsActive()) return;
  animationSequence.Kill(false);
  animationSequence = {};
  tile->scale = 1.0f;
  UpdateColor();
}

void RegisterLevelButtonPrefab(eng::Scene& scene) {
  scene.RegisterPrefab("Prefabs/LevelButton", [](eng::Scene& s) {
    eng::GameObject* o = s.CreateObject("LevelButton");
    o->AddComponent<LevelButton>();
    return o;
  });
}
