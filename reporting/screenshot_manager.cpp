/*
 * Takes a picture of the game without its UI, shows it in a dialog and shares it as a PNG file.
 * Capture, Draw and Update form a small state machine across frames: the UI is switched off, a
 * frame is drawn, and a later Update reads it back, restores the UI and hands one picture to all
 * waiting callbacks. The dialog part cuts that picture to the framing, which must be set before
 * the texture, and uploads it when first drawn.
 */
#include "reporting/screenshot_manager.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/tween.h"
#include "engine/game_loop.h"
#include "engine/log.h"
#include "engine/screen.h"
#include "reporting/analytics_manager.h"
#include "services/data_manager.h"
#include "services/texts.h"
#include "ui/ui_root.h"

// Picks a height by the screen's physical size. A height of 800 px at 480 dpi is 1.67 inches and
// gives 100; 1080 px at 440 dpi is 2.45 inches and gives 150; from 3.5 inches up it is 350. A dpi
// of zero or less is replaced by the fallback, which must therefore not be zero.
float ScreenshotDialog::PreferredHeight(float heightPx, float dpi, float fallback) {
  const float d = dpi > 0 ? dpi : fallback;
  const float inches = heightPx / d;
  float h = inches < 3.5f ? 150.0f : 350.0f;
  if (inches < 2.0f) h = 100.0f;
  return h;
}

// Only stored here: a picture that is already set is not cut again. The rectangle and the screen
// size must be in the same unit, since setTexture relates one to the other.
void ScreenshotDialog::setFraming(const eng::Rect& rect, eng::Vec2 screenSize) {
  _framing = rect;
  _framingScreen = screenSize;
}

void ScreenshotDialog::setTexture(std::shared_ptr<const eng::Image> picture) {
  _picture = std::move(picture);
  if (!_picture || _picture->empty() || _framing.width <= 0.0f || _framing.height <= 0.0f || _framingScreen.x <= 0.0f ||
      _framingScreen.y <= 0.0f)
    return;
  // The picture may be smaller than the screen it shows (a scaled capture): the frame scales with it.
  const float sx = static_cast<float>(_picture->width) / _framingScreen.x;
  const float sy = static_cast<float>(_picture->height) / _framingScreen.y;
  // Rounding the start down and the end up keeps partly covered pixels. For a 960 px wide picture
  // of a 1920 px screen, a frame from 101 to 402 becomes columns 50 up to 201. The clamps keep the
  // cut inside the picture and at least one pixel wide and high.
  const int x0 = std::clamp(static_cast<int>(std::floor(_framing.x * sx)), 0, _picture->width - 1);
  const int y0 = std::clamp(static_cast<int>(std::floor(_framing.y * sy)), 0, _picture->height - 1);
  const int x1 = std::clamp(static_cast<int>(std::ceil(_framing.right() * sx)), x0 + 1, _picture->width);
  const int y1 = std::clamp(static_cast<int>(std::ceil(_framing.bottom() * sy)), y0 + 1, _picture->height);
  // The cut goes into a new image because the captured one is shared with the other receivers. If
  // Resize fails, the uncut picture stays in use.
  auto cut = std::make_shared<eng::Image>();
  if (!cut->Resize(x1 - x0, y1 - y0)) return;
  const size_t row = static_cast<size_t>(x1 - x0) * 4;
  for (int y = y0; y < y1; ++y)
    std::copy_n(_picture->rgba.begin() + (static_cast<size_t>(y) * _picture->width + x0) * 4, row,
                cut->rgba.begin() + static_cast<size_t>(y - y0) * row);
  _picture = std::move(cut);
}

