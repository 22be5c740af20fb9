#pragma once
// Who is on the other end: the client's address (from the proxy's X-Forwarded-For only when the
// connection comes from a proxy we trust), the part of it one subscriber controls, and its keyed hash,
// which is all that is ever stored or used as a counter key.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace srv {

// A set of address ranges written "ADDR" or "ADDR/BITS", separated by commas.
class AddressRanges {
 public:
  // Nothing (with `error` set) when an entry is not an address or range.
  static std::optional<AddressRanges> Parse(std::string_view list, std::string* error);
  bool Contains(std::string_view address) const;
  bool empty() const { return _ranges.empty(); }

 private:
  struct Range {
    std::array<std::uint8_t, 16> bytes{};  // IPv4 as IPv4-mapped IPv6
    int bits = 128;
  };
  std::vector<Range> _ranges;
};

// The client's address. `forwardedFor` is the X-Forwarded-For header (or null). It is read only when
// `trusted` is set and the peer is a trusted proxy; then the entries are read from the right (each
// proxy appends the address it saw) and the first one that is not itself a trusted proxy is the
// client. Entries that are not addresses end the walk; anything unusable gives the peer.
std::string ClientAddress(const std::string& peer, const std::string* forwardedFor, bool trusted,
                          const AddressRanges& proxies);

// The part of an address that one subscriber controls: an IPv4 address whole (also when written as
// IPv4-mapped IPv6), an IPv6 address by its /64 network. Anything else as written.
std::string AddressGroup(std::string_view address);

// Keyed hashes (HMAC-SHA-256) of address groups. Without a key the hashes only hold within this
// process; with one they are the same across restarts and across instances that share the key.
class AddressHasher {
 public:
  explicit AddressHasher(std::string key) : _key(std::move(key)) {}
  // 32 hex digits; the same for every address of one group.
  std::string Hash(std::string_view address) const;

 private:
  std::string _key;
};

}  // namespace srv
