#include "records/records.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/number_text.h"

using nlohmann::ordered_json;

namespace {

// Integral floats up to this magnitude are written as JSON integers: "10" rather than "10.0".
constexpr float kLargestIntegerWritten = 16777216.0f;

// Doubles at or beyond this magnitude do not round to a finite float (the midpoint between FLT_MAX
// and 2^128 rounds to even, which is the overflow).
const double kFloatRoundingLimit = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);

}  // namespace

ordered_json FloatToJson(float value) {
  if (!std::isfinite(value)) {
    const float replacement = std::isnan(value) ? 0.0f : std::copysign(FLT_MAX, value);
    eng::Log::warn("Non-finite number {0} written to JSON as {1}", value, replacement);
    value = replacement;
  }
  // -0 stays a float: as the integer 0 it would lose its sign.
  const bool negativeZero = value == 0.0f && std::signbit(value);
  if (value == std::trunc(value) && std::fabs(value) <= kLargestIntegerWritten && !negativeZero) {
    return ordered_json(static_cast<std::int64_t>(value));
  }
  // The shortest text that reads back as this float, taken as a double, prints short. Reading it
  // back goes text -> double -> float, and that double rounding can land on a neighbouring float;
  // then the float's exact double value is written instead, which always reads back unchanged.
  const std::optional<double> shortest = eng::ParseDouble(eng::ShortestText(value));
  const bool usable = shortest && eng::BitCast<std::uint32_t>(static_cast<float>(*shortest)) ==
                                      eng::BitCast<std::uint32_t>(value);
  return ordered_json(usable ? *shortest : static_cast<double>(value));
}

bool FloatFromJson(const ordered_json& json, float& out) {
  double d = 0.0;
  if (json.is_number_unsigned()) {
    d = static_cast<double>(json.get_ref<const ordered_json::number_unsigned_t&>());
  } else if (json.is_number_integer()) {
    d = static_cast<double>(json.get_ref<const ordered_json::number_integer_t&>());
  } else if (json.is_number_float()) {
    d = json.get_ref<const ordered_json::number_float_t&>();
  } else {
    return false;
  }
  if (!std::isfinite(d) || std::fabs(d) >= kFloatRoundingLimit) return false;
  // Between FLT_MAX and the rounding limit the value rounds to FLT_MAX; spelt out, since a
  // conversion of a double beyond the float range is undefined in C++.
  if (std::fabs(d) > FLT_MAX) {
    out = d > 0 ? FLT_MAX : -FLT_MAX;
  } else {
    out = static_cast<float>(d);
  }
  return true;
}

