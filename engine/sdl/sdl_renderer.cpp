/*
 * Turns a DrawList into SDL draw calls, one frame per Render call. Render advances the frame
 * counter, clears the target, then walks the mesher's batches in order, sending triangles straight
 * to SDL and text batches to DrawText. Sprite textures are made on first use and kept until
 * destruction, while rendered lines of text sit in a cache. The frame counter ties the text code
 * together: TextTexture stamps entries with it, and EvictText, run after drawing, drops the stale
 * ones.
 */
#include "engine/sdl/sdl_renderer.h"

#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/fonts.h"
#include "engine/log.h"
#include "engine/sdl/sdl_text.h"
#include "engine/sprite_art.h"
#include "engine/sprite_art_ahead.h"

namespace eng {

namespace {

// Rendered strings kept while unused for this many frames; a dialog that closes and reopens within
// a couple of seconds finds its text still there.
constexpr int64_t kTextKeepFrames = 180;
// Above this count EvictText sweeps on every frame instead of every 60th; above four times it,
// 1536 entries, recently used text can go too.
constexpr size_t kTextCacheSoftLimit = 384;
// A label longer than this is a mistake (or hostile data); drawing it would make a huge texture.
constexpr size_t kMaxTextBytes = 4096;

// Clamping comes before the cast, so an out-of-range channel cannot wrap round: 1.2 gives 255, and
// 0.5 gives 128.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

// Each sprite id gets kSpriteLevels consecutive slots in _sprites, the layout that SpriteTexture
// decodes from its key.
SdlRenderer::SdlRenderer(SDL_Renderer* renderer)
    : _renderer(renderer), _sprites(static_cast<size_t>(SpriteId::Count) * kSpriteLevels, nullptr) {
  InitText();
  SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
}

// The textures belong to the SDL renderer, which must still exist here. Text pieces need no null
// check because TextTexture stores a piece only once its texture has been made.
SdlRenderer::~SdlRenderer() {
  for (SDL_Texture* t : _sprites) {
    if (t != nullptr) SDL_DestroyTexture(t);
  }
  for (auto& [key, entry] : _text) {
    for (TextPiece& p : entry.pieces) SDL_DestroyTexture(p.texture);
  }
}

size_t SdlRenderer::spriteTextureCount() const {
  return static_cast<size_t>(std::count_if(_sprites.begin(), _sprites.end(), [](SDL_Texture* t) { return t != nullptr; }));
}

// The caller must destroy the result; SpriteTexture does so by storing it in _sprites for the
// destructor. An empty image gives null without a log line.
SDL_Texture* SdlRenderer::MakeTexture(const Image& image) {
  if (image.empty()) return nullptr;
  SDL_Texture* t = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, image.width, image.height);
  if (t == nullptr) {
    Log::error("Renderer: cannot make a {0}x{1} texture: {2}", image.width, image.height, SDL_GetError());
    return nullptr;
  }
  SDL_UpdateTexture(t, nullptr, image.rgba.data(), image.width * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  return t;
}

// The key is the sprite id times kSpriteLevels plus the level, so division and remainder take it
// apart; level 0 means art 16 pixels a side. Art prepared ahead is preferred, and is generated on
// the spot otherwise. A slot that fails stays null, so the next use tries again.
SDL_Texture* SdlRenderer::SpriteTexture(uint32_t key) {
  if (key >= _sprites.size()) return nullptr;
  if (_sprites[key] == nullptr) {
    auto id = static_cast<SpriteId>(key / kSpriteLevels);
    int level = static_cast<int>(key % kSpriteLevels);
    Image art;
    const int size = SpriteLevelSize(level);
    if (!TakePreparedSpriteArt(id, size, art) && !GenerateSprite(id, size, art)) return nullptr;
    _sprites[key] = MakeTexture(art);
  }
  return _sprites[key];
}

// Does nothing when the index is already in force, which saves SDL calls between batches. An index
// outside the list's rectangles, such as -1, turns clipping off.
void SdlRenderer::SetClip(const DrawList& list, int clip) {
  if (clip == _currentClip) return;
  _currentClip = clip;
  if (clip < 0 || static_cast<size_t>(clip) >= list.clipRects().size()) {
    SDL_RenderSetClipRect(_renderer, nullptr);
    return;
  }
  const Rect& r = list.clipRects()[static_cast<size_t>(clip)];
  SDL_Rect sr;
  // Edges round outwards so that partly covered pixels stay visible: a span from 10.4 to 20.2
  // becomes x 10 and width 11.
  sr.x = static_cast<int>(std::floor(r.x));
  sr.y = static_cast<int>(std::floor(r.y));
  sr.w = std::max(0, static_cast<int>(std::ceil(r.right())) - sr.x);
  sr.h = std::max(0, static_cast<int>(std::ceil(r.bottom())) - sr.y);
  SDL_RenderSetClipRect(_renderer, &sr);
}

void SdlRenderer::Render(const DrawList& list, const Camera2D& camera, const ImageLookup& images) {
  ++_frame;
  // Clip indices mean something only within one list, so the remembered one is dropped. -2 differs
  // from -1 too, which makes the next call reach SDL.
  _currentClip = -2;
  SetClip(list, -1);
  Color bg = list.clearColor();
  SDL_SetRenderDrawColor(_renderer, Byte(bg.r), Byte(bg.g), Byte(bg.b), 255);
  SDL_RenderClear(_renderer);

  _mesher.Build(list, camera);
  const auto& verts = _mesher.vertices();
  const auto& idx = _mesher.indices();
  for (const MeshBatch& b : _mesher.batches()) {
    // A clip without area hides its batch, so no sprite is generated and no text rendered for it.
    if (b.clip >= 0 && static_cast<size_t>(b.clip) < list.clipRects().size()) {
      const Rect& r = list.clipRects()[static_cast<size_t>(b.clip)];
      if (r.width <= 0.0f || r.height <= 0.0f) continue;
    }
    SetClip(list, b.clip);
    if (b.texture == MeshTexture::Text) {
      DrawText(list, list.texts()[b.id], camera);
      continue;
    }
    if (b.indexCount == 0) continue;
    // A null texture makes SDL fill with the vertex colours alone. Sprites and images whose
    // texture is missing are therefore skipped, or they would show as plain coloured shapes.
    SDL_Texture* tex = nullptr;
    if (b.texture == MeshTexture::Sprite) {
      tex = SpriteTexture(b.id);
      if (tex == nullptr) continue;
    } else if (b.texture == MeshTexture::Image) {
      tex = images ? images(b.id) : nullptr;
      if (tex == nullptr) continue;
    }
    const MeshVertex* v = verts.data();
    // Indices refer to the whole frame's vertex array, so the full vertex count is passed and only
    // the index pointer moves to the batch. Position, colour and uv are interleaved, hence the
    // same stride for all three.
    SDL_RenderGeometryRaw(_renderer, tex, &v->position.x, sizeof(MeshVertex),
                          reinterpret_cast<const SDL_Color*>(v->color), sizeof(MeshVertex), &v->uv.x,
                          sizeof(MeshVertex), static_cast<int>(verts.size()), idx.data() + b.firstIndex,
                          static_cast<int>(b.indexCount), sizeof(uint32_t));
  }
  SetClip(list, -1);
  EvictText();
}

// Finds or renders one line at a whole pixel size. The pointer leads into the _text map and
// survives later insertions, but not the entry's removal by EvictText. The colour is not part of
// the key, since it is applied when drawing.
const SdlRenderer::CachedText* SdlRenderer::TextTexture(Font font, int px, std::string_view line) {
  _keyScratch.clear();
  // Font and size fill exactly three bytes ahead of the text, so they cannot be confused with it.
  // Size 300 is stored as 0x2C, 0x01.
  _keyScratch.push_back(static_cast<char>('0' + static_cast<int>(font)));
  _keyScratch.push_back(static_cast<char>(px & 0xFF));
  _keyScratch.push_back(static_cast<char>((px >> 8) & 0xFF));
  _keyScratch.append(line);
  auto it = _text.find(std::string_view(_keyScratch));
  if (it != _text.end()) {
    it->second.lastUsed = _frame;
    return &it->second;
  }
  TTF_Font* f = FontHandle(font, px);
  if (f == nullptr) return nullptr;
  // The metrics are read before the runs are laid out, and f is not touched after that.
  const float ascent = static_cast<float>(TTF_FontAscent(f));
  CachedText entry;
  entry.height = static_cast<float>(TTF_FontHeight(f));
  LayoutTextRuns(line, px, font, _runs);
  for (const TextRun& run : _runs) {
    // The width grows before the run is rendered, so a run that yields no surface still counts
    // towards alignment.
    entry.width = std::max(entry.width, run.x + run.width);
    SDL_Surface* surface = RenderTextRun(line, run);
    if (surface == nullptr) continue;
    SDL_Texture* tex = SDL_CreateTextureFromSurface(_renderer, surface);
    TextPiece piece;
    piece.x = run.x;
    piece.y = ascent - run.ascent;  // baselines meet, whatever each font's own height
    piece.width = static_cast<float>(surface->w);
    piece.height = static_cast<float>(surface->h);
    piece.color = run.color;
    SDL_FreeSurface(surface);
    if (tex == nullptr) {
      Log::error("Renderer: cannot make a text texture: {0}", SDL_GetError());
      continue;
    }
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    piece.texture = tex;
    entry.pieces.push_back(piece);
  }
  // A line without a single drawable piece is not cached, and is tried again when next drawn.
  if (entry.pieces.empty()) return nullptr;
  entry.lastUsed = _frame;
  auto [pos, inserted] = _text.emplace(_keyScratch, std::move(entry));
  return &pos->second;
}

// Lays out the text at a whole pixel size, then scales every measure by the remaining stretch.
// World text takes its size and wrap width from the camera's zoom; screen text uses them as given.
void SdlRenderer::DrawText(const DrawList& list, const TextCmd& text, const Camera2D& camera) {
  std::string_view s = list.TextOf(text);
  if (s.empty() || s.size() > kMaxTextBytes || text.style.color.a <= 0.0f) return;
  const bool world = text.style.space == Space::World;
  const float scale = world ? camera.pixelsPerUnit() : 1.0f;
  const float sizePx = text.style.size * scale;
  // Written as a negation so that a NaN size is rejected along with text under one pixel.
  if (!(sizePx >= 1.0f)) return;
  const int px = FontPixelSize(sizePx);
  TTF_Font* f = FontHandle(text.style.font, px);
  if (f == nullptr) return;
  // Fonts come in whole pixel sizes; a scaled label is stretched by the small remainder.
  const float stretch = sizePx / static_cast<float>(px);
  Vec2 pos = world ? camera.WorldToScreen(text.position) : text.position;

  // The wrap width is divided by stretch because layout works in unstretched pixels: at stretch
  // 1.25, a block 200 wide on screen wraps at 160.
  LayoutText(s, static_cast<float>(px), text.style.font, text.style.wrapWidth * scale / stretch, _lines);
  // Laying out may open fallback fonts, which can close the cached ones.
  f = FontHandle(text.style.font, px);
  if (f == nullptr) return;
  const float lineSkip = static_cast<float>(TTF_FontLineSkip(f)) * stretch;
  const float height = static_cast<float>(TTF_FontHeight(f)) * stretch;
  // The last line adds its full height rather than a line skip: three lines with skip 20 and
  // height 18 make 58.
  const float blockH = lineSkip * static_cast<float>(_lines.size() - 1) + height;
  float top = pos.y;
  switch (text.style.valign) {
    case TextVAlign::Top: break;
    case TextVAlign::Middle: top = pos.y - blockH * 0.5f; break;
    case TextVAlign::Bottom: top = pos.y - blockH; break;
    case TextVAlign::Baseline: top = pos.y - static_cast<float>(TTF_FontAscent(f)) * stretch; break;
  }
  const Color c = text.style.color;
  const SDL_Color col{Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)};
  // Unscaled text lands on whole pixels, where glyphs are sharpest.
  const bool snap = std::fabs(stretch - 1.0f) < 1e-3f;
  // A paragraph that reads from the right starts at the right edge of its block when placed by its left.
  float blockW = text.style.wrapWidth * scale;
  // Without a wrap width, the widest line sets the block's width.
  if (!(blockW > 0.0f)) {
    blockW = 0.0f;
    for (const TextLine& l : _lines) blockW = std::max(blockW, l.width * stretch);
  }
  const bool rtl = text.style.align == TextAlign::Left && StartsRightToLeft(s);

