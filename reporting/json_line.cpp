#include "reporting/json_line.h"

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

// Numbers and texts with broken UTF-8 go through the JSON library's own writer, so that their text
// is the library's to the byte; it appends straight to the line.
struct JsonLine::Numbers {
  explicit Numbers(std::string& out)
      : writer(nlohmann::detail::output_adapter<char, std::string>(out), ' ', Json::error_handler_t::replace) {}
  nlohmann::detail::serializer<Json> writer;
};

namespace {

// Whether `text` is well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
bool WellFormedUtf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int more = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(more) >= n) return false;  // cut short
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (second < lo || second > hi) return false;
    for (int k = 2; k <= more; ++k) {
      const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if (b < 0x80 || b > 0xBF) return false;
    }
    i += static_cast<std::size_t>(more) + 1;
  }
  return true;
}

}  // namespace

JsonLine::JsonLine() : _numbers(std::make_unique<Numbers>(_text)) {}
JsonLine::~JsonLine() = default;

void JsonLine::Begin() {
  _text.clear();
  _text += '{';
  _depth = 0;
  _empty[0] = true;
}

void JsonLine::Quoted(std::string_view text) {
  if (!WellFormedUtf8(text)) {
    // Rare (a player's text): the library replaces what cannot be read, at the cost of a copy.
    _numbers->writer.dump(Json(std::string(text)), false, false, 0);
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  _text += '"';
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case 0x08: _text += "\\b"; break;
      case 0x09: _text += "\\t"; break;
      case 0x0A: _text += "\\n"; break;
      case 0x0C: _text += "\\f"; break;
      case 0x0D: _text += "\\r"; break;
      case 0x22: _text += "\\\""; break;
      case 0x5C: _text += "\\\\"; break;
      default:
        if (c <= 0x1F) {
          _text += "\\u00";
          _text += kHex[c >> 4];
          _text += kHex[c & 0xF];
        } else {
          _text += ch;
        }
    }
  }
  _text += '"';
}

void JsonLine::Key(std::string_view key) {
  if (!_empty[_depth]) _text += ',';
  _empty[_depth] = false;
  Quoted(key);
  _text += ':';
}

void JsonLine::String(std::string_view key, std::string_view value) {
  Key(key);
  Quoted(value);
}

void JsonLine::Integer(std::string_view key, std::int64_t value) {
  Key(key);
  _numbers->writer.dump(Json(value), false, false, 0);
}

void JsonLine::Float(std::string_view key, double value) {
  Key(key);
  _numbers->writer.dump(Json(value), false, false, 0);
}

void JsonLine::Bool(std::string_view key, bool value) {
  Key(key);
  _text += value ? "true" : "false";
}

void JsonLine::BeginObject(std::string_view key) {
  Key(key);
  _text += '{';
  if (_depth + 1 < kMaxDepth) ++_depth;
  _empty[_depth] = true;
}

void JsonLine::EndObject() {
  _text += '}';
  if (_depth > 0) --_depth;
}

const std::string& JsonLine::End() {
  while (_depth > 0) EndObject();
  _text += "}\n";
  return _text;
}
