/*
 * Maps linear progress to an eased value with closed-form curves, and gives each curve's name for
 * logs. Both functions are stateless switches over the same enum, with a fallback after the switch
 * for a number outside it.
 */
#include "engine/ease.h"

#include <cmath>

#include "engine/math.h"

namespace eng {

float Evaluate(Ease ease, float t) {
  // The clamp also turns NaN into 0 (both comparisons are false for NaN, so test the good range).
  if (!(t > 0.0f)) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return t * (2.0f - t);
    case Ease::InOutQuad: {
      // The halves meet at 0.5: there u is 1 and the second formula also gives 0.5. At t = 0.75, u
      // is 0.5 and the result 0.875.
      if (t < 0.5f) return 2.0f * t * t;
      float u = -2.0f * t + 2.0f;
      return 1.0f - u * u * 0.5f;
    }
    case Ease::InSine:
      return 1.0f - std::cos(t * kPi * 0.5f);
    case Ease::OutSine:
      return std::sin(t * kPi * 0.5f);
    case Ease::InOutSine:
      return -(std::cos(kPi * t) - 1.0f) * 0.5f;
    case Ease::OutBack: {
      constexpr float c1 = 1.70158f;
      constexpr float c3 = c1 + 1.0f;
      float u = t - 1.0f;
      // u runs from -1 to 0, so the cubic term is negative and the square positive; at t = 0.5
      // they add up to about 0.088, giving 1.088.
      return 1.0f + c3 * u * u * u + c1 * u * u;
    }
    case Ease::OutCubic: {
      float u = 1.0f - t;
      return 1.0f - u * u * u;
    }
  }
  return t;
}

const char* EaseName(Ease ease) {
  switch (ease) {
    case Ease::Linear: return "Linear";
    case Ease::InQuad: return "InQuad";
    case Ease::OutQuad: return "OutQuad";
    case Ease::InOutQuad: return "InOutQuad";
    case Ease::InSine: return "InSine";
    case Ease::OutSine: return "OutSine";
    case Ease::InOutSine: return "InOutSine";
    case Ease::OutBack: return "OutBack";
    case Ease::OutCubic: return "OutCubic";
  }
  return "Unknown";
}

}  // namespace eng
