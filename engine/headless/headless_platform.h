#pragma once
// A platform with no window and no sound, for tests and for running the game on a server: it keeps
// the last presented frame for reading, records links, shares and sounds, and has a settable size.
//
// Pictures: without a rasteriser CaptureScreen and SaveScreenshot fail with a log line. Code that
// links the SDL back end can install the offscreen software rasteriser (engine/sdl/software_raster.h)
// to get real pictures of the frame with no display.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/headless/recording_audio.h"
#include "engine/platform.h"

namespace eng {

class HeadlessPlatform : public Platform {
 public:
  using Rasterizer =
      std::function<bool(const DrawList& list, const Camera2D& camera, const std::map<ImageId, Image>& images, Image& out)>;

  explicit HeadlessPlatform(int width = 540, int height = 960);

  bool PumpEvents(Input& input) override;
  void Present(const DrawList& list, const Camera2D& camera) override;
  bool CaptureScreen(Image& out) override;
  bool SaveScreenshot(const std::string& pngPath) override;
  ImageId CreateImage(const Image& image) override;
  bool UpdateImage(ImageId id, const Image& image) override;
  void DestroyImage(ImageId id) override;
  int windowWidth() const override { return _width; }
  int windowHeight() const override { return _height; }
  float dpi() const override { return _dpi; }
  float dpiScale() const override { return _dpiScale; }
  bool OpenURL(const std::string& url) override;
  bool SetClipboardText(const std::string& text) override;
  std::string GetClipboardText() override { return _clipboard; }
  bool ShareFile(const std::string& path) override;
  RecordingAudio& audio() override { return _audio; }

  // Test controls.
  void setWindowSize(int width, int height);
  void setDpi(float dpi) { _dpi = dpi; }
  void setDpiScale(float scale) { _dpiScale = scale; }
  void RequestQuit() { _quit = true; }
  void setRasterizer(Rasterizer rasterizer) { _rasterizer = std::move(rasterizer); }

  // What was shown and done.
  const DrawList& lastFrame() const { return _last; }
  const Camera2D& lastCamera() const { return _lastCamera; }
  int presentCount() const { return _presents; }
  const std::vector<std::string>& openedUrls() const { return _urls; }
  const std::vector<std::string>& sharedFiles() const { return _shared; }
  const std::map<ImageId, Image>& images() const { return _images; }

 private:
  int _width;
  int _height;
  float _dpi = 0.0f;
  float _dpiScale = 1.0f;
  bool _quit = false;
  DrawList _last;
  Camera2D _lastCamera;
  int _presents = 0;
  std::vector<std::string> _urls;
  std::vector<std::string> _shared;
  std::string _clipboard;
  std::map<ImageId, Image> _images;
  ImageId _nextImage = 1;
  Rasterizer _rasterizer;
  RecordingAudio _audio;
};

}  // namespace eng
