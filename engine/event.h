#pragma once
// A synchronous event: handlers keyed by their owner, so that an owner can unsubscribe itself.
// Raising works on a copy, so handlers may subscribe or unsubscribe while it runs.
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace eng {

template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  void Add(const void* owner, Handler handler) { _handlers.emplace_back(owner, std::move(handler)); }
  void Remove(const void* owner) {
    std::erase_if(_handlers, [owner](const auto& h) { return h.first == owner; });
  }
  bool Has(const void* owner) const {
    return std::any_of(_handlers.begin(), _handlers.end(), [owner](const auto& h) { return h.first == owner; });
  }
  size_t size() const { return _handlers.size(); }
  void Clear() { _handlers.clear(); }

  void Invoke(Args... args) const {
    if (_handlers.empty()) return;
    auto copy = _handlers;
    for (auto& [owner, handler] : copy) {
      // Skip a handler removed by an earlier one during this raise.
      if (!Has(owner)) continue;
      handler(args...);
    }
  }

 private:
  std::vector<std::pair<const void*, Handler>> _handlers;
};

}  // namespace eng
