#pragma once
// Text drawn by SDL: one run's glyphs rasterised by the font library, for the SDL renderer and the
// software rasteriser.
#include <SDL2/SDL.h>

#include <string_view>

#include "engine/text.h"

namespace eng {

// The run's glyphs at their drawn size (white, or in colour for `color` runs), or null. The caller
// frees the surface.
SDL_Surface* RenderTextRun(std::string_view line, const TextRun& run);

}  // namespace eng
