/*
 * Builds the chosen platform: the headless branch takes just width and height from the options and
 * cannot return null, while a null from SdlPlatform::Create passes through.
 */
#include "engine/sdl/platform_choice.h"

#include "engine/headless/headless_platform.h"
#include "engine/sdl/software_raster.h"

namespace eng {

std::unique_ptr<Platform> CreatePlatform(bool headless, const SdlPlatformOptions& window) {
  if (headless) {
    auto platform = std::make_unique<HeadlessPlatform>(window.width, window.height);
    platform->setRasterizer(SoftwareRasterizer());
    return platform;
  }
  return SdlPlatform::Create(window);
}

}  // namespace eng