  for (size_t i = 0; i < _lines.size(); ++i) {
    const TextLine& line = _lines[i];
    if (line.length == 0) continue;
    const CachedText* t = TextTexture(text.style.font, px, s.substr(line.begin, line.length));
    if (t == nullptr) continue;
    float w = t->width * stretch;
    float h = t->height * stretch;
    float x = pos.x;
    if (text.style.align == TextAlign::Center) x -= w * 0.5f;
    if (text.style.align == TextAlign::Right) x -= w;
    if (rtl) x += blockW - w;
    float y = top + lineSkip * static_cast<float>(i);
    if (snap) {
      x = std::round(x);
      y = std::round(y);
    }
    // This test needs the line's size, so it follows the cache lookup; text just off screen is
    // therefore stamped as used and stays cached.
    if (x > camera.screenWidth() || y > camera.screenHeight() || x + w < 0 || y + h < 0) continue;
    for (const TextPiece& p : t->pieces) {
      const float px0 = x + p.x * stretch;
      const float py0 = y + p.y * stretch;
      const float px1 = px0 + p.width * stretch;
      const float py1 = py0 + p.height * stretch;
      // Ordinary glyphs are white and take the text's colour by multiplication. Colour glyphs keep
      // their own colours and follow only its alpha.
      const SDL_Color pc = p.color ? SDL_Color{255, 255, 255, col.a} : col;
      SDL_Vertex v[4] = {{{px0, py0}, pc, {0, 0}}, {{px1, py0}, pc, {1, 0}}, {{px1, py1}, pc, {1, 1}}, {{px0, py1}, pc, {0, 1}}};
      const int indices[6] = {0, 1, 2, 0, 2, 3};
      SDL_RenderGeometry(_renderer, p.texture, v, 4, indices, 6);
    }
  }
}

void SdlRenderer::EvictText() {
  if (_text.size() <= kTextCacheSoftLimit && _frame % 60 != 0) return;
  for (auto it = _text.begin(); it != _text.end();) {
    // Text used in the current frame is never dropped. An entry last used at frame 100 survives
    // the sweep at 240 and goes at 300, being 200 frames old. The size is read again for each
    // entry, so the stricter rule stops once the count is back to 1536.
    if (_frame - it->second.lastUsed > kTextKeepFrames || (_text.size() > 4 * kTextCacheSoftLimit && it->second.lastUsed < _frame)) {
      for (TextPiece& p : it->second.pieces) SDL_DestroyTexture(p.texture);
      it = _text.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace eng
