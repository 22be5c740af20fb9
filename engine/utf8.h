#pragma once
// The one UTF-8 decoder: text layout, the UI kit's text fields, the records' reader, the level
// buttons and the service's tools all read code points through it, so that every part agrees on what
// a malformed byte is.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace eng {

inline constexpr uint32_t kReplacementCharacter = 0xFFFD;

// The code point at byte `i` of `text` (i < text.size()) and its `length` in bytes. A malformed
// sequence (a stray or missing continuation byte, an overlong form, a surrogate, a value beyond
// U+10FFFF, a sequence cut off by the end) gives false and length 1, so that a reader moves on by one
// byte, never stalls and never reads past the end; `cp` is then U+FFFD.
bool DecodeUtf8(std::string_view text, size_t i, uint32_t& cp, size_t& length);
// The code point at byte `i` and its length, U+FFFD (length 1) for a malformed byte.
inline uint32_t CodepointAt(std::string_view text, size_t i, size_t& length) {
  uint32_t cp = 0;
  DecodeUtf8(text, i, cp, length);
  return cp;
}
// Whether all of `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);
// Code points in `text`, a malformed byte counting as one.
size_t CodepointCount(std::string_view text);
// Appends the UTF-8 form of a code point; a surrogate or a value beyond U+10FFFF appends U+FFFD.
void AppendUtf8(std::string& out, uint32_t cp);

}  // namespace eng
