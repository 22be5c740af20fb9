#pragma once
// The browser page: SDL's WebGL window on the page's canvas, and the browser's own services for
// what a phone's system does elsewhere (links, sharing, the back key, keeping the player's data).
#include <memory>
#include <string>

#include "engine/game_loop.h"
#include "engine/platform.h"
#include "engine/sdl/sdl_platform.h"

namespace eng {

// Sound for the page, opened a moment after the game is on screen: making the built-in sounds takes
// a while, and a page may not play anything before the player's first touch anyway. Until then it
// keeps what the game asked for (muting, music and its pitch and volume) and hands it over.
class DeferredAudio : public Audio {
 public:
  using Audio::SetMusicPitch;

  // Opens the device now, if it is not open yet.
  void Open();
  bool isOpen() const { return _audio != nullptr; }

  bool PlaySound(std::string_view name, float volume = 1.0f, float delay = 0.0f) override;
  void SetMuted(bool muted) override;
  bool muted() const override { return _muted; }
  bool PlayMusic(int channel, std::string_view name, float volume = 1.0f) override;
  void StopMusic(int channel) override;
  bool musicPlaying(int channel) const override;
  void SetMusicPitch(int channel, float pitch) override;
  float musicPitch(int channel) const override;
  void SetMusicVolume(int channel, float volume) override;
  float musicVolume(int channel) const override;

 private:
  struct Channel {
    std::string music;  // empty: nothing playing
    float volume = 1.0f;
    float pitch = 1.0f;
  };
  static bool ValidChannel(int channel) { return channel >= 0 && channel < kMusicChannels; }
  std::unique_ptr<SdlAudio> _audio;
  bool _muted = false;
  Channel _channels[kMusicChannels];
};

class WebPlatform : public Platform {
 public:
  // Null, with a log line saying why, when the page gives no WebGL canvas.
  static std::unique_ptr<WebPlatform> Create();

  bool PumpEvents(Input& input) override;
  void Present(const DrawList& list, const Camera2D& camera) override { _sdl->Present(list, camera); }
  bool CaptureScreen(Image& out) override { return _sdl->CaptureScreen(out); }
  bool SaveScreenshot(const std::string& pngPath) override { return _sdl->SaveScreenshot(pngPath); }
  ImageId CreateImage(const Image& image) override { return _sdl->CreateImage(image); }
  bool UpdateImage(ImageId id, const Image& image) override { return _sdl->UpdateImage(id, image); }
  void DestroyImage(ImageId id) override { _sdl->DestroyImage(id); }
  int windowWidth() const override { return _sdl->windowWidth(); }
  int windowHeight() const override { return _sdl->windowHeight(); }
  float dpi() const override;
  float dpiScale() const override { return _sdl->dpiScale(); }
  // In a new tab, with no way back into this page.
  bool OpenURL(const std::string& url) override;
  bool SetClipboardText(const std::string& text) override;
  std::string GetClipboardText() override { return _clipboard; }
  // The browser's share sheet where it has one, with the text last put on the clipboard (the game
  // puts its share text there first); otherwise the file is downloaded.
  bool ShareFile(const std::string& path) override;
  DeferredAudio& audio() override { return _audio; }

 private:
  WebPlatform() = default;
  std::unique_ptr<SdlPlatform> _sdl;
  DeferredAudio _audio;
  int _frames = 0;
  std::string _clipboard;
};

// Runs the loop on the browser's animation frames. It does not return: main's objects stay alive for
// the life of the page.
// The browser's back button becomes the back key; when the game itself wants to end (the back key
// at home), the page goes back in the browser's history instead.
void RunInBrowser(GameLoop& loop, Scene& scene);

}  // namespace eng
