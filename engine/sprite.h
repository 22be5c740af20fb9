#pragma once
// Drawable components: a sprite at its object's place and a world-space text label.
#include <string>

#include "engine/draw_list.h"
#include "engine/math.h"
#include "engine/scene.h"

namespace eng {

// Sprites count as kTextureWidth pixels wide at 100 pixels per world unit, so at scale 1 a sprite
// is kTextureWidth / 100 world units across.
class SpriteRenderer : public Component {
 public:
  static constexpr int kTextureWidth = 200;

  SpriteId image = SpriteId::PlanetDisc;
  Color color{1, 1, 1, 1};
  int layer = DrawLayer::Bodies;

  int textureWidth() const { return kTextureWidth; }
  void Draw(DrawList& list) override;
  Component* CloneOnto(GameObject& target) const override;
};

class TextLabel : public Component {
 public:
  std::string text;
  Color color{1, 1, 1, 1};
  float sizePx = 28.0f;
  Font font = Font::Medium;
  int layer = DrawLayer::Labels;

  void Draw(DrawList& list) override;
  Component* CloneOnto(GameObject& target) const override;
};

}  // namespace eng
