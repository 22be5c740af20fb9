#pragma once
// Small text rules of the HTTP layer: percent-decoding of paths, UTF-8 validity, and request data
// made safe to write into a log line.
#include <optional>
#include <string>
#include <string_view>

namespace srv {

// Decodes %XX escapes; "+" stays as it is (it means a space only in form bodies). Empty when an
// escape is cut short or not hexadecimal.
std::optional<std::string> PercentDecode(std::string_view text);

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, nothing past
// U+10FFFF.
bool IsValidUtf8(std::string_view text);

// The text with control characters, backslashes and bytes that are not UTF-8 written as escapes
// (\n, \t, \\, \xNN), so that request data never starts a line of its own or forges one; cut to
// `maxBytes` with "..." after it.
std::string LogSafe(std::string_view text, std::size_t maxBytes = 512);

}  // namespace srv
