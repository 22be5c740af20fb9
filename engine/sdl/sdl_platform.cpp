/*
 * Opens a window with an SDL renderer, turns SDL events into Input calls in renderer pixels, and
 * draws the frames it is given. Create must succeed first; after that PumpEvents feeds input and
 * Present draws a list, looking up its image ids in the table that CreateImage fills. Present also
 * keeps the list and camera, and CaptureScreen draws that pair again, so a screenshot needs an
 * earlier Present. The pixel size kept by UpdateSize is shared by the mouse scaling, the finger
 * positions and the reported window size.
 */
#include "engine/sdl/sdl_platform.h"

#include <algorithm>
#include <filesystem>

#include "engine/log.h"
#include "engine/sprite_art_ahead.h"

namespace eng {

namespace {

// Leaves out untouched when it returns false, so callers must test the result before using the
// key. Plain letters are not keys here: what they type reaches the game through SDL_TEXTINPUT.
bool MapKey(const SDL_Keysym& k, Key& out) {
  // Ctrl, or the GUI key (Command on a Mac), turns C, X, V and A into editing commands.
  const bool shortcut = (k.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
  switch (k.sym) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: out = Key::Escape; return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: out = Key::Return; return true;
    case SDLK_BACKSPACE: out = Key::Backspace; return true;
    case SDLK_DELETE: out = Key::Delete; return true;
    case SDLK_TAB: out = Key::Tab; return true;
    case SDLK_SPACE: out = Key::Space; return true;
    case SDLK_LEFT: out = Key::Left; return true;
    case SDLK_RIGHT: out = Key::Right; return true;
    case SDLK_UP: out = Key::Up; return true;
    case SDLK_DOWN: out = Key::Down; return true;
    case SDLK_HOME: out = Key::Home; return true;
    case SDLK_END: out = Key::End; return true;
    case SDLK_PAGEUP: out = Key::PageUp; return true;
    case SDLK_PAGEDOWN: out = Key::PageDown; return true;
    case SDLK_COPY: out = Key::Copy; return true;
    case SDLK_CUT: out = Key::Cut; return true;
    case SDLK_PASTE: out = Key::Paste; return true;
    case SDLK_c: if (shortcut) { out = Key::Copy; return true; } return false;
    case SDLK_x: if (shortcut) { out = Key::Cut; return true; } return false;
    case SDLK_v: if (shortcut) { out = Key::Paste; return true; } return false;
    case SDLK_a: if (shortcut) { out = Key::SelectAll; return true; } return false;
    default: return false;
  }
}

// SDL numbers the middle button 2 and the right one 3; here right is 1 and middle is 2. Other
// buttons give -1, which PumpEvents drops.
int MapButton(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}

// file:// URL of a local folder, with everything but unreserved characters and '/' escaped.
std::string FileUrl(const std::filesystem::path& dir) {
  static const char* hex = "0123456789ABCDEF";
  std::string url = "file://";
  // The bytes are read as unsigned, since a negative char would break both isalnum and the index c
  // >> 4. A space, 0x20, takes hex[2] and hex[0] and becomes "%20"; a two-byte UTF-8 letter
  // becomes two such escapes.
  for (unsigned char c : dir.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url.push_back(static_cast<char>(c));
    } else {
      url.push_back('%');
      url.push_back(hex[c >> 4]);
      url.push_back(hex[c & 15]);
    }
  }
  return url;
}

}  // namespace

