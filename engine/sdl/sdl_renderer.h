#pragma once
// Rasterises a DrawList with an SDL_Renderer (a window's, or a software one on a surface): the
// mesher's triangles go through SDL_RenderGeometryRaw, sprites use textures generated on first use,
// and text is drawn from a cache of rendered strings.
#include <SDL2/SDL.h>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/draw_list.h"
#include "engine/draw_mesh.h"
#include "engine/text.h"

namespace eng {

class SdlRenderer {
 public:
  using ImageLookup = std::function<SDL_Texture*(ImageId)>;

  // Does not take ownership of `renderer`; it must outlive this object.
  explicit SdlRenderer(SDL_Renderer* renderer);
  ~SdlRenderer();
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  // Clears to the list's clear colour and draws it, sized by the camera's screen size.
  void Render(const DrawList& list, const Camera2D& camera, const ImageLookup& images = {});

  // A texture for a picture, for the platform's image table. Null with a log line on failure.
  SDL_Texture* MakeTexture(const Image& image);

  size_t cachedTextCount() const { return _text.size(); }
  // The last rendered frame's triangles and batches.
  MeshStats meshStats() const { return _mesher.stats(); }
  size_t spriteTextureCount() const;
  int64_t frameNumber() const { return _frame; }

 private:
  // One texture per run of a line (fonts and directions change within a line); colour glyphs are
  // kept apart from the others, which take the text's colour.
  struct TextPiece {
    SDL_Texture* texture = nullptr;
    float x = 0.0f;  // from the line's top-left
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool color = false;
  };
  struct CachedText {
    std::vector<TextPiece> pieces;
    float width = 0.0f;
    float height = 0.0f;
    int64_t lastUsed = 0;
  };
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  SDL_Texture* SpriteTexture(uint32_t key);
  void DrawText(const DrawList& list, const TextCmd& text, const Camera2D& camera);
  const CachedText* TextTexture(Font font, int px, std::string_view line);
  void SetClip(const DrawList& list, int clip);
  void EvictText();

  SDL_Renderer* _renderer;
  DrawMesher _mesher;
  std::vector<SDL_Texture*> _sprites;  // by SpriteTextureKey; null until first used
  std::unordered_map<std::string, CachedText, KeyHash, std::equal_to<>> _text;
  std::string _keyScratch;
  std::vector<TextLine> _lines;
  std::vector<TextRun> _runs;
  int64_t _frame = 0;
  int _currentClip = -2;
};

}  // namespace eng
