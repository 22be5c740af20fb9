// The level-service client's side of the wire format: request paths, the upload body and its time,
// the list answers.
#include <chrono>
#include <cstdint>
#include <limits>

#include "services/network_manager.h"

// Works byte by byte, so a UTF-8 "é" (C3 A9) becomes "%C3%A9". '%' is encoded as well, so encoding
// twice changes the text again: "/" gives "%2F", then "%252F".
std::string NetworkManager::EncodePathSegment(std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size());
  // Unsigned, so that bytes from 0x80 up give a table index of 0 to 15 and not a negative one.
  for (unsigned char c : segment) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_' || c == '.' || c == '~' || c == ':';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  // "." and ".." would be read as path steps, not as names.
  if (out == "." || out == "..") {
    std::string dots;
    for (std::size_t i = 0; i < out.size(); ++i) dots += "%2E";
    return dots;
  }
  return out;
}

std::string NetworkManager::ToJsonText(const RequestData& request) { return wire::WriteUpload(request); }

int NetworkManager::CurrentTimestamp() {
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // Computed in 64 bits and limited before narrowing to int. Ten seconds past 08:00 UTC on
  // 1970-01-01 is 28810 - 28800 = 10; earlier times give 0, and times too large for an int give
  // its maximum.
  std::int64_t t = static_cast<std::int64_t>(now.count()) - kTimestampEpochOffset;
  if (t > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (t < 0) return 0;
  return static_cast<int>(t);
}

bool NetworkManager::ReadQueryResponse(std::string_view text, QueryResponseData& out, std::string* error) {
  return wire::ReadListAnswer(text, out, error);
}

std::optional<LevelsData> NetworkManager::GetLevelsData(const std::vector<ResponseItemData>& items,
                                                        std::string* error) {
  return wire::LevelsFromItems(items, error);
}
