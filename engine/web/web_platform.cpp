#include "engine/web/web_platform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/log.h"
#include "engine/quit.h"

namespace eng {

namespace {

// A browser counts lengths in CSS pixels, and a phone's CSS pixel is about one density-independent
// point, 1/160 inch; the screen's density follows from its pixels per CSS pixel.
constexpr double kCssPixelsPerInch = 160.0;

// Files larger than this are not handed to the page (a screenshot is a few hundred kilobytes).
constexpr std::uintmax_t kMaxShareBytes = 64u * 1024u * 1024u;

// The page's side of the back key: a history entry of our own sits on top, so the browser's back
// button (or a phone's back gesture) pops it instead of leaving; each pop is one back-key press and
// the entry goes back on top. When the game itself is done, the page goes back for real.
EM_JS(void, web_arm_back_key, (), {
  if (Module.tessalyBack) return;
  const back = { presses: 0, leaving: false };
  Module.tessalyBack = back;
  const arm = () => history.pushState({ tessaly: 1 }, "");
  arm();
  window.addEventListener('popstate', () => {
    if (back.leaving) {
      back.leaving = false;
      history.back();
      // The page was the first in this tab's history: there is nowhere to go, so stay usable.
      setTimeout(() => { if (document.visibilityState === 'visible') arm(); }, 500);
      return;
    }
    back.presses++;
    arm();
  });
});

EM_JS(int, web_take_back_presses, (), {
  const back = Module.tessalyBack;
  if (!back) return 0;
  const n = back.presses;
  back.presses = 0;
  return n;
});

EM_JS(void, web_leave_page, (), {
  const back = Module.tessalyBack;
  if (!back) return;
  back.leaving = true;
  history.back();
});

// Typing on a phone needs a text field of the page's own with the focus, or no keyboard appears: a
// field kept out of sight takes the focus while the game wants text, and what is typed into it
// (and the editing keys) waits in a queue for the next frame. Its key events stop there, so the
// canvas never sees them a second time.
EM_JS(void, web_text_input, (int active), {
  let t = Module.tessalyText;
  if (!t) {
    const el = document.createElement("input");
    el.type = "text";
    el.autocomplete = "off";
    el.setAttribute("autocapitalize", "sentences");
    el.setAttribute("aria-hidden", "true");
    // 16px keeps phones from zooming in on the field; it is out of sight, not out of the page.
    el.style.cssText = "position:fixed;left:0;bottom:0;width:1px;height:1px;opacity:0;font-size:16px;border:0;padding:0;";
    document.body.appendChild(el);
    t = Module.tessalyText = { el, text: "", keys: [], active: false };
    el.addEventListener("beforeinput", (e) => {
      if (e.inputType === "insertText" || e.inputType === "insertReplacementText" || e.inputType === "insertFromPaste") {
        if (e.data) t.text += e.data;
      } else if (e.inputType === "insertCompositionText") {
        return;
      } else if (e.inputType === "deleteContentBackward") {
        t.keys.push(1);
      } else if (e.inputType === "deleteContentForward") {
        t.keys.push(2);
      } else if (e.inputType === "insertLineBreak" || e.inputType === "insertParagraph") {
        t.keys.push(3);
      }
      e.preventDefault();
    });
    // A composition (a phone keyboard's word in progress) is taken whole when it ends.
    el.addEventListener("compositionend", (e) => { if (e.data) t.text += e.data; el.value = ""; });
    const keys = { Backspace: 1, Delete: 2, Enter: 3, Escape: 4, ArrowLeft: 5, ArrowRight: 6, Home: 7, End: 8, Tab: 9 };
    el.addEventListener("keydown", (e) => {
      e.stopPropagation();
      const k = keys[e.key];
      // Backspace, Delete and Enter arrive as input events too; the others only as keys.
      if (k && k > 3) { t.keys.push(k); e.preventDefault(); }
    });
    el.addEventListener("keyup", (e) => e.stopPropagation());
    el.addEventListener("keypress", (e) => e.stopPropagation());
  }
  const want = active !== 0;
  if (want === t.active) return;
  t.active = want;
  if (want) t.el.focus({ preventScroll: true }); else t.el.blur();
});

// Takes what was typed since the last frame: the text, a byte 1, then the editing keys as numbers.
EM_JS(char*, web_take_typed, (), {
  const t = Module.tessalyText;
  if (!t || (t.text === "" && t.keys.length === 0)) return 0;
  const out = t.text + String.fromCharCode(1) + t.keys.join(",");
  t.text = "";
  t.keys = [];
  const size = lengthBytesUTF8(out) + 1;
  const p = _malloc(size);
  stringToUTF8(out, p, size);
  return p;
});

EM_JS(int, web_open_url, (const char* url), {
  const w = window.open(UTF8ToString(url), '_blank', 'noopener,noreferrer');
  return w === null ? 0 : 1;
});

EM_JS(void, web_copy_text, (const char* text), {
  const t = UTF8ToString(text);
  if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(t).catch(() => {});
});

// Hands the bytes to the browser's share sheet, or downloads them where there is none (or the
// player closed it without sharing... then nothing more happens).
EM_JS(void, web_share_file, (const char* name, const unsigned char* data, int size, const char* title, const char* text), {
  const fileName = UTF8ToString(name);
  const bytes = HEAPU8.slice(data, data + size);
  const type = fileName.endsWith('.png') ? 'image/png' : 'application/octet-stream';
  const shareTitle = UTF8ToString(title);
  const shareText = UTF8ToString(text);
  const download = () => {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const a = document.createElement('a');
    a.href = url;
    a.download = fileName;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
    console.log('Shared file ' + fileName + ' by download');
  };
  let file = null;
  try { file = new File([bytes], fileName, { type }); } catch (e) { file = null; }
  const shared = { files: file ? [file] : [], title: shareTitle, text: shareText };
  if (file && navigator.share && navigator.canShare && navigator.canShare(shared)) {
    navigator.share(shared).then(() => console.log('Shared file ' + fileName + ' through the share sheet'))
      .catch((e) => { if (e && e.name !== 'AbortError') download(); });
  } else {
    download();
  }
});

// The page learns when the first frame is on screen (the loading text goes, and the moment is
// marked for anyone measuring start-up), and keeps how long each of the last frames took to compute
// and submit, in a ring that the page's tools read as Module.tessalyFrames.
EM_JS(void, web_frame_done, (double workMs), {
  let f = Module.tessalyFrames;
  if (!f) {
    f = Module.tessalyFrames = { count: 0, work: new Float64Array(1024) };
    if (typeof performance !== "undefined" && performance.mark) performance.mark("tessaly-first-frame");
    const status = document.getElementById("status");
    if (status) status.style.display = "none";
  }
  f.work[f.count % f.work.length] = workMs;
  f.count++;
});

}  // namespace

std::unique_ptr<WebPlatform> WebPlatform::Create() {
  SdlPlatformOptions o;
  // A size the page's layout never has: SDL then takes the canvas's size from the page's style and
  // follows the window (and the device's pixel ratio) as it changes.
  o.width = kMinWindowSide + 1;
  o.height = kMinWindowSide + 1;
  o.resizable = true;
  o.vsync = true;
  o.revealSharedFiles = false;
  o.openAudio = false;
  auto sdl = SdlPlatform::Create(o);
  if (!sdl) return nullptr;
  std::unique_ptr<WebPlatform> p(new WebPlatform());
  p->_sdl = std::move(sdl);
  web_arm_back_key();
  return p;
}

bool WebPlatform::PumpEvents(Input& input) {
  // About a second in: the first screen has settled, and no touch can have asked for a sound yet.
  constexpr int kFramesBeforeAudio = 60;
  if (++_frames == kFramesBeforeAudio) _audio.Open();
  // SDL's own text events stay off: the page's field brings the phone's keyboard and the text.
  const bool wantText = input.textInputActive();
  input.setTextInputActive(false);
  const bool running = _sdl->PumpEvents(input);
  input.setTextInputActive(wantText);
  web_text_input(wantText ? 1 : 0);
  if (char* typed = web_take_typed()) {
    const char* split = std::strchr(typed, '\x01');
    const std::string text = split != nullptr ? std::string(typed, static_cast<std::size_t>(split - typed)) : std::string(typed);
    const char* keys = split != nullptr ? split + 1 : "";
    if (!text.empty()) input.TextInput(text);
    static const Key kKeys[] = {Key::Backspace, Key::Delete, Key::Return, Key::Escape, Key::Left,
                                Key::Right, Key::Home, Key::End, Key::Tab};
    for (const char* k = keys; *k != '\0';) {
      const int n = std::atoi(k);
      if (n >= 1 && n <= 9) {
        input.KeyDown(kKeys[n - 1], false);
        input.KeyUp(kKeys[n - 1]);
      }
      while (*k != '\0' && *k != ',') ++k;
      if (*k == ',') ++k;
    }
    std::free(typed);
  }
  for (int n = web_take_back_presses(); n > 0; --n) {
    input.KeyDown(Key::Escape, false);
    input.KeyUp(Key::Escape);
  }
  return running;
}

float WebPlatform::dpi() const {
  const double ratio = emscripten_get_device_pixel_ratio();
  return ratio > 0 ? static_cast<float>(kCssPixelsPerInch * ratio) : 0.0f;
}

bool WebPlatform::OpenURL(const std::string& url) {
  if (!IsOpenableUrl(url)) {
    Log::warn("Refusing to open a link that is not http, https or mailto: {0}", url);
    return false;
  }
  if (web_open_url(url.c_str()) == 0) {
    Log::error("Cannot open {0}: the browser blocked the new tab", url);
    return false;
  }
  return true;
}

bool WebPlatform::SetClipboardText(const std::string& text) {
  _clipboard = text;
  web_copy_text(text.c_str());
  return true;
}

bool WebPlatform::ShareFile(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || !fs::is_regular_file(path, ec)) {
    Log::error("Cannot share {0}: no such file", path);
    return false;
  }
  if (size > kMaxShareBytes) {
    Log::error("Cannot share {0}: the file is too large", path);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    Log::error("Cannot share {0}: the file cannot be read", path);
    return false;
  }
  const std::string name = fs::path(path).filename().string();
  web_share_file(name.c_str(), bytes.data(), static_cast<int>(bytes.size()), "Tessaly", _clipboard.c_str());
  return true;
}

