#pragma once
// Well-formed UTF-8, as outside text (records, requests, typed text) must be before it is kept.
#include <cstddef>
#include <string_view>

namespace eng {

// The length of the well-formed UTF-8 sequence that starts at `at`, 0 when there is none there: a
// stray continuation byte, a sequence cut short, an overlong form, a surrogate or a code point past
// U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// True when all of `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace eng
