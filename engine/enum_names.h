#pragma once
// One table of value names per enum, indexed by value. Every enum that carries a table runs from 0
// without gaps, so a position and a value are the same number.
#include <array>
#include <cstddef>
#include <type_traits>

// Each named enum provides its own EnumNames with `static constexpr std::array<const char*, N> names`.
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
