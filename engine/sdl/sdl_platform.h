#pragma once
// The real window: an SDL2 window with an accelerated renderer (software when there is none),
// mouse, multi-touch, keyboard and text input, audio, clipboard and links.
#include <SDL2/SDL.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/platform.h"
#include "engine/sdl/sdl_audio.h"
#include "engine/sdl/sdl_renderer.h"
#include "engine/sprite_art_ahead.h"

namespace eng {

struct SdlPlatformOptions {
  int width = 540;   // window points; parse --window with ParseWindowSize
  int height = 960;
  std::string title = "Tessaly";
  bool vsync = true;
  bool resizable = true;
  bool hidden = false;            // for tests: a real renderer with no visible window
  bool softwareRenderer = false;  // skip the GPU (broken drivers, or tests that must not load one)
  bool revealSharedFiles = true;  // ShareFile opens the file's folder (a desktop has no share sheet)
  // False: no audio device is opened, and audio() must not be called (a platform built on this one
  // brings its own).
  bool openAudio = true;
  // Sprite art the first frame will draw, drawn on a thread of its own while the window opens.
  std::vector<SpriteArtKey> firstFrameArt;
};

class SdlPlatform : public Platform {
 public:
  // Null, with a log line saying why, when there is no display or no renderer.
  static std::unique_ptr<SdlPlatform> Create(const SdlPlatformOptions& options = {});
  ~SdlPlatform() override;
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  bool PumpEvents(Input& input) override;
  void Present(const DrawList& list, const Camera2D& camera) override;
  bool CaptureScreen(Image& out) override;
  bool SaveScreenshot(const std::string& pngPath) override;
  ImageId CreateImage(const Image& image) override;
  bool UpdateImage(ImageId id, const Image& image) override;
  void DestroyImage(ImageId id) override;
  int windowWidth() const override { return _pixelWidth; }
  int windowHeight() const override { return _pixelHeight; }
  float dpi() const override;
  float dpiScale() const override;
  bool OpenURL(const std::string& url) override;
  bool SetClipboardText(const std::string& text) override;
  std::string GetClipboardText() override;
  bool ShareFile(const std::string& path) override;
  SdlAudio& audio() override { return *_audio; }

  // What the last presented frame drew.
  MeshStats meshStats() const { return _renderer->meshStats(); }
  // The SDL renderer's name ("opengl", "software", ...).
  std::string rendererName() const;
  SDL_Window* window() const { return _window; }

 private:
  SdlPlatform() = default;
  void UpdateSize();
  int FingerSlot(SDL_TouchID touch, SDL_FingerID finger, bool create);
  void ReleaseFinger(SDL_TouchID touch, SDL_FingerID finger);
  Vec2 PointToPixels(float x, float y) const;

  SDL_Window* _window = nullptr;
  SDL_Renderer* _sdlRenderer = nullptr;
  std::unique_ptr<SdlRenderer> _renderer;
  std::unique_ptr<SdlAudio> _audio;
  SdlPlatformOptions _options;
  int _pixelWidth = 0;
  int _pixelHeight = 0;
  bool _quit = false;
  DrawList _last;
  Camera2D _lastCamera;
  bool _presented = false;
  std::map<ImageId, SDL_Texture*> _images;
  ImageId _nextImage = 1;
  // Phone-like finger ids: the lowest free small number, kept while the finger is down.
  std::map<std::pair<SDL_TouchID, SDL_FingerID>, int> _fingers;
};

}  // namespace eng
