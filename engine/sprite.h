#pragma once
// Drawable components: a sprite at its object's place and a world-space text label.
#include <string>

#include "engine/math.h"
#include "engine/scene.h"

namespace eng {

// Generated sprite images. Every one is kTextureWidth pixels wide, drawn at 100 pixels per world
// unit at scale 1, so its diameter at scale 1 is kTextureWidth / 100 world units.
enum class SpriteImage { PlanetDisc, BlackHole, ZoneRing, Checkmark, PulseRing, Indicator, SolidCircle };

class SpriteRenderer : public Component {
 public:
  static constexpr int kTextureWidth = 200;

  SpriteImage image = SpriteImage::PlanetDisc;
  Color color{1, 1, 1, 1};
  int layer = 0;

  int textureWidth() const { return kTextureWidth; }
  void Draw(DrawList& list) override;
  Component* CloneOnto(GameObject& target) const override;
};

class TextLabel : public Component {
 public:
  std::string text;
  Color color{1, 1, 1, 1};
  float sizePx = 28.0f;
  int layer = 10;

  void Draw(DrawList& list) override;
  Component* CloneOnto(GameObject& target) const override;
};

}  // namespace eng
