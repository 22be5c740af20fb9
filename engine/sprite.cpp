#include "engine/sprite.h"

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

// Drawing is submitted once the draw list exists in the engine.
void SpriteRenderer::Draw(DrawList&) {}
void TextLabel::Draw(DrawList&) {}

}  // namespace eng
