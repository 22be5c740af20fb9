#include "engine/uuid.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <random>

namespace eng {
namespace {

// 128 random bits from the system's entropy source; a clock-seeded generator only where there is
// none, still different per run.
std::array<std::uint32_t, 4> RandomWords() {
  std::array<std::uint32_t, 4> words{};
  try {
    std::random_device device;
    for (auto& word : words) word = device();
    return words;
  } catch (const std::exception&) {
  }
  thread_local std::mt19937_64 fallback = [] {
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // 64 bits wide even where pointers are 32 (the browser build).
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&now));
    std::seed_seq sequence{static_cast<std::uint32_t>(now), static_cast<std::uint32_t>(now >> 32),
                           static_cast<std::uint32_t>(address), static_cast<std::uint32_t>(address >> 32)};
    return std::mt19937_64(sequence);
  }();
  for (auto& word : words) word = static_cast<std::uint32_t>(fallback());
  return words;
}

}  // namespace

std::string NewUuid() {
  const std::array<std::uint32_t, 4> words = RandomWords();
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4: random
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += kHex[bytes[i] >> 4];
    id += kHex[bytes[i] & 0x0F];
  }
  return id;
}

}  // namespace eng
