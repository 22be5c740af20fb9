#pragma once
// Pictures of the universe without the game's UI on it: taken over two frames, shown in a dialog and
// handed to the system's share sheet as "screenshot.png" in the data folder.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/behavior.h"
#include "engine/image.h"
#include "core/analytics_params.h"
#include "ui/buttons.h"
#include "ui/control.h"
#include "ui/dialog.h"
#include "ui/ui_context.h"

// The picture part of a dialog: sized to the screen every frame, shared by its button.
class ScreenshotDialog : public ui::Control {
 public:
  float Measure(const ui::UIContext& ctx, float width) override;
  // Down to a small picture, so that a dialog's options under it stay in sight on a short screen.
  float HeightToGive(const ui::UIContext& ctx, float measuredHeight) const override;
  void Draw(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha) override;
  bool PointerDown(const ui::UIContext&, eng::Vec2) override { return false; }

  // Shows a picture (an empty one shows nothing); with a framing set, the part of it inside the frame.
  void setTexture(std::shared_ptr<const eng::Image> picture);
  // The part of the screen, in pixels of a screen `screenSize` big, that the pictures set from now
  // on show (and share): a picture of a few bodies in a wide universe is cut to them. An empty
  // rectangle shows the whole screen.
  void setFraming(const eng::Rect& rect, eng::Vec2 screenSize);
  const eng::Rect& framing() const { return _framing; }
  std::shared_ptr<const eng::Image> texture() const { return _picture; }
  void ShareScreenshot();

  // Preferred height in dp of the picture for a screen `heightPx` tall at `dpi` (0: unknown).
  static float PreferredHeight(float heightPx, float dpi, float fallbackDPI = 96.0f);

  float fallbackDPI = 96.0f;
  std::shared_ptr<ui::Button> pictureButton;
  ui::Dialog* dialog = nullptr;
  eng::Scene* scene = nullptr;

 private:
  std::shared_ptr<const eng::Image> _picture;
  eng::Rect _framing;
  eng::Vec2 _framingScreen;
  uint32_t _image = 0;
  const eng::Image* _uploaded = nullptr;
};

// The dialog's picture control, if the dialog has one.
ScreenshotDialog* FindScreenshotDialog(ui::Dialog& dialog);

class ScreenshotManager : public Singleton<ScreenshotManager> {
 public:
  using Picture = std::shared_ptr<const eng::Image>;

  // What every screenshot event carries about the game: the level being played and the screen it
  // is on. The level flow, built above this, fills it in; unset, the events carry no parameters.
  std::function<AnalyticsParams()> analyticsContext;

  void Update() override;
  void Draw(eng::DrawList& list) override;

  void ShowCameraDialog();
  void CaptureAndShow(std::function<void(Picture)> onComplete, ScreenshotDialog* dialog);
  void Capture(std::function<void(Picture)> onComplete);
  // Writes the picture to "screenshot.png" in the data folder and hands it to the share sheet. False
  // (logged) when the picture is empty or the file could not be written.
  bool Share(const Picture& picture);
  AnalyticsParams analyticsData() const;
  // Where Share writes the picture.
  std::string screenshotPath() const;
  std::shared_ptr<ui::Dialog> lastCameraDialog() const { return _lastCameraDialog; }

 private:
  std::vector<std::function<void(Picture)>> _waiting;
  std::shared_ptr<ui::Dialog> _lastCameraDialog;
  long _hiddenAtFrame = -1;
  bool _drawnWithoutUI = false;
};
