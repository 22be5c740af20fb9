#pragma once
// Which way text reads, code point by code point: right-to-left letters (Arabic, Hebrew), left-to-
// right letters, and neutral characters that take the direction around them; marks and joiners
// attach to the character before them.
#include <cstdint>

namespace eng::text_detail {

enum class Dir : uint8_t { Neutral, Ltr, Rtl };

// Digits read left to right but do not decide which way a paragraph reads.
bool IsDigit(uint32_t cp);
Dir Direction(uint32_t cp);
// Marks, joiners and selectors belong with the character before them, whatever font has them.
bool Attaches(uint32_t cp);

}  // namespace eng::text_detail
