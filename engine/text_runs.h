#pragma once
// Lines cut into runs of one font and one direction, in the order they are seen: what Roboto lacks
// falls back to Noto fonts (emoji, Arabic, Hebrew, other scripts), and right-to-left runs are laid
// out in reading order.
#include <SDL2/SDL_ttf.h>

#include <string_view>
#include <vector>

#include "engine/fonts.h"
#include "engine/text.h"

namespace eng::text_detail {

// The runs of one line (no "\n") at `px` pixels; an estimate when fonts are missing.
void BuildRuns(TextState& s, std::string_view line, int px, Font font, std::vector<TextRun>& out);
// The run's text as the font library should get it: shaped by it when it can, otherwise reversed
// here cluster by cluster (a letter with its marks stays in order). Valid until the next call.
const char* PrepareRun(TextState& s, TTF_Font* f, std::string_view text, bool rtl, const char* script);

}  // namespace eng::text_detail
