#pragma once
// Easing curves for tweens: each maps the linear progress t in [0, 1] to the eased progress.
namespace eng {

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InSine, OutSine, InOutSine, OutBack, OutCubic };

// The kit's default easing: every tween starts with it unless SetEase says otherwise. Out-quad starts
// fast and settles gently, which suits the UI's show/hide animations and the clock easings alike.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

// Eased progress for t. t is clamped to [0, 1]; t <= 0 gives exactly 0 and t >= 1 gives exactly 1
// for every curve, so a tween's endpoints are exact. OutBack overshoots above 1 in between.
float Evaluate(Ease ease, float t);

// "Linear", "InQuad", ...; for logs.
const char* EaseName(Ease ease);

}  // namespace eng