// Each step depends on the one before: video subsystem, window, renderer, then the size read from
// that renderer. A failure returns null, and the destructor of the half-built object copes with
// members that are still null.
std::unique_ptr<SdlPlatform> SdlPlatform::Create(const SdlPlatformOptions& options) {
  PrepareSpriteArt(options.firstFrameArt);
  // Touches arrive as touches and the mouse as the mouse; SDL would otherwise echo each as the other.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // Linear filtering for scaled textures. SDL reads this hint when a texture is created, so it has
  // to be set before the first one is made.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  // Android's back button then arrives as the key SDLK_AC_BACK, which MapKey turns into Escape,
  // instead of closing the activity.
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    Log::error("No window: the display could not be opened ({0})", SDL_GetError());
    return nullptr;
  }
  std::unique_ptr<SdlPlatform> p(new SdlPlatform());
  p->_options = options;
  // First, so that finding a sound device and making the sounds overlap with opening the window.
  if (options.openAudio) p->_audio = std::make_unique<SdlAudio>();
  // Sizes outside the range are pulled in rather than refused: a width of 0 opens a window 64
  // points wide.
  int w = std::clamp(options.width, 64, 16384);
  int h = std::clamp(options.height, 64, 16384);
  // With high DPI allowed, the drawing surface can have more pixels than the window has points,
  // which is why UpdateSize asks the renderer for its size and not the window.
  Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  p->_window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (p->_window == nullptr) {
    Log::error("No window: {0}", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return nullptr;
  }
  // Target textures are asked for because CaptureScreen draws into one.
  Uint32 rflags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
  if (options.vsync) rflags |= SDL_RENDERER_PRESENTVSYNC;
  if (!options.softwareRenderer) p->_sdlRenderer = SDL_CreateRenderer(p->_window, -1, rflags);
  if (p->_sdlRenderer == nullptr && !options.softwareRenderer) {
    Log::warn("No accelerated renderer ({0}); drawing in software", SDL_GetError());
  }
  // Reached both when software was asked for and when the accelerated renderer failed, so one null
  // check below covers the two cases.
  if (p->_sdlRenderer == nullptr) p->_sdlRenderer = SDL_CreateRenderer(p->_window, -1, SDL_RENDERER_SOFTWARE);
  if (p->_sdlRenderer == nullptr) {
    Log::error("No renderer: {0}", SDL_GetError());
    return nullptr;
  }
  p->_renderer = std::make_unique<SdlRenderer>(p->_sdlRenderer);
  // SDL may begin with text input switched on; PumpEvents switches it on again once a field wants
  // text.
  SDL_StopTextInput();
  p->UpdateSize();
  // Gives the kept camera a real size before any frame exists; Present later replaces the whole
  // camera.
  p->_lastCamera.setScreenSize(static_cast<float>(p->_pixelWidth), static_cast<float>(p->_pixelHeight));
  Log::info("Window {0}x{1} pixels, renderer {2}", p->_pixelWidth, p->_pixelHeight, p->rendererName());
  return p;
}

