#pragma once
// Pixels per dp and the screen, for laying out and drawing the kit's views and controls. Sizes are
// dp and become pixels through UIContext::dp each frame, so a rotation or a new scale factor re-lays
// everything out at once.

namespace ui {

struct UIContext {
  float dp = 1.0f;  // pixels per dp
  float screenWidth = 540.0f;
  float screenHeight = 960.0f;
  // Top edge, in pixels, of the bottom sheets laid out so far in this pass; < 0: none is shown.
  // Messages that appear near the bottom stay above it instead of covering the sheet's controls.
  float bottomSheetTop = -1.0f;
  // Top edge of the snackbar shown, laid out before the toasts; < 0: none. A toast stays above it.
  float snackbarTop = -1.0f;
  // Top edge of the buttons a screen keeps at its bottom (the home's PLAY and its row), laid out so
  // far in this pass; < 0: none. A toast stays above them.
  float toastFloor = -1.0f;
  // Real seconds since the start, for motion that goes on between touches (a flung list).
  double time = 0.0;
  float px(float dpValue) const { return dpValue * dp; }
};

}  // namespace ui