float ScreenshotDialog::Measure(const ui::UIContext& ctx, float width) {
  if (!_picture || _picture->empty()) return 0.0f;
  eng::Platform* p = scene ? eng::GameLoop::PlatformOf(*scene) : nullptr;
  // The density in dp terms: the UI's dp already follows the screen, so inches come from dp height.
  const float dpi = p ? p->dpi() : 0.0f;
  // Without a platform dpi is 0, which makes PreferredHeight use fallbackDPI.
  float h = ctx.px(PreferredHeight(ctx.screenHeight, dpi, fallbackDPI));
  // Never taller than a third of the screen, so the options stay on screen in landscape.
  h = std::min(h, ctx.screenHeight * 0.34f);
  float w = h * static_cast<float>(_picture->width) / static_cast<float>(_picture->height);
  if (w > width) {
    // Shrinks the height by the same factor as the width to keep the proportions: a 1600 by 900
    // picture at height 300 is 533 wide, so a width of 400 brings the height to 225.
    h *= width / w;
  }
  // The extra 8 dp is a gap below the picture; Draw takes it off again, so both must use the same
  // number.
  return h + ctx.px(8);
}

// What is left above a 64 dp picture and its 8 dp gap. The result is negative when the measured
// height is smaller than that, as it is for the 0 of a missing picture.
float ScreenshotDialog::HeightToGive(const ui::UIContext& ctx, float measuredHeight) const {
  constexpr float kSmallestPictureDp = 64.0f;
  return measuredHeight - ctx.px(kSmallestPictureDp + 8);
}

void ScreenshotDialog::Draw(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha) {
  if (!_picture || _picture->empty() || !scene) return;
  eng::Platform* p = eng::GameLoop::PlatformOf(*scene);
  if (!p) return;
  // Uploads once per picture object, not once per frame. The old image is destroyed before its
  // handle is overwritten, and _uploaded is set even when creation yields 0, so a failed upload is
  // not retried on every frame.
  if (_uploaded != _picture.get()) {
    if (_image != 0) p->DestroyImage(_image);
    _image = p->CreateImage(*_picture);
    _uploaded = _picture.get();
  }
  if (_image == 0) return;
  // Works from the height actually granted, which may be less than Measure asked for; the width
  // follows from the proportions and is centred.
  const float h = _rect.height - ctx.px(8);
  const float w = h * static_cast<float>(_picture->width) / static_cast<float>(_picture->height);
  eng::Rect r{_rect.x + (_rect.width - w) * 0.5f, _rect.y, w, h};
  list.AddRect({r.x - 1, r.y - 1, r.width + 2, r.height + 2}, ctx.px(2), {0, 0, 0, 0.12f * alpha}, layer);
  list.AddImage(_image, r, {1, 1, 1, alpha}, layer);
}

void ScreenshotDialog::ShareScreenshot() {
  if (ScreenshotManager* m = ScreenshotManager::instance()) m->Share(_picture);
}

// Returns the first match, or null if the dialog has none. The dialog's content keeps ownership.
ScreenshotDialog* FindScreenshotDialog(ui::Dialog& dialog) {
  for (const auto& c : dialog.content())
    if (auto* s = dynamic_cast<ScreenshotDialog*>(c.get())) return s;
  return nullptr;
}

// Requests made while a capture is pending join it and receive the same picture. A negative
// _hiddenAtFrame means that no capture is running.
void ScreenshotManager::Capture(std::function<void(Picture)> onComplete) {
  _waiting.push_back(std::move(onComplete));
  if (_hiddenAtFrame >= 0) return;
  // The UI is left out of the frame drawn now; the next frame reads that frame back.
  if (ui::UIRoot* root = ui::UIRoot::Of(scene())) root->setEnabled(false);
  _hiddenAtFrame = time().frameCount;
  _drawnWithoutUI = false;
}

void ScreenshotManager::Draw(eng::DrawList&) {
  // This frame is drawn with the UI left out; the next frame reads it back.
  if (_hiddenAtFrame >= 0) _drawnWithoutUI = true;
}

