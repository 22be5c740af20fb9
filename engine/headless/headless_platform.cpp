/*
 * Keeps in memory what a window would show. Present copies the draw list and camera, and
 * CaptureScreen hands those copies and the stored pictures to the installed rasteriser;
 * SaveScreenshot writes that result as a PNG. Links and shared files are checked and then only
 * recorded.
 */
#include "engine/headless/headless_platform.h"

#include <algorithm>
#include <filesystem>

#include "engine/log.h"
#include "engine/text.h"

namespace eng {

HeadlessPlatform::HeadlessPlatform(int width, int height) : _width(64), _height(64) {
  setWindowSize(width, height);
  // Gives lastCamera() a matching size before the first Present; a later setWindowSize does not
  // touch it.
  _lastCamera.setScreenSize(static_cast<float>(_width), static_cast<float>(_height));
  // Layout measures text even with no window.
  InitText();
}

void HeadlessPlatform::setWindowSize(int width, int height) {
  // Never below one pixel: 0 becomes 1, and 20000 becomes 16384.
  _width = std::clamp(width, 1, 16384);
  _height = std::clamp(height, 1, 16384);
}

bool HeadlessPlatform::PumpEvents(Input&) { return !_quit; }

void HeadlessPlatform::Present(const DrawList& list, const Camera2D& camera) {
  // Reuses the kept frame's buffers, so this allocates only while frames grow.
  _last.CopyFrom(list);
  _lastCamera = camera;
  ++_presents;
}

bool HeadlessPlatform::CaptureScreen(Image& out) {
  if (!_rasterizer) {
    Log::error("Headless platform: no rasteriser is installed, so there is no picture of the screen");
    return false;
  }
  if (_presents == 0) {
    Log::error("Headless platform: nothing has been presented yet");
    return false;
  }
  // Pictures are used as they are now, not as they were at Present, so one updated or destroyed
  // since then is seen in its new state.
  return _rasterizer(_last, _lastCamera, _images, out);
}

bool HeadlessPlatform::SaveScreenshot(const std::string& pngPath) {
  Image image;
  if (!CaptureScreen(image)) {
    Log::error("Screenshot not saved: {0}", pngPath);
    return false;
  }
  return SavePng(image, pngPath);
}

ImageId HeadlessPlatform::CreateImage(const Image& image) {
  if (image.empty()) {
    Log::error("Headless platform: cannot make a picture from an empty image");
    return 0;
  }
  // Ids count up from 1 and a destroyed one is not handed out again, which leaves 0 free to mean
  // failure.
  ImageId id = _nextImage++;
  _images[id] = image;
  return id;
}

bool HeadlessPlatform::UpdateImage(ImageId id, const Image& image) {
  auto it = _images.find(id);
  if (it == _images.end() || image.empty()) {
    Log::error("Headless platform: cannot update picture {0}", id);
    return false;
  }
  it->second = image;
  return true;
}

void HeadlessPlatform::DestroyImage(ImageId id) { _images.erase(id); }

bool HeadlessPlatform::OpenURL(const std::string& url) {
  if (!IsOpenableUrl(url)) {
    Log::warn("Refusing to open a link that is not http, https or mailto: {0}", url);
    return false;
  }
  _urls.push_back(url);
  return true;
}

bool HeadlessPlatform::SetClipboardText(const std::string& text) {
  _clipboard = text;
  return true;
}

bool HeadlessPlatform::ShareFile(const std::string& path) {
  std::error_code ec;
  // The error_code form returns false for a path that cannot be examined, where the plain form
  // would throw.
  if (!std::filesystem::is_regular_file(path, ec)) {
    Log::error("Cannot share {0}: no such file", path);
    return false;
  }
  _shared.push_back(path);
  return true;
}

}  // namespace eng
