#pragma once
// Where in a record a problem is, for the records' reader and their playability check: a member path
// such as "universe.bodies[3].radius", built on the stack while descending and turned into text only
// for the first problem found.
#include <cstddef>
#include <string>

namespace records_detail {

// A member path, built on the stack while descending and turned into text only for an error.
struct Path {
  const Path* parent = nullptr;
  const char* key = nullptr;  // null for an array element
  std::size_t index = 0;

  std::string Text() const {
    if (parent == nullptr) return key != nullptr ? std::string(key) : std::string();
    std::string text = parent->Text();
    if (key != nullptr) {
      if (!text.empty()) text += '.';
      text += key;
    } else {
      text += '[' + std::to_string(index) + ']';
    }
    return text;
  }
};

class Problems {
 public:
  bool Fail(const Path& path, const std::string& problem) {
    if (_text.empty()) {
      const std::string where = path.Text();
      _text = where.empty() ? problem : where + ": " + problem;
    }
    return false;
  }
  void Set(std::string text) { _text = std::move(text); }
  const std::string& text() const { return _text; }

 private:
  std::string _text;
};

}  // namespace records_detail
