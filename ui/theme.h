#pragma once
// The kit's look: Material's light theme. Sizes are dp; UIContext::dp turns them into pixels.
#include "engine/math.h"

namespace ui {

namespace dp {
constexpr float kTouchTarget = 48.0f;
constexpr float kListItemHeight = 48.0f;
constexpr float kListIcon = 24.0f;
constexpr float kListTextInset = 72.0f;
constexpr float kDialogMinWidth = 280.0f;
constexpr float kDialogMaxWidth = 560.0f;
constexpr float kDialogPadding = 24.0f;
constexpr float kDialogScreenMargin = 24.0f;
constexpr float kTitleText = 20.0f;
constexpr float kBodyText = 16.0f;
constexpr float kButtonText = 14.0f;
constexpr float kCaptionText = 12.0f;
constexpr float kButtonHeight = 36.0f;
constexpr float kButtonMinWidth = 64.0f;
constexpr float kSnackbarHeight = 48.0f;
constexpr float kSnackbarMaxWidth = 568.0f;
constexpr float kDrawerMinWidth = 280.0f;
constexpr float kDrawerMaxWidth = 320.0f;
constexpr float kTabHeight = 48.0f;
constexpr float kIcon = 24.0f;
}  // namespace dp

namespace colors {
constexpr eng::Color kAccent{0x02 / 255.0f, 0x88 / 255.0f, 0xD1 / 255.0f, 1.0f};  // #0288D1
constexpr eng::Color kTextPrimary{0, 0, 0, 0.87f};
constexpr eng::Color kTextSecondary{0, 0, 0, 0.54f};
constexpr eng::Color kTextDisabled{0, 0, 0, 0.38f};
constexpr eng::Color kDivider{0, 0, 0, 0.12f};
constexpr eng::Color kSurface{1, 1, 1, 1};
constexpr eng::Color kScrim{0, 0, 0, 0.32f};
constexpr eng::Color kSnackbar{0x32 / 255.0f, 0x32 / 255.0f, 0x32 / 255.0f, 1.0f};  // #323232
constexpr eng::Color kToast{0.13f, 0.13f, 0.13f, 0.9f};
constexpr eng::Color kError{0xD3 / 255.0f, 0x2F / 255.0f, 0x2F / 255.0f, 1.0f};  // #D32F2F
constexpr eng::Color kPressed{0, 0, 0, 0.10f};
}  // namespace colors

// Every show and hide of the kit lasts this long.
constexpr float kAnimationSeconds = 0.5f;

}  // namespace ui
