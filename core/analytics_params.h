#pragma once
// Values and ordered parameter maps of analytics events.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/enum_names.h"

// An enum value carried by its name, so every service sees "Level" rather than a number.
struct AnalyticsEnumName {
  std::string name;
  bool operator==(const AnalyticsEnumName&) const = default;
};

class AnalyticsValue {
 public:
  using Storage = std::variant<bool, int, std::int64_t, float, double, std::string, AnalyticsEnumName>;

  AnalyticsValue() : _value(0) {}
  AnalyticsValue(bool v) : _value(v) {}
  AnalyticsValue(int v) : _value(v) {}
  AnalyticsValue(long v) : _value(static_cast<std::int64_t>(v)) {}
  AnalyticsValue(long long v) : _value(static_cast<std::int64_t>(v)) {}
  AnalyticsValue(float v) : _value(v) {}
  AnalyticsValue(double v) : _value(v) {}
  AnalyticsValue(std::string v) : _value(std::move(v)) {}
  // Without this a string literal would become a bool.
  AnalyticsValue(const char* v) : _value(std::string(v ? v : "")) {}
  // Any enum with a name table (engine/enum_names.h); "Unknown" for a number outside it.
  template <eng::NamedEnum E>
  AnalyticsValue(E v) : _value(AnalyticsEnumName{eng::ToString(v)}) {}

  const Storage& value() const { return _value; }
  template <typename V>
  bool is() const { return std::holds_alternative<V>(_value); }
  template <typename V>
  const V* get() const { return std::get_if<V>(&_value); }

  // The value as the debug log shows it: bools as "True"/"False", enum values by name.
  std::string Text() const;

  bool operator==(const AnalyticsValue&) const = default;

 private:
  Storage _value;
};

// Parameters in the order they were first set; setting an existing name replaces its value in place.
class AnalyticsParams {
 public:
  using Entry = std::pair<std::string, AnalyticsValue>;

  AnalyticsParams() = default;
  AnalyticsParams(std::initializer_list<Entry> entries) {
    _entries.reserve(entries.size());
    for (const Entry& e : entries) Set(e.first, e.second);
  }

  void Set(const std::string& name, AnalyticsValue value);
  const AnalyticsValue* Find(const std::string& name) const;
  bool Remove(const std::string& name);
  void Clear() { _entries.clear(); }
  void Reserve(std::size_t n) { _entries.reserve(n); }

  bool empty() const { return _entries.empty(); }
  std::size_t size() const { return _entries.size(); }
  std::vector<Entry>::const_iterator begin() const { return _entries.begin(); }
  std::vector<Entry>::const_iterator end() const { return _entries.end(); }

 private:
  std::vector<Entry> _entries;
};
