/*
 * Works out which client a request comes from and reduces that address to a keyed hash. Every
 * address is parsed to 16 bytes, with IPv4 in mapped form, so a single prefix comparison serves
 * both families. ClientAddress uses the proxy ranges to choose an address, AddressGroup cuts it to
 * its group, and AddressHasher hashes that group.
 */
#include "server/client_address.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>

#include "server/http_text.h"

namespace srv {
namespace {

// Any IPv4 or IPv6 text as 16 bytes, IPv4 in its IPv4-mapped form.
std::optional<std::array<std::uint8_t, 16>> ParseAddress(std::string_view text) {
  if (text.empty() || text.size() > 64) return std::nullopt;
  std::string s(text);
  // "[v6]" and a zone ("fe80::1%eth0") are written by some proxies.
  if (s.size() > 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  // The zone is dropped, so an address compares equal with or without it.
  if (auto zone = s.find('%'); zone != std::string::npos) s.resize(zone);
  std::array<std::uint8_t, 16> out{};
  in_addr v4{};
  if (inet_pton(AF_INET, s.c_str(), &v4) == 1) {
    out[10] = out[11] = 0xFF;
    std::memcpy(out.data() + 12, &v4, 4);
    return out;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, s.c_str(), &v6) == 1) {
    std::memcpy(out.data(), &v6, 16);
    return out;
  }
  return std::nullopt;
}

bool IsMappedV4(const std::array<std::uint8_t, 16>& a) {
  for (int i = 0; i < 10; ++i)
    if (a[i] != 0) return false;
  return a[10] == 0xFF && a[11] == 0xFF;
}

}  // namespace

std::optional<AddressRanges> AddressRanges::Parse(std::string_view list, std::string* error) {
  AddressRanges ranges;
  std::size_t start = 0;
  // The `<=` lets an empty list or a trailing comma yield one last empty entry, which is skipped.
  // After the final entry `start` is size + 1 and the loop ends.
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    std::string entry(TrimSpaces(list.substr(start, comma - start)));
    start = comma + 1;
    if (entry.empty()) continue;
    std::string addressPart = entry;
    int bits = -1;
    if (auto slash = entry.find('/'); slash != std::string::npos) {
      addressPart = entry.substr(0, slash);
      std::string bitsText = entry.substr(slash + 1);
      // At most three digits are let through, so std::stoi below can neither throw nor overflow.
      if (bitsText.empty() || bitsText.size() > 3 || bitsText.find_first_not_of("0123456789") != std::string::npos) {
        if (error) *error = "\"" + entry + "\" is not an address or ADDR/BITS range";
        return std::nullopt;
      }
      bits = std::stoi(bitsText);
    }
    auto bytes = ParseAddress(addressPart);
    if (!bytes) {
      if (error) *error = "\"" + entry + "\" is not an address or ADDR/BITS range";
      return std::nullopt;
    }
    // The written form decides the limit: an IPv4-mapped address contains a colon and so takes up
    // to 128 bits.
    bool v4 = addressPart.find(':') == std::string::npos;
    int maxBits = v4 ? 32 : 128;
    if (bits < 0) bits = maxBits;
    if (bits > maxBits) {
      if (error) *error = "\"" + entry + "\" has more prefix bits than the address";
      return std::nullopt;
    }
    // The mapped form puts 96 fixed bits in front of an IPv4 address, so a /8 is stored as 104.
    ranges._ranges.push_back(Range{*bytes, v4 ? bits + 96 : bits});
  }
  return ranges;
}

bool AddressRanges::Contains(std::string_view address) const {
  auto bytes = ParseAddress(address);
  if (!bytes) return false;
  for (const Range& r : _ranges) {
    // Whole bytes are compared first, then the leftover bits. An IPv4 /20 is stored as 116, which
    // gives 14 full bytes, 4 bits left and the mask 0xF0. At 128 bits nothing is left over, so
    // index 16 is never read.
    int full = r.bits / 8, rest = r.bits % 8;
    if (std::memcmp(bytes->data(), r.bytes.data(), static_cast<std::size_t>(full)) != 0) continue;
    if (rest != 0) {
      auto mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
      if (((*bytes)[full] & mask) != (r.bytes[full] & mask)) continue;
    }
    return true;
  }
  return false;
}

std::string ClientAddress(const std::string& peer, const std::string* forwardedFor, bool trusted,
                          const AddressRanges& proxies) {
  if (!trusted || !forwardedFor || !proxies.Contains(peer)) return peer;
  std::string_view chain = *forwardedFor;
  std::string client = peer;
  // With the header "A, B, C" where C is a listed proxy and B is not, the walk takes C, then B,
  // and stops without reading A. If every entry is a listed proxy, the leftmost one is returned.
  // An unreadable entry leaves the last good one as the answer.
  while (!chain.empty()) {
    std::size_t comma = chain.rfind(',');
    std::string entry(TrimSpaces(comma == std::string_view::npos ? chain : chain.substr(comma + 1)));
    chain = comma == std::string_view::npos ? std::string_view() : chain.substr(0, comma);
    if (!ParseAddress(entry)) break;
    client = entry;
    if (!proxies.Contains(entry)) break;
  }
  return client;
}

std::string AddressGroup(std::string_view address) {
  auto bytes = ParseAddress(address);
  if (!bytes) return std::string(address);
  char text[INET6_ADDRSTRLEN] = {};
  if (IsMappedV4(*bytes)) {
    inet_ntop(AF_INET, bytes->data() + 12, text, sizeof text);
    return text;
  }
  // Zeroing the lower 8 bytes gives all addresses of one /64 network the same text.
  std::array<std::uint8_t, 16> network = *bytes;
  std::memset(network.data() + 8, 0, 8);
  inet_ntop(AF_INET6, network.data(), text, sizeof text);
  return std::string(text) + "/64";
}

std::string AddressHasher::Hash(std::string_view address) const {
  std::string group = AddressGroup(address);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), _key.data(), static_cast<int>(_key.size()), reinterpret_cast<const unsigned char*>(group.data()),
       group.size(), digest, &length);
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Keeps the first 16 of the 32 digest bytes, two hex digits each.
  for (unsigned int i = 0; i < length && i < 16; ++i) {
    out.push_back(digits[digest[i] >> 4]);
    out.push_back(digits[digest[i] & 0xF]);
  }
  return out;
}

}  // namespace srv
