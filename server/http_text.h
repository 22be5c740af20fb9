#pragma once
// Small text rules of the HTTP layer: percent-decoding of paths, header names and values as HTTP
// compares them, and request data made safe to write into a log line. (UTF-8 validity is
// engine/utf8.h, shared with the record reader.)
#include <optional>
#include <string>
#include <string_view>

namespace srv {

// Decodes %XX escapes; "+" stays as it is (it means a space only in form bodies). Empty when an
// escape is cut short or not hexadecimal.
std::optional<std::string> PercentDecode(std::string_view text);

// ASCII case-insensitive equality, as header names and tokens such as "chunked" are compared.
bool EqualsNoCase(std::string_view a, std::string_view b);

// Without the spaces and tabs around it (the optional white space of header values and lists).
std::string_view TrimSpaces(std::string_view text);

// The text with control characters, backslashes and bytes that are not UTF-8 written as escapes
// (\n, \t, \\, \xNN), so that request data never starts a line of its own or forges one; cut to
// `maxBytes` with "..." after it.
std::string LogSafe(std::string_view text, std::size_t maxBytes = 512);

}  // namespace srv
