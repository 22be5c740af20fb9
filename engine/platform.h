#pragma once
// What the game loop needs from the machine it runs on: events, a place to show frames, pictures,
// sound and the system's services. The SDL window and the headless test platform implement it.
#include <string>
#include <string_view>

#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/draw_list.h"
#include "engine/image.h"
#include "engine/input.h"

namespace eng {

class Platform {
 public:
  virtual ~Platform() = default;

  // Feeds this frame's events into `input` (call input.BeginFrame() first). False once the player
  // or the system asked to quit.
  virtual bool PumpEvents(Input& input) = 0;
  // Shows a frame. The platform keeps what it needs; `list` may be cleared right after.
  virtual void Present(const DrawList& list, const Camera2D& camera) = 0;

  // The last presented frame as a picture / as an RGB PNG file. False with a log line on failure.
  virtual bool CaptureScreen(Image& out) = 0;
  virtual bool SaveScreenshot(const std::string& pngPath) = 0;

  // Pictures to draw with DrawList::AddImage. 0 on failure.
  virtual ImageId CreateImage(const Image& image) = 0;
  virtual bool UpdateImage(ImageId id, const Image& image) = 0;
  virtual void DestroyImage(ImageId id) = 0;

  // Drawable size in pixels (what the camera and input positions use).
  virtual int windowWidth() const = 0;
  virtual int windowHeight() const = 0;
  // Screen density in dots per inch, 0 when the system does not tell.
  virtual float dpi() const = 0;
  // Pixels per window point (2 on a high-density display, else 1).
  virtual float dpiScale() const = 0;

  // Opens an http(s) or mailto link with the system; anything else is refused (false, logged).
  virtual bool OpenURL(const std::string& url) = 0;
  virtual bool SetClipboardText(const std::string& text) = 0;
  virtual std::string GetClipboardText() = 0;
  // Hands a file to the system's share sheet. A desktop has none: it logs where the file is and
  // shows its folder. False when the file does not exist.
  virtual bool ShareFile(const std::string& path) = 0;

  virtual Audio& audio() = 0;
};

// Window sides the game accepts, in points: larger than any phone needs, and within what graphics
// drivers allow for one texture.
constexpr int kMinWindowSide = 64;
constexpr int kMaxWindowSide = 8192;

// Parses "540x960" (also "540X960"); sides from kMinWindowSide to kMaxWindowSide. False with `error`
// set otherwise.
bool ParseWindowSize(std::string_view text, int& width, int& height, std::string* error = nullptr);

// True for links the game may open: http://, https:// and mailto: with no spaces or control characters.
bool IsOpenableUrl(std::string_view url);

}  // namespace eng
