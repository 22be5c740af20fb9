#pragma once
// One button of a level list: the level's number (or a public creation's title), a lock, a
// "finished" star, a colour from the record, and a pulse while its level is being played.
#include <memory>
#include <string>
#include <vector>

#include "core/behavior.h"
#include "engine/event.h"
#include "engine/math.h"
#include "engine/tween.h"
#include "records/records.h"
#include "ui/control.h"
#include "ui/ui_context.h"

class Levels;
class Level;
class LevelButton;

// The drawn part of a level button, placed by its container's grid in the drawer: a square with the
// level's number, or, for a public creation, a card with a small picture of its bodies, its title
// and its author.
class LevelTile : public ui::Control {
 public:
  // A body of the record's picture: where it is in the record's own coordinates, its size and how it
  // is drawn.
  struct PictureBody {
    eng::Vec2 position;
    float radius = 0.0f;
    eng::Color color;
    BodyType type = BodyType::Planet;
  };

  float Measure(const ui::UIContext& ctx, float width) override;
  void Draw(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha) override;
  // Shown as a card: a public creation's title, author and picture.
  bool card() const { return titleVisible; }
  // The picture's box inside the card as last drawn, in pixels.
  const eng::Rect& pictureRect() const { return _pictureRect; }
  // The title's lines and the author line as last drawn (cut to the card's width).
  const std::string& titleLine(int i) const { return _titleLines[i]; }
  const std::string& authorLine() const { return _authorFitted; }
  // A locked tile that was tapped shakes its lock for a moment.
  void Shake(double now) { _shakeStart = now; }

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
  // The next built-in level to play: ringed in the accent colour.
  bool next = false;
  std::string authorText;
  std::vector<PictureBody> picture;
  // The creation's boundary radius, 0 for none of its own.
  float boundary = 0.0f;

 protected:
  void OnClick() override;

 private:
  void DrawCard(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha, const eng::Rect& r);
  void DrawPicture(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha, const eng::Rect& box) const;
  void FitTexts(const ui::UIContext& ctx, float width);
  eng::Rect _pictureRect;
  std::string _titleLines[2];
  std::string _authorFitted;
  std::string _fittedTitle;
  std::string _fittedAuthor;
  std::string _fittedFavorite;
  float _favoriteWidth = 0.0f;
  float _fittedWidth = -1.0f;
  double _shakeStart = -10.0;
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
  // A tap on the tile while it is locked: a toast says what opens it.
  void LockedTapped(double now);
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
