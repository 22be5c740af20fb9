/*
 * Components that add themselves to a DrawList at their object's position. Sprites are placed in
 * world units, while labels are projected to the screen here.
 */
#include "engine/sprite.h"

#include "engine/camera.h"
#include "engine/screen.h"

namespace eng {

Component* SpriteRenderer::CloneOnto(GameObject& target) const {
  auto* s = target.AddComponent<SpriteRenderer>();
  s->image = image;
  s->color = color;
  s->layer = layer;
  return s;
}

Component* TextLabel::CloneOnto(GameObject& target) const {
  auto* t = target.AddComponent<TextLabel>();
  t->text = text;
  t->color = color;
  t->sizePx = sizePx;
  t->layer = layer;
  return t;
}

void SpriteRenderer::Draw(DrawList& list) {
  Vec3 p = gameObject().position();
  Vec3 s = gameObject().lossyScale();
  // 200 pixels at 100 per unit make 2 world units, so a scale of 1.5 by 1 draws 3 by 2.
  float width = static_cast<float>(kTextureWidth) / 100.0f;
  if (s.x == 0.0f && s.y == 0.0f) return;
  // The object's rotation is in degrees and is passed on in radians.
  list.AddSprite(image, p.xy(), {width * s.x, width * s.y}, color, layer, Space::World,
                 gameObject().rotation() * kPi / 180.0f);
}

void TextLabel::Draw(DrawList& list) {
  if (text.empty() || color.a <= 0.0f) return;
  Camera2D* camera = scene().service<Camera2D>();
  if (camera == nullptr) return;
  // Labels keep their pixel size whatever the object's scale: they are read, not part of the world.
  Vec2 at = camera->WorldToScreen(gameObject().position().xy());
  TextStyle style;
  // At a dpiScale of 2, the default size of 28 becomes 56 pixels.
  style.size = sizePx * Screen::Of(scene()).dpiScale;
  style.color = color;
  style.font = font;
  style.align = TextAlign::Center;
  style.valign = TextVAlign::Middle;
  style.layer = layer;
  style.space = Space::Screen;
  list.AddText(text, at, style);
}

}  // namespace eng
