/*
 * Turns a single analytics value into text and keeps an event's parameters in a vector searched
 * from the front. Set never adds a name twice, so Find and Remove can stop at the first match.
 */
#include "core/analytics_params.h"

#include "engine/number_text.h"

using eng::ShortestText;

// Each alternative of Storage has its own overload; without the bool one, true would promote to
// int and read "1" instead of "True".
std::string AnalyticsValue::Text() const {
  struct Visitor {
    std::string operator()(bool v) const { return v ? "True" : "False"; }
    std::string operator()(int v) const { return std::to_string(v); }
    std::string operator()(std::int64_t v) const { return std::to_string(v); }
    std::string operator()(float v) const { return ShortestText(v); }
    std::string operator()(double v) const { return ShortestText(v); }
    std::string operator()(const std::string& v) const { return v; }
    std::string operator()(const AnalyticsEnumName& v) const { return v.name; }
  };
  return std::visit(Visitor{}, _value);
}

void AnalyticsParams::Set(const std::string& name, AnalyticsValue value) {
  for (Entry& e : _entries) {
    if (e.first == name) {
      e.second = std::move(value);
      return;
    }
  }
  _entries.emplace_back(name, std::move(value));
}

// The pointer leads into the vector, so a later Set of a new name or a Remove can invalidate it.
const AnalyticsValue* AnalyticsParams::Find(const std::string& name) const {
  for (const Entry& e : _entries)
    if (e.first == name) return &e.second;
  return nullptr;
}

bool AnalyticsParams::Remove(const std::string& name) {
  for (auto it = _entries.begin(); it != _entries.end(); ++it) {
    if (it->first == name) {
      _entries.erase(it);
      return true;
    }
  }
  return false;
}
