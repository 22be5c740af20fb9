/*
 * Converts between UTF-8 bytes and code points. Validation and counting both walk the text through
 * DecodeUtf8, stepping by the length it reports; validation stops at the first failure, counting
 * carries on. Encoding is separate and keeps no state.
 */
#include "engine/utf8.h"

namespace eng {

bool DecodeUtf8(std::string_view s, size_t i, uint32_t& cp, size_t& length) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // Set before any check, so each early false return already carries the one-byte step and U+FFFD.
  length = 1;
  cp = kReplacementCharacter;
  if (b0 < 0x80) {
    cp = b0;
    return true;
  }
  size_t n = 0;
  uint32_t value = 0;
  // Smallest value that needs this many bytes; C0 80 decodes to 0, below 0x80, and is rejected as
  // overlong.
  uint32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) { n = 1; value = b0 & 0x1Fu; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { n = 2; value = b0 & 0x0Fu; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { n = 3; value = b0 & 0x07u; min = 0x10000; }
  else return false;
  // i + n is the last byte's index, so this must precede the loop's reads.
  if (i + n >= s.size()) return false;
  for (size_t k = 1; k <= n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    // E2 82 AC: 0x2, then 0x82, then 0x20AC.
    value = (value << 6) | (b & 0x3Fu);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  cp = value;
  length = n + 1;
  return true;
}

bool IsValidUtf8(std::string_view text) {
  uint32_t cp = 0;
  size_t length = 1;
  for (size_t i = 0; i < text.size(); i += length)
    if (!DecodeUtf8(text, i, cp, length)) return false;
  return true;
}

size_t CodepointCount(std::string_view text) {
  size_t n = 0;
  uint32_t cp = 0;
  size_t length = 1;
  // The result can be ignored because length is at least 1 even on failure.
  for (size_t i = 0; i < text.size(); i += length, ++n) DecodeUtf8(text, i, cp, length);
  return n;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  // Replaced before the size is chosen, so U+FFFD takes the three-byte branch.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementCharacter;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace eng
