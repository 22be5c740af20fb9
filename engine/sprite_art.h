#pragma once
// The generated sprite textures: white shapes on transparent, tinted when drawn. Each sprite exists at
// several sizes, each drawn analytically, so small bodies stay crisp and large ones smooth.
#include "engine/draw_list.h"
#include "engine/image.h"

namespace eng {

constexpr int kSpriteLevels = 6;  // 16, 32, ... 512 pixels square

int SpriteLevelSize(int level);
// The level whose texture is at least `quadPixels` wide (the largest when none is).
int ChooseSpriteLevel(float quadPixels);
// How much of the texture's width the shape itself covers; the rest holds glows and soft edges.
// A sprite drawn with size s therefore covers a quad s / fraction wide.
float SpriteShapeFraction(SpriteId id);
// Draws the sprite at `size` × `size` pixels into `out`. False for an unknown id or a bad size.
bool GenerateSprite(SpriteId id, int size, Image& out);

// The line profile: thin lines are drawn as one textured strip whose cross-section this texture
// holds, instead of three strips of vertex colours. Row by row the widths go from
// kLineProfileMinWidth to kLineProfileMaxWidth pixels; across, u runs from one outer edge to the other.
constexpr float kLineProfileMinWidth = 1.0f;
constexpr float kLineProfileMaxWidth = 16.0f;
constexpr int kLineProfileLevel = 2;  // 64 pixels square
// The texture's v for a line `widthPx` wide (clamped to the profile's widths).
float LineProfileV(float widthPx);

}  // namespace eng
