#pragma once
// The one choice of platform for the game and the tools: a window through SDL, or with `headless`
// no window at all, the frames recorded and drawn in software only when a screenshot asks for one.
#include <memory>

#include "engine/platform.h"
#include "engine/sdl/sdl_platform.h"

namespace eng {

// Null when no window could be opened (the SDL platform logs why).
std::unique_ptr<Platform> CreatePlatform(bool headless, const SdlPlatformOptions& window);

}  // namespace eng
