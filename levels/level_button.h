#pragma once
// One button of a level list: the level's number (or a public creation's title), a lock, a
// "finished" star, a colour from the record, and a pulse while its level is being played.
#include <memory>
#include <string>

#include "core/behavior.h"
#include "engine/event.h"
#include "engine/math.h"
#include "engine/tween.h"
#include "records/records.h"
#include "ui/widgets.h"

class Levels;
class Level;
class LevelButton;

// The drawn part of a level button, placed by its container's grid in the drawer.
class LevelTile : public ui::Control {
 public:
  float Measure(const ui::UIContext& ctx, float width) override;
  void Draw(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha) override;

  LevelButton* owner = nullptr;
  std::string numberText;
  bool numberVisible = true;
  std::string titleText;
  bool titleVisible = false;
  bool lockVisible = false;
  bool starVisible = false;
  bool favoriteVisible = false;
  std::string favoriteText;
  // The finished look: the number moves up and shrinks to make room for the star.
  bool numberUpperCentre = false;
  float numberScale = 1.0f;
  eng::Color background{0, 0, 0, 0.78f};
  float scale = 1.0f;

 protected:
  void OnClick() override;
};

// The palette index rule's string hash: h = h × 31 + c over the UTF-16 code units, wrapping.
int32_t LevelStringHash(const std::string& utf8);

class LevelButton : public Behavior {
 public:
  static constexpr const char* kPoolType = "LevelButton";

  std::shared_ptr<LevelTile> tile = std::make_shared<LevelTile>();
  Levels* levels = nullptr;
  Level* currentLevel = nullptr;
  LevelData levelData;
  const eng::Color defaultColor{0, 0, 0, 1};
  const float defaultAlpha = 0.78f;
  const float maxScale = 1.1f;
  const float animationDuration = 0.35f;
  eng::Event<LevelButton*> OnClicked;
  eng::TweenHandle animationSequence;

  LevelButton() { tile->owner = this; }
  void OnEnable() override;
  Component* CloneOnto(eng::GameObject& target) const override;

  int idx() const { return _idx; }
  void setIdx(int value);
  bool locked() const { return _locked; }
  void setLocked(bool value);
  bool isFinished() const;
  eng::Color color() const;
  float backgroundAlpha() const { return tile->background.a; }
  void setBackgroundAlpha(float a) { tile->background.a = a; }

  void TriggerClicked();
  // Back to the look of a button just made: the pool hands the same object to any list, and what a
  // public creation showed (its title, its count) must not stay on a private one's number.
  void ResetForReuse();
  void Initialize();
  void Refresh();
  void UpdateColor();
  void UpdateForVisibility();
  void UpdateUI();
  void UpdateFinished();
  void StartAnimation();
  void StopAnimation();

 private:
  int _idx = 0;
  bool _locked = false;
};

// Registers "Prefabs/LevelButton" for the pool.
void RegisterLevelButtonPrefab(eng::Scene& scene);