// The order matters: textures belong to the SDL renderer and _renderer draws through it, so both
// go before it, and the window goes after the renderer that draws in it. Resetting the audio waits
// for its opening thread and closes the device while SDL is still up.
SdlPlatform::~SdlPlatform() {
  for (auto& [id, t] : _images) SDL_DestroyTexture(t);
  _images.clear();
  _renderer.reset();
  _audio.reset();
  if (_sdlRenderer != nullptr) SDL_DestroyRenderer(_sdlRenderer);
  if (_window != nullptr) SDL_DestroyWindow(_window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

std::string SdlPlatform::rendererName() const {
  SDL_RendererInfo info;
  if (_sdlRenderer == nullptr || SDL_GetRendererInfo(_sdlRenderer, &info) != 0) return "none";
  return info.name != nullptr ? info.name : "unknown";
}

// Falls back to the window's size in points when the renderer gives none. Neither side is ever
// stored below 1, so code that divides by the size is spared a zero.
void SdlPlatform::UpdateSize() {
  int w = 0;
  int h = 0;
  if (SDL_GetRendererOutputSize(_sdlRenderer, &w, &h) != 0 || w <= 0 || h <= 0) SDL_GetWindowSize(_window, &w, &h);
  _pixelWidth = std::max(w, 1);
  _pixelHeight = std::max(h, 1);
}

// Pixels per window point, taken from the widths: 1080 pixels across a 540 point window give 2. A
// window reporting no width counts as unscaled.
float SdlPlatform::dpiScale() const {
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(_window, &w, &h);
  return w > 0 ? static_cast<float>(_pixelWidth) / static_cast<float>(w) : 1.0f;
}

// Returns 0 when the display or its density is unknown, so callers must treat 0 as no answer and
// not divide by it.
float SdlPlatform::dpi() const {
  float ddpi = 0.0f;
  int display = SDL_GetWindowDisplayIndex(_window);
  if (display < 0 || SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0) return 0.0f;
  return ddpi > 0.0f ? ddpi : 0.0f;
}

// SDL reports the mouse in window points while the game works in pixels; at scale 2 the point
// (100, 50) becomes (200, 100).
Vec2 SdlPlatform::PointToPixels(float x, float y) const {
  float s = dpiScale();
  return {x * s, y * s};
}

// Pairs SDL's arbitrary finger ids with small numbers. Only a finger going down passes create; for
// moves and lifts an unknown finger yields -1 and is ignored, as happens to one still touching
// after a focus loss cleared the table.
int SdlPlatform::FingerSlot(SDL_TouchID touch, SDL_FingerID finger, bool create) {
  auto key = std::make_pair(touch, finger);
  if (auto it = _fingers.find(key); it != _fingers.end()) return it->second;
  if (!create) return -1;
  int id = 0;
  // Tries 0, 1, 2 and so on until no finger holds the number. With 0 and 1 down, lifting 0 and
  // touching again gives 0, while the other finger stays 1.
  for (bool taken = true; taken; ++id) {
    taken = std::any_of(_fingers.begin(), _fingers.end(), [&](const auto& f) { return f.second == id; });
    if (!taken) break;
  }
  _fingers[key] = id;
  return id;
}

void SdlPlatform::ReleaseFinger(SDL_TouchID touch, SDL_FingerID finger) { _fingers.erase(std::make_pair(touch, finger)); }

// Drains the whole queue on each call, then returns false once a quit has been seen. The flag is
// never cleared, so later calls return false as well.
bool SdlPlatform::PumpEvents(Input& input) {
  // The UI asks for text while a field is focused; on a phone this raises the keyboard.
  if (input.textInputActive() != (SDL_IsTextInputActive() == SDL_TRUE)) {
    if (input.textInputActive()) {
      SDL_StartTextInput();
    } else {
      SDL_StopTextInput();
    }
  }

  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    switch (e.type) {
      case SDL_QUIT:
        _quit = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) UpdateSize();
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          // The matching releases may go to another window, so held input is cancelled here.
          // Emptying the finger table also makes later moves of those fingers fall on unknown ids.
          input.SetFocus(false);
          input.CancelAll();
          _fingers.clear();
        }
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) input.SetFocus(true);
        break;
      case SDL_APP_WILLENTERBACKGROUND:
        input.SetFocus(false);
        _fingers.clear();
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        input.SetFocus(true);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        // Mouse events that SDL made up from a touch are skipped here and in the motion and wheel
        // cases; the finger events already report that touch, and it would count twice.
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        int b = MapButton(e.button.button);
        if (b < 0) break;
        Vec2 p = PointToPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        if (e.type == SDL_MOUSEBUTTONDOWN) {
          input.MouseDown(b, p.x, p.y);
        } else {
          input.MouseUp(b, p.x, p.y);
        }
        break;
      }
      case SDL_MOUSEMOTION: {
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        Vec2 p = PointToPixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        input.MouseMove(p.x, p.y);
        break;
      }
      case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
        // A flipped wheel, as with natural scrolling, reports reversed signs; multiplying by -1
        // gives one direction convention on all systems.
        float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        input.MouseWheel(e.wheel.preciseX * flip, e.wheel.preciseY * flip);
        break;
      }
      case SDL_FINGERDOWN: {
        int id = FingerSlot(e.tfinger.touchId, e.tfinger.fingerId, true);
        // Finger positions come as fractions of the window, so they are multiplied by the pixel
        // size directly, without dpiScale: 0.5 across 1080 pixels is 540.
        input.FingerDown(id, e.tfinger.x * static_cast<float>(_pixelWidth), e.tfinger.y * static_cast<float>(_pixelHeight));
        break;
      }
      case SDL_FINGERMOTION: {
        int id = FingerSlot(e.tfinger.touchId, e.tfinger.fingerId, false);
        if (id >= 0) {
          input.FingerMove(id, e.tfinger.x * static_cast<float>(_pixelWidth), e.tfinger.y * static_cast<float>(_pixelHeight));
        }
        break;
      }
      case SDL_FINGERUP: {
        int id = FingerSlot(e.tfinger.touchId, e.tfinger.fingerId, false);
        if (id >= 0) {
          input.FingerUp(id, e.tfinger.x * static_cast<float>(_pixelWidth), e.tfinger.y * static_cast<float>(_pixelHeight));
          // Freed only after FingerUp has been sent, so the number stays reserved until Input has
          // heard of the lift.
          ReleaseFinger(e.tfinger.touchId, e.tfinger.fingerId);
        }
        break;
      }
      case SDL_KEYDOWN: {
        Key k;
        if (MapKey(e.key.keysym, k)) input.KeyDown(k, e.key.repeat != 0);
        break;
      }
      case SDL_KEYUP: {
        Key k;
        if (MapKey(e.key.keysym, k)) input.KeyUp(k);
        break;
      }
      case SDL_TEXTINPUT:
        input.TextInput(e.text.text);
        break;
      default:
        break;
    }
  }
  return !_quit;
}

