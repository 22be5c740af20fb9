/*
 * Draws one frame into an image in memory. Each call builds a surface, a software renderer on it
 * and a temporary SdlRenderer, draws, then copies the pixels out, so no textures or cached text
 * carry over between calls.
 */
#include "engine/sdl/software_raster.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/sdl/sdl_renderer.h"

namespace eng {

bool RasterizeFrame(const DrawList& list, const Camera2D& camera, const std::map<ImageId, Image>& images, Image& out) {
  int w = static_cast<int>(std::lround(camera.screenWidth()));
  int h = static_cast<int>(std::lround(camera.screenHeight()));
  if (!out.Resize(w, h)) {
    Log::error("Software rasteriser: bad frame size {0}x{1}", w, h);
    return false;
  }
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) {
    Log::error("Software rasteriser: no surface: {0}", SDL_GetError());
    return false;
  }
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  if (renderer == nullptr) {
    Log::error("Software rasteriser: no renderer: {0}", SDL_GetError());
    SDL_FreeSurface(surface);
    return false;
  }
  {
    // The inner block destroys the drawer, and with it its textures, before the SDL renderer they
    // belong to.
    SdlRenderer drawer(renderer);
    std::map<ImageId, SDL_Texture*> textures;
    for (const auto& [id, image] : images) {
      // A picture that fails is left out; the lookup then returns null and Render skips its
      // batches.
      if (SDL_Texture* t = drawer.MakeTexture(image)) textures[id] = t;
    }
    drawer.Render(list, camera, [&](ImageId id) -> SDL_Texture* {
      auto it = textures.find(id);
      return it == textures.end() ? nullptr : it->second;
    });
    // SDL may queue draw calls, so they must be carried out before the surface's pixels are read.
    SDL_RenderFlush(renderer);
    for (auto& [id, t] : textures) SDL_DestroyTexture(t);
  }
  // Rows are copied one at a time because the surface's pitch may exceed the image's w * 4 bytes.
  for (int y = 0; y < h; ++y) {
    const auto* src = static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * static_cast<size_t>(surface->pitch);
    std::copy(src, src + static_cast<size_t>(w) * 4, out.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * static_cast<size_t>(w) * 4));
  }
  // The frame is opaque whatever the blending left in the alpha channel.
  for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
  return true;
}

HeadlessPlatform::Rasterizer SoftwareRasterizer() { return &RasterizeFrame; }

}  // namespace eng