void DeferredAudio::Open() {
  if (_audio) return;
  _audio = std::make_unique<SdlAudio>();
  _audio->SetMuted(_muted);
  for (int c = 0; c < kMusicChannels; ++c) {
    const Channel& ch = _channels[c];
    if (!ch.music.empty()) _audio->PlayMusic(c, ch.music, ch.volume);
    _audio->SetMusicPitch(c, ch.pitch);
    _audio->SetMusicVolume(c, ch.volume);
  }
}

bool DeferredAudio::PlaySound(std::string_view name, float volume, float delay) {
  if (_audio) return _audio->PlaySound(name, volume, delay);
  // Before the device opens an effect would not be heard; a known name is still a valid call.
  const auto& names = BuiltinSoundNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

void DeferredAudio::SetMuted(bool muted) {
  _muted = muted;
  if (_audio) _audio->SetMuted(muted);
}

bool DeferredAudio::PlayMusic(int channel, std::string_view name, float volume) {
  if (_audio) return _audio->PlayMusic(channel, name, volume);
  const auto& names = BuiltinMusicNames();
  if (!ValidChannel(channel) || std::find(names.begin(), names.end(), name) == names.end()) return false;
  _channels[channel].music = std::string(name);
  _channels[channel].volume = std::clamp(volume, 0.0f, 1.0f);
  return true;
}

void DeferredAudio::StopMusic(int channel) {
  if (_audio) return _audio->StopMusic(channel);
  if (ValidChannel(channel)) _channels[channel].music.clear();
}

bool DeferredAudio::musicPlaying(int channel) const {
  if (_audio) return _audio->musicPlaying(channel);
  return ValidChannel(channel) && !_channels[channel].music.empty();
}

void DeferredAudio::SetMusicPitch(int channel, float pitch) {
  if (_audio) return _audio->SetMusicPitch(channel, pitch);
  if (ValidChannel(channel)) _channels[channel].pitch = std::clamp(pitch, 0.25f, 4.0f);
}

float DeferredAudio::musicPitch(int channel) const {
  if (_audio) return _audio->musicPitch(channel);
  return ValidChannel(channel) ? _channels[channel].pitch : 1.0f;
}

void DeferredAudio::SetMusicVolume(int channel, float volume) {
  if (_audio) return _audio->SetMusicVolume(channel, volume);
  if (ValidChannel(channel)) _channels[channel].volume = std::clamp(volume, 0.0f, 1.0f);
}

float DeferredAudio::musicVolume(int channel) const {
  if (_audio) return _audio->musicVolume(channel);
  return ValidChannel(channel) ? _channels[channel].volume : 0.0f;
}

namespace {

struct BrowserLoop {
  GameLoop* loop = nullptr;
  Scene* scene = nullptr;
  double last = 0.0;
};

void BrowserFrame(void* arg) {
  auto* b = static_cast<BrowserLoop*>(arg);
  const double now = emscripten_get_now();
  float dt = b->last > 0.0 ? static_cast<float>((now - b->last) / 1000.0) : 1.0f / 60.0f;
  b->last = now;
  // A hidden tab gets no frames; coming back is not simulated in one jump.
  if (dt > 0.25f) dt = 0.25f;
  if (dt <= 0.0f) dt = 1.0f / 240.0f;
  const bool running = b->loop->Frame(dt);
  web_frame_done(emscripten_get_now() - now);
  if (!running || QuitRequest::Requested(*b->scene)) {
    // A page cannot close itself: the game's "quit" leaves it the way the back button would.
    if (QuitRequest* q = b->scene->service<QuitRequest>()) q->requested = false;
    web_leave_page();
  }
}

}  // namespace

void RunInBrowser(GameLoop& loop, Scene& scene) {
  static BrowserLoop state;
  state.loop = &loop;
  state.scene = &scene;
  // Never returns: main's objects stay alive for the life of the page.
  emscripten_set_main_loop_arg(BrowserFrame, &state, 0, 1);
}

}  // namespace eng
