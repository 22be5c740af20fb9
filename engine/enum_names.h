#pragma once
// One table of value names per enum, indexed by value: the names the records, the logs, the
// analytics events and the state machines show. Every enum that carries a table runs from 0 without
// gaps, so a position and a value are the same number.
#include <array>
#include <cstddef>
#include <type_traits>

namespace eng {

// Each named enum provides its own EnumNames with `static constexpr std::array<const char*, N> names`,
// next to the enum:
//   template <> struct eng::EnumNames<BodyType> { static constexpr std::array<const char*, 4> names{...}; };
template <typename T>
struct EnumNames;

template <typename T>
concept NamedEnum = std::is_enum_v<T> && requires { EnumNames<T>::names; };

template <NamedEnum T>
constexpr int EnumCount() {
  return static_cast<int>(EnumNames<T>::names.size());
}

template <NamedEnum T>
constexpr bool IsEnumMember(T value) {
  const auto i = static_cast<long long>(value);
  return i >= 0 && i < EnumCount<T>();
}

// The value's name, or nullptr for a number that is not a member.
template <NamedEnum T>
constexpr const char* EnumName(T value) {
  return IsEnumMember(value) ? EnumNames<T>::names[static_cast<std::size_t>(value)] : nullptr;
}

// The value's name for logs and analytics: "Unknown" for a number that is not a member.
template <NamedEnum T>
constexpr const char* ToString(T value) {
  const char* name = EnumName(value);
  return name != nullptr ? name : "Unknown";
}

}  // namespace eng
