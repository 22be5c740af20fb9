/*
 * Writes floating-point numbers as short decimal text and reads strict decimal text back. A
 * library feature macro picks the path at compile time: to_chars and from_chars where they exist,
 * otherwise fmt for writing and strtod for reading. On the strtod path HasNumberForm must accept
 * the text first. Both readers insist that the whole text is used up and report failure as
 * nullopt.
 */
#include "engine/number_text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <version>

#if !defined(__cpp_lib_to_chars)
#define FMT_HEADER_ONLY
#include <fmt/format.h>
#endif

namespace eng {

namespace {

template <typename F>
std::string Shortest(F value) {
#if defined(__cpp_lib_to_chars)
  char buffer[64];
  // Without a format or precision argument, to_chars picks the shortest text that reads back to
  // the same value of type F, so a float 0.1f gives "0.1" and not the digits of its double.
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (written.ec == std::errc()) return std::string(buffer, written.ptr);
#endif
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
#if !defined(__cpp_lib_to_chars)
  return fmt::format("{}", value);
#else
  return "nan";
#endif
}

#if !defined(__cpp_lib_to_chars)
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// from_chars' grammar, checked before strtod sees the text: strtod would also take leading spaces,
// a '+' and hexadecimal.
bool HasNumberForm(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && t[i] == '-') ++i;
  // Taken after the sign, so "-inf" is matched as "inf".
  std::string_view rest = t.substr(i);
  auto lowerIs = [&](std::string_view word) {
    if (rest.size() != word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
      char c = rest[k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != word[k]) return false;
    }
    return true;
  };
  if (lowerIs("inf") || lowerIs("infinity") || lowerIs("nan")) return true;
  // Counts digits on both sides of the point together: "5." and ".5" pass, while "." and "-" have
  // none and fail.
  std::size_t digits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    std::size_t exponentDigits = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++exponentDigits;
    // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
    if (exponentDigits == 0) return false;
  }
  return i == t.size();
}
#endif

}  // namespace

std::string ShortestText(float value) { return Shortest(value); }
std::string ShortestText(double value) { return Shortest(value); }

std::optional<double> ParseDouble(std::string_view text) {
  if (text.empty() || text.size() > 4096) return std::nullopt;
#if defined(__cpp_lib_to_chars)
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops without an error at the first character it can't use: "1.5x" reads 1.5 and
  // leaves ptr at the x, so the end must be checked too.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
#else
  if (!HasNumberForm(text)) return std::nullopt;
  const std::string copy(text);  // strtod wants a terminated string
  // strtod sets errno on a range error but never clears it, so an older ERANGE would make a valid
  // "inf" look like overflow below.
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  // Underflow still gives the nearest double, as from_chars does; overflow has no value.
  if (errno == ERANGE && std::isinf(value)) return std::nullopt;
  return value;
#endif
}

}  // namespace eng