void ScreenshotManager::Update() {
  // Waits until Draw has run with the UI off; reading earlier could return a frame that still
  // shows the UI.
  if (_hiddenAtFrame < 0 || !_drawnWithoutUI) return;
  auto picture = std::make_shared<eng::Image>();
  eng::Platform* p = eng::GameLoop::PlatformOf(scene());
  if (!p || !p->CaptureScreen(*picture)) {
    eng::Log::warn("The screen could not be captured; the picture stays empty.");
    // Drops whatever the failed call left behind, so callbacks get an empty picture but never a
    // null one.
    picture = std::make_shared<eng::Image>();
  }
  // The UI root is found even while disabled: it is a component of an active object.
  if (ui::UIRoot* root = ui::UIRoot::Of(scene())) root->setEnabled(true);
  _hiddenAtFrame = -1;
  _drawnWithoutUI = false;
  // The list is moved out and the state reset before any callback runs, so a callback may call
  // Capture again without changing the list being walked.
  auto waiting = std::move(_waiting);
  _waiting.clear();
  for (auto& cb : waiting)
    if (cb) cb(picture);
}

// The dialog gets the picture at once and onComplete half a second later. The dialog cuts its own
// copy, so onComplete still receives the whole picture.
void ScreenshotManager::CaptureAndShow(std::function<void(Picture)> onComplete, ScreenshotDialog* dialog) {
  std::weak_ptr<int> alive = life();
  Capture([this, alive, onComplete = std::move(onComplete), dialog](Picture picture) {
    if (dialog) dialog->setTexture(picture);
    Tweens(scene())
        .DelayedCall(0.5f,
                     [onComplete, picture] {
                       if (onComplete) onComplete(picture);
                     })
        .SetLink(alive);
  });
}

void ScreenshotManager::ShowCameraDialog() {
  ui::UIRoot* root = ui::UIRoot::Of(scene());
  if (!root) return;
  auto d = root->InstantiateDialog("Prefabs/CameraDialog");
  if (!d) return;
  d->InitAlert({}, ButtonText(GameText("screenshot_done")), {}, GameText("screenshot_title"), "camera_alt");
  // Held weakly so that the pending callback does not keep a closed dialog alive.
  std::weak_ptr<ui::Dialog> weak = d;
  // Kept open but hidden until the picture is in it.
  root->Open(d);
  CaptureAndShow(
      [weak](Picture) {
        if (auto dialog = weak.lock()) dialog->Show();
      },
      FindScreenshotDialog(*d));
  _lastCameraDialog = d;
  if (AnalyticsManager* a = AnalyticsManager::instance()) a->CustomEvent("screenshot.show", analyticsData());
}

// Prefers the configured data folder, then the folder of the database. Without a data manager the
// path is just the file name, relative to the working directory.
std::string ScreenshotManager::screenshotPath() const {
  std::filesystem::path folder;
  if (DataManager* data = DataManager::instance()) {
    if (!data->dataFolder.empty()) folder = data->dataFolder;
    else folder = std::filesystem::path(data->databasePath()).parent_path();
  }
  return (folder / "screenshot.png").string();
}

// True means that the file was written. The clipboard, native sharing, toast and event come after
// that and do not affect the result.
bool ScreenshotManager::Share(const Picture& picture) {
  if (!picture || picture->empty()) {
    eng::Log::warn("There is no picture to share.");
    return false;
  }
  const std::string path = screenshotPath();
  if (!eng::SavePng(*picture, path)) return false;
  eng::Log::info("Open native sharing dialog.");
  eng::Platform* p = eng::GameLoop::PlatformOf(scene());
  if (p) {
    p->SetClipboardText(GameText("share_text") + " " + GameText("share_url"));
    p->ShareFile(path);
  }
  if (ui::UIRoot* root = ui::UIRoot::Of(scene()))
    root->ShowToast(eng::Format("Picture saved to {0}. The share text is on the clipboard.", path), 4.0f);
  if (AnalyticsManager* a = AnalyticsManager::instance()) a->CustomEvent("screenshot.share", analyticsData());
  return true;
}

// Asks analyticsContext anew for each event; with none set, the event starts with no parameters.
AnalyticsParams ScreenshotManager::analyticsData() const { return analyticsContext ? analyticsContext() : AnalyticsParams{}; }
