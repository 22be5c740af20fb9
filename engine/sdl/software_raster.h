#pragma once
// Draws a frame into memory with SDL's software renderer: the same rasterisation as the window, with
// no window and no display. Gives the headless platform real screenshots.
#include <map>

#include "engine/headless/headless_platform.h"

namespace eng {

// Renders `list` at the camera's screen size into `out` (RGBA). False with a log line on failure.
bool RasterizeFrame(const DrawList& list, const Camera2D& camera, const std::map<ImageId, Image>& images, Image& out);

// The rasteriser to install with HeadlessPlatform::setRasterizer.
HeadlessPlatform::Rasterizer SoftwareRasterizer();

}  // namespace eng
