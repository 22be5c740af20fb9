#pragma once
// Numbers to and from text the same way on every build. The standard library's floating-point
// to_chars/from_chars are missing from some (the browser build's among them); there, the shortest
// text comes from the fmt library and reading goes through strtod with from_chars' rules.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace eng {

// The shortest decimal text that reads back as exactly `value` ("0.1", "-2", "1e-45"). NaN and the
// infinities give "nan", "inf" and "-inf".
std::string ShortestText(float value);
std::string ShortestText(double value);

// The whole of `text` as a decimal number in from_chars' form: an optional '-', digits with an
// optional point and exponent, or "inf"/"infinity"/"nan". No spaces, no '+', no hexadecimal.
// nullopt for anything else, and for a value beyond the double range.
std::optional<double> ParseDouble(std::string_view text);

// The bits of one value as another type of the same size.
template <typename To, typename From>
To BitCast(const From& from) {
  static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

}  // namespace eng
