/*
 * Reads request text byte by byte, or one UTF-8 sequence at a time for log output, and returns new
 * strings or narrowed views. The functions share no state and may be called in any order. A view
 * from TrimSpaces points into its argument's bytes, so it must not outlive them.
 */
#include "server/http_text.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

#include "engine/utf8.h"

namespace srv {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // An escape needs two more bytes: in "a%4" the sign is at 1 and 1 + 2 reaches the size 3, so
    // decoding fails, while "%41" passes and gives "A".
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string LogSafe(std::string_view text, std::size_t maxBytes) {
  std::string out;
  out.reserve(text.size() < maxBytes ? text.size() : maxBytes);
  for (std::size_t i = 0; i < text.size();) {
    // Tested before each unit is added, so no escape or multi-byte character is cut in half; the
    // last unit may run past `maxBytes` before the dots follow.
    if (out.size() >= maxBytes) {
      out += "...";
      break;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = 0;
    std::size_t n = 1;
    if (!eng::DecodeUtf8(text, i, cp, n)) n = 0;  // a malformed byte is escaped on its own below
    // C1 controls and the Unicode line and paragraph separators end a line in some log viewers.
    bool breaksLines = n > 1 && ((cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029);
    if (breaksLines) {
      char buf[8];
      // `cp` is at most 0x2029 here, so six characters and the terminator fit the buffer.
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(cp));
      out += buf;
      i += n;
      continue;
    }
    if (n > 1) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    ++i;
    switch (c) {
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    // A byte that failed to decode has n == 0 and takes the escape branch whatever its value: 0xFF
    // becomes \xFF.
    if (n == 1 && c >= 0x20 && c != 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace srv
