#pragma once
// Sprite art drawn ahead of need. The first frame's largest art (the home page's soft washes, 512
// pixels square) takes longer to draw than the rest of that frame's CPU work, while the window and
// its renderer are still opening on the main thread; drawn on a thread of its own meanwhile, the
// first frame only uploads it.
#include <vector>

#include "engine/draw_list.h"
#include "engine/image.h"

namespace eng {

struct SpriteArtKey {
  SpriteId id = SpriteId::Count;
  int size = 0;  // pixels square, as SpriteLevelSize gives
};

// Starts drawing `keys` on a thread of their own; a key already prepared and not yet taken is not
// drawn twice. Where the platform has no threads this does nothing and the art is drawn
// when first needed, as without it.
void PrepareSpriteArt(const std::vector<SpriteArtKey>& keys);

// Hands over the prepared art for (id, size), waiting for it when it is still being drawn. False when
// none was prepared (or it was taken already): draw it then. The picture is the one GenerateSprite
// makes.
bool TakePreparedSpriteArt(SpriteId id, int size, Image& out);

}  // namespace eng
