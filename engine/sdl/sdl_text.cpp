/*
 * Turns one run of a laid-out line into a surface of pixels. RenderTextRun opens the run's font,
 * prepares its text and renders it in white; a colour run whose scale is not 1 then passes through
 * Shrink. Fonts and text state come from text_detail::State().
 */
#include "engine/sdl/sdl_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/fonts.h"
#include "engine/text_runs.h"

namespace eng {
namespace {

// Area average with premultiplied alpha: a colour glyph shrunk several times over stays smooth and
// keeps no dark fringe.
SDL_Surface* Shrink(SDL_Surface* src, int w, int h) {
  // RGBA32 fixes the byte order in memory as red, green, blue, alpha, which the indexing below
  // relies on.
  SDL_Surface* in = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_RGBA32, 0);
  if (in == nullptr) return nullptr;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (out == nullptr) {
    SDL_FreeSurface(in);
    return nullptr;
  }
  const double sx = static_cast<double>(in->w) / w;
  const double sy = static_cast<double>(in->h) / h;
  for (int y = 0; y < h; ++y) {
    const int y0 = static_cast<int>(y * sy);
    // Each output row averages the source rows it touches, at least one. Shrinking 5 rows to 2
    // gives rows 0 to 2 and 2 to 4, so the middle row counts in both.
    const int y1 = std::max(y0 + 1, std::min(in->h, static_cast<int>(std::ceil((y + 1) * sy))));
    auto* dst = static_cast<uint8_t*>(out->pixels) + static_cast<size_t>(y) * static_cast<size_t>(out->pitch);
    for (int x = 0; x < w; ++x) {
      const int x0 = static_cast<int>(x * sx);
      const int x1 = std::max(x0 + 1, std::min(in->w, static_cast<int>(std::ceil((x + 1) * sx))));
      double r = 0, g = 0, b = 0, a = 0;
      int n = 0;
      for (int yy = y0; yy < y1; ++yy) {
        const auto* row = static_cast<const uint8_t*>(in->pixels) + static_cast<size_t>(yy) * static_cast<size_t>(in->pitch);
        for (int xx = x0; xx < x1; ++xx) {
          const uint8_t* p = row + static_cast<size_t>(xx) * 4;
          const double pa = p[3] / 255.0;
          r += p[0] * pa;
          g += p[1] * pa;
          b += p[2] * pa;
          a += pa;
          ++n;
        }
      }
      uint8_t* q = dst + static_cast<size_t>(x) * 4;
      // A fully transparent block has no colour to recover, and its alpha sum of zero would be a
      // divisor below.
      if (a <= 0.0 || n == 0) {
        q[0] = q[1] = q[2] = q[3] = 0;
        continue;
      }
      // Colour is divided by the alpha sum, but alpha by the pixel count. One opaque red pixel
      // beside one clear pixel gives red 255 at alpha 128, not a darkened red.
      q[0] = static_cast<uint8_t>(std::lround(std::min(255.0, r / a)));
      q[1] = static_cast<uint8_t>(std::lround(std::min(255.0, g / a)));
      q[2] = static_cast<uint8_t>(std::lround(std::min(255.0, b / a)));
      q[3] = static_cast<uint8_t>(std::lround(std::min(255.0, 255.0 * a / n)));
    }
  }
  SDL_FreeSurface(in);
  return out;
}

}  // namespace

SDL_Surface* RenderTextRun(std::string_view line, const TextRun& run) {
  text_detail::TextState& s = text_detail::State();
  // A run that reaches past the end of the line is refused before substr can shorten it.
  if (run.face < 0 || run.length == 0 || static_cast<size_t>(run.begin) + run.length > line.size()) return nullptr;
  TTF_Font* f = text_detail::OpenFont(s, run.face, run.sizePx);
  if (f == nullptr) return nullptr;
  const char* text = text_detail::PrepareRun(s, f, line.substr(run.begin, run.length), run.rtl, run.script);
  SDL_Surface* surface = TTF_RenderUTF8_Blended(f, text, SDL_Color{255, 255, 255, 255});
  if (surface == nullptr || !run.color || std::fabs(run.scale - 1.0f) < 1e-3f) return surface;
  // Rounding could give zero for a tiny glyph, so one pixel is the least: 136 at scale 0.25
  // becomes 34, and 1 stays 1.
  const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(surface->w) * run.scale)));
  const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(surface->h) * run.scale)));
  SDL_Surface* shrunk = Shrink(surface, w, h);
  // Shrink leaves its source alone, so it is freed here even when Shrink returned null.
  SDL_FreeSurface(surface);
  return shrunk;
}

}  // namespace eng