void SdlPlatform::Present(const DrawList& list, const Camera2D& camera) {
  // An id with no texture, such as one already destroyed, resolves to null instead of a dangling
  // pointer.
  _renderer->Render(list, camera, [this](ImageId id) -> SDL_Texture* {
    auto it = _images.find(id);
    return it == _images.end() ? nullptr : it->second;
  });
  SDL_RenderPresent(_sdlRenderer);
  // Kept for screenshots: what was shown is drawn again off screen, since a presented back buffer
  // cannot be read reliably. Copy-assignment reuses the buffers.
  _last = list;
  _lastCamera = camera;
  _presented = true;
}

// Draws the last presented frame again and reads the pixels back, without presenting, so nothing
// changes on screen. The caller's image is resized to fit and filled with RGBA rows.
bool SdlPlatform::CaptureScreen(Image& out) {
  if (!_presented) {
    Log::error("No picture of the screen: nothing has been shown yet");
    return false;
  }
  // The size comes from the camera of the shown frame and not from the present window, so a resize
  // since then does not cut or stretch the picture.
  int w = static_cast<int>(_lastCamera.screenWidth());
  int h = static_cast<int>(_lastCamera.screenHeight());
  if (!out.Resize(w, h)) {
    Log::error("No picture of the screen: bad size {0}x{1}", w, h);
    return false;
  }
  SDL_Texture* target = nullptr;
  if (SDL_RenderTargetSupported(_sdlRenderer)) {
    target = SDL_CreateTexture(_sdlRenderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
  }
  // Without a target texture the frame is drawn into the back buffer instead and read from there
  // before any present.
  if (target != nullptr) SDL_SetRenderTarget(_sdlRenderer, target);
  _renderer->Render(_last, _lastCamera, [this](ImageId id) -> SDL_Texture* {
    auto it = _images.find(id);
    return it == _images.end() ? nullptr : it->second;
  });
  SDL_Rect area{0, 0, w, h};
  // RGBA32 means the bytes R, G, B, A in that order on any machine, so a row takes w * 4 bytes
  // with no padding.
  bool ok = SDL_RenderReadPixels(_sdlRenderer, &area, SDL_PIXELFORMAT_RGBA32, out.rgba.data(), w * 4) == 0;
  if (!ok) Log::error("No picture of the screen: {0}", SDL_GetError());
  if (target != nullptr) {
    // The window must be the target again before the texture goes, or the next Present would not
    // draw to the screen.
    SDL_SetRenderTarget(_sdlRenderer, nullptr);
    SDL_DestroyTexture(target);
  }
  // Byte 3 of each pixel is its alpha. Blending can leave it below 255, which would make parts of
  // the saved picture see-through.
  for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  return ok;
}

bool SdlPlatform::SaveScreenshot(const std::string& pngPath) {
  Image image;
  if (!CaptureScreen(image)) {
    Log::error("Screenshot not saved: {0}", pngPath);
    return false;
  }
  if (!SavePng(image, pngPath)) return false;
  Log::info("Screenshot saved: {0}", pngPath);
  return true;
}

// Returns 0 on failure; real ids start at 1 and count up, so the id of a destroyed picture is not
// handed out again.
ImageId SdlPlatform::CreateImage(const Image& image) {
  SDL_Texture* t = _renderer->MakeTexture(image);
  if (t == nullptr) return 0;
  ImageId id = _nextImage++;
  _images[id] = t;
  return id;
}

bool SdlPlatform::UpdateImage(ImageId id, const Image& image) {
  auto it = _images.find(id);
  if (it == _images.end() || image.empty()) {
    Log::error("Cannot update picture {0}", id);
    return false;
  }
  int w = 0;
  int h = 0;
  SDL_QueryTexture(it->second, nullptr, nullptr, &w, &h);
  // The same size is overwritten in place. Another size needs a new texture, made before the old
  // one is destroyed, so a failure leaves the old picture usable and the id stays the same either
  // way.
  if (w == image.width && h == image.height) return SDL_UpdateTexture(it->second, nullptr, image.rgba.data(), w * 4) == 0;
  SDL_Texture* t = _renderer->MakeTexture(image);
  if (t == nullptr) return false;
  SDL_DestroyTexture(it->second);
  it->second = t;
  return true;
}

void SdlPlatform::DestroyImage(ImageId id) {
  auto it = _images.find(id);
  // Unknown ids, including the 0 from a failed CreateImage, are ignored.
  if (it == _images.end()) return;
  SDL_DestroyTexture(it->second);
  _images.erase(it);
}

bool SdlPlatform::OpenURL(const std::string& url) {
  if (!IsOpenableUrl(url)) {
    Log::warn("Refusing to open a link that is not http, https or mailto: {0}", url);
    return false;
  }
  if (SDL_OpenURL(url.c_str()) != 0) {
    Log::error("Cannot open {0}: {1}", url, SDL_GetError());
    return false;
  }
  return true;
}

bool SdlPlatform::SetClipboardText(const std::string& text) {
  if (SDL_SetClipboardText(text.c_str()) != 0) {
    Log::error("Cannot set the clipboard: {0}", SDL_GetError());
    return false;
  }
  return true;
}

std::string SdlPlatform::GetClipboardText() {
  char* text = SDL_GetClipboardText();
  std::string out = text != nullptr ? text : "";
  // SDL allocated the text, so SDL has to free it, after the copy has been taken; a null pointer
  // is accepted.
  SDL_free(text);
  return out;
}

bool SdlPlatform::ShareFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    Log::error("Cannot share {0}: no such file", path);
    return false;
  }
  auto dir = std::filesystem::absolute(path, ec).parent_path();
  Log::info("This system has no share sheet; the file to share is {0}", path);
  if (_options.revealSharedFiles && !ec && SDL_OpenURL(FileUrl(dir).c_str()) != 0) {
    Log::warn("Cannot show the folder {0}: {1}", dir.string(), SDL_GetError());
  }
  return true;
}

}  // namespace eng
