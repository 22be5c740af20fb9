#include "records/records.h"

#include <array>
#include <charconv>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <exception>
#include <random>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/number_text.h"

using nlohmann::ordered_json;

namespace {

// Integral floats up to this magnitude are written as JSON integers: "10" rather than "10.0".
constexpr float kLargestIntegerWritten = 16777216.0f;

// Doubles at or beyond this magnitude do not round to a finite float (the midpoint between FLT_MAX
// and 2^128 rounds to even, which is the overflow).
const double kFloatRoundingLimit = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);

}  // namespace

ordered_json FloatToJson(float value) {
  if (!std::isfinite(value)) {
    const float replacement = std::isnan(value) ? 0.0f : std::copysign(FLT_MAX, value);
    eng::Log::warn("Non-finite number {0} written to JSON as {1}", value, replacement);
    value = replacement;
  }
  // -0 stays a float: as the integer 0 it would lose its sign.
  const bool negativeZero = value == 0.0f && std::signbit(value);
  if (value == std::trunc(value) && std::fabs(value) <= kLargestIntegerWritten && !negativeZero) {
    return ordered_json(static_cast<std::int64_t>(value));
  }
  // The shortest text that reads back as this float, taken as a double, prints short. Reading it
  // back goes text -> double -> float, and that double rounding can land on a neighbouring float;
  // then the float's exact double value is written instead, which always reads back unchanged.
  const std::optional<double> shortest = eng::ParseDouble(eng::ShortestText(value));
  const bool usable = shortest && eng::BitCast<std::uint32_t>(static_cast<float>(*shortest)) ==
                                      eng::BitCast<std::uint32_t>(value);
  return ordered_json(usable ? *shortest : static_cast<double>(value));
}

bool FloatFromJson(const ordered_json& json, float& out) {
  double d = 0.0;
  if (json.is_number_unsigned()) {
    d = static_cast<double>(json.get_ref<const ordered_json::number_unsigned_t&>());
  } else if (json.is_number_integer()) {
    d = static_cast<double>(json.get_ref<const ordered_json::number_integer_t&>());
  } else if (json.is_number_float()) {
    d = json.get_ref<const ordered_json::number_float_t&>();
  } else {
    return false;
  }
  if (!std::isfinite(d) || std::fabs(d) >= kFloatRoundingLimit) return false;
  // Between FLT_MAX and the rounding limit the value rounds to FLT_MAX; spelt out, since a
  // conversion of a double beyond the float range is undefined in C++.
  if (std::fabs(d) > FLT_MAX) {
    out = d > 0 ? FLT_MAX : -FLT_MAX;
  } else {
    out = static_cast<float>(d);
  }
  return true;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Writing

ordered_json VecJson(eng::Vec2 v) {
  ordered_json j = ordered_json::object();
  j["x"] = FloatToJson(v.x);
  j["y"] = FloatToJson(v.y);
  return j;
}

ordered_json ColorJson(const eng::Color& c) {
  ordered_json j = ordered_json::object();
  j["r"] = FloatToJson(c.r);
  j["g"] = FloatToJson(c.g);
  j["b"] = FloatToJson(c.b);
  j["a"] = FloatToJson(c.a);
  return j;
}

template <typename T>
ordered_json ListJson(const std::vector<T>& items) {
  ordered_json list = ordered_json::array();
  list.get_ref<ordered_json::array_t&>().reserve(items.size());
  for (const T& item : items) list.push_back(ToJson(item));
  return list;
}

std::string DumpCompact(const ordered_json& j) {
  return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// ---------------------------------------------------------------------------------------------
// Reading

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

void Report(std::string* error, const std::string& text) {
  if (error != nullptr) {
    *error = text;
  } else {
    eng::Log::warn("Record not read: {0}", text);
  }
}

bool ValidUtf8(const std::string& s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t smallest = 0;
    if ((c & 0xE0) == 0xC0) {
      length = 2, code = c & 0x1F, smallest = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, code = c & 0x0F, smallest = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, code = c & 0x07, smallest = 0x10000;
    } else {
      return false;
    }
    if (n - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

bool Read(const ordered_json& v, const Path& p, float& out, Problems& problems) {
  if (!v.is_number()) return problems.Fail(p, "expected a number");
  return FloatFromJson(v, out) || problems.Fail(p, "number outside the float range");
}

bool Read(const ordered_json& v, const Path& p, int& out, Problems& problems) {
  if (v.is_number_unsigned()) {
    const auto u = v.get_ref<const ordered_json::number_unsigned_t&>();
    if (u > static_cast<std::uint64_t>(INT_MAX)) return problems.Fail(p, "whole number outside the int range");
    out = static_cast<int>(u);
    return true;
  }
  if (v.is_number_integer()) {
    const auto i = v.get_ref<const ordered_json::number_integer_t&>();
    if (i < INT_MIN || i > INT_MAX) return problems.Fail(p, "whole number outside the int range");
    out = static_cast<int>(i);
    return true;
  }
  if (v.is_number_float()) {
    const double d = v.get_ref<const ordered_json::number_float_t&>();
    if (!std::isfinite(d) || d != std::trunc(d)) return problems.Fail(p, "expected a whole number");
    if (d < static_cast<double>(INT_MIN) || d > static_cast<double>(INT_MAX)) {
      return problems.Fail(p, "whole number outside the int range");
    }
    out = static_cast<int>(d);
    return true;
  }
  return problems.Fail(p, "expected a whole number");
}

bool Read(const ordered_json& v, const Path& p, bool& out, Problems& problems) {
  if (!v.is_boolean()) return problems.Fail(p, "expected true or false");
  out = v.get_ref<const ordered_json::boolean_t&>();
  return true;
}

bool Read(const ordered_json& v, const Path& p, std::string& out, Problems& problems) {
  if (!v.is_string()) return problems.Fail(p, "expected a string");
  const auto& s = v.get_ref<const ordered_json::string_t&>();
  if (s.size() > RecordLimits::kMaxStringBytes) {
    return problems.Fail(p, eng::Format("text longer than {0} bytes", RecordLimits::kMaxStringBytes));
  }
  if (!ValidUtf8(s)) return problems.Fail(p, "text is not valid UTF-8");
  out = s;
  return true;
}

template <typename E>
  requires std::is_enum_v<E>
bool Read(const ordered_json& v, const Path& p, E& out, Problems& problems) {
  int value = 0;
  if (!Read(v, p, value, problems)) return false;
  out = static_cast<E>(value);
  return true;
}

// Reads member `key` of the object `obj` into `out` when present; a missing member keeps `out`.
template <typename T>
bool ReadMember(const ordered_json& obj, const char* key, const Path& parent, T& out, Problems& problems) {
  const auto it = obj.find(key);
  if (it == obj.end()) return true;
  const Path p{&parent, key};
  return Read(*it, p, out, problems);
}

bool ExpectObject(const ordered_json& v, const Path& p, Problems& problems) {
  return v.is_object() || problems.Fail(p, "expected an object");
}

bool Read(const ordered_json& v, const Path& p, eng::Vec2& out, Problems& problems) {
  return ExpectObject(v, p, problems) && ReadMember(v, "x", p, out.x, problems) &&
         ReadMember(v, "y", p, out.y, problems);
}

bool Read(const ordered_json& v, const Path& p, eng::Color& out, Problems& problems) {
  return ExpectObject(v, p, problems) && ReadMember(v, "r", p, out.r, problems) &&
         ReadMember(v, "g", p, out.g, problems) && ReadMember(v, "b", p, out.b, problems) &&
         ReadMember(v, "a", p, out.a, problems);
}

template <typename T>
bool ReadList(const ordered_json& v, const Path& p, std::vector<T>& out, std::size_t limit, const char* what,
              Problems& problems) {
  if (!v.is_array()) return problems.Fail(p, "expected an array");
  if (v.size() > limit) return problems.Fail(p, eng::Format("more than {0} {1}", limit, what));
  std::vector<T> items(v.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Path element{&p, nullptr, i};
    if (!Read(v[i], element, items[i], problems)) return false;
  }
  out = std::move(items);
  return true;
}

bool Read(const ordered_json& v, const Path& p, BodyData& out, Problems& problems) {
  return ExpectObject(v, p, problems) && ReadMember(v, "type", p, out.type, problems) &&
         ReadMember(v, "position", p, out.position, problems) &&
         ReadMember(v, "velocity", p, out.velocity, problems) &&
         ReadMember(v, "dynamic", p, out.dynamic, problems) && ReadMember(v, "effect", p, out.effect, problems) &&
         ReadMember(v, "absorbing", p, out.absorbing, problems) &&
         ReadMember(v, "isZone", p, out.isZone, problems) && ReadMember(v, "mass", p, out.mass, problems) &&
         ReadMember(v, "color", p, out.color, problems) && ReadMember(v, "radius", p, out.radius, problems) &&
         ReadMember(v, "goal", p, out.goal, problems) &&
         ReadMember(v, "fixedOrientation", p, out.fixedOrientation, problems);
}

bool Read(const ordered_json& v, const Path& p, UniverseBoundaryData& out, Problems& problems) {
  return ExpectObject(v, p, problems) && ReadMember(v, "radius", p, out.radius, problems);
}

bool Read(const ordered_json& v, const Path& p, UniverseData& out, Problems& problems) {
  if (!ExpectObject(v, p, problems)) return false;
  if (const auto it = v.find("bodies"); it != v.end()) {
    const Path member{&p, "bodies"};
    if (!ReadList(*it, member, out.bodies, RecordLimits::kMaxBodies, "bodies", problems)) return false;
  }
  return ReadMember(v, "boundary", p, out.boundary, problems) &&
         ReadMember(v, "holdToChangeSize", p, out.holdToChangeSize, problems) &&
         ReadMember(v, "collisionsDisabled", p, out.collisionsDisabled, problems);
}

bool Read(const ordered_json& v, const Path& p, LevelData& out, Problems& problems) {
  // numFavorites and createdTimestamp are deliberately not read: only the level service client
  // sets them, from attributes outside the level's JSON.
  return ExpectObject(v, p, problems) && ReadMember(v, "id", p, out.id, problems) &&
         ReadMember(v, "creationType", p, out.creationType, problems) &&
         ReadMember(v, "visibility", p, out.visibility, problems) && ReadMember(v, "title", p, out.title, problems) &&
         ReadMember(v, "description", p, out.description, problems) &&
         ReadMember(v, "username", p, out.username, problems) &&
         ReadMember(v, "universe", p, out.universe, problems) &&
         ReadMember(v, "bodyTemplate", p, out.bodyTemplate, problems);
}

bool Read(const ordered_json& v, const Path& p, LevelsData& out, Problems& problems) {
  if (!ExpectObject(v, p, problems)) return false;
  const auto it = v.find("levels");
  if (it == v.end()) return true;
  const Path member{&p, "levels"};
  return ReadList(*it, member, out.levels, RecordLimits::kMaxLevels, "levels", problems);
}

bool Read(const ordered_json& v, const Path& p, LevelIds& out, Problems& problems) {
  if (!ExpectObject(v, p, problems)) return false;
  const auto it = v.find("ids");
  if (it == v.end()) return true;
  const Path member{&p, "ids"};
  return ReadList(*it, member, out.ids, RecordLimits::kMaxIds, "ids", problems);
}

template <typename T>
bool ReadRecord(const ordered_json& json, T& out, std::string* error) {
  T record{};
  Problems problems;
  bool ok = false;
  try {
    ok = Read(json, Path{}, record, problems);
  } catch (const std::exception& e) {
    problems.Set(std::string("unreadable record: ") + e.what());
  }
  if (!ok) {
    Report(error, problems.text().empty() ? std::string("unreadable record") : problems.text());
    return false;
  }
  out = std::move(record);
  return true;
}

// Rejects texts whose size or shape could make parsing itself costly, before the parser runs:
// too long, nested too deep, or an object with so many members that the parser's linear key
// lookups turn quadratic. The scan follows strings and escapes, so it is exact for valid JSON; on
// invalid JSON the parser reports the error.
bool CheckTextShape(std::string_view text, std::string& problem) {
  if (text.size() > RecordLimits::kMaxTextBytes) {
    problem = eng::Format("text of {0} bytes is longer than the limit of {1}", text.size(),
                          RecordLimits::kMaxTextBytes);
    return false;
  }
  struct Open {
    bool object;
    std::size_t commas;
  };
  std::array<Open, RecordLimits::kMaxDepth> open{};
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (depth == open.size()) {
          problem = eng::Format("nested deeper than {0} levels", RecordLimits::kMaxDepth);
          return false;
        }
        open[depth++] = Open{c == '{', 0};
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      case ',':
        if (depth > 0) {
          Open& inner = open[depth - 1];
          ++inner.commas;
          if (inner.object && inner.commas >= RecordLimits::kMaxObjectMembers) {
            problem = eng::Format("an object has more than {0} members", RecordLimits::kMaxObjectMembers);
            return false;
          }
          if (!inner.object && inner.commas >= RecordLimits::kMaxArrayElements) {
            problem = eng::Format("an array has more than {0} elements", RecordLimits::kMaxArrayElements);
            return false;
          }
        }
        break;
      default:
        break;
    }
  }
  return true;
}

template <typename T>
bool ReadRecordText(std::string_view text, T& out, std::string* error) {
  ordered_json json;
  return ParseJsonText(text, json, error) && ReadRecord(json, out, error);
}

// ---------------------------------------------------------------------------------------------
// Playability

bool CheckFinite(float value, const Path& p, Problems& problems) {
  return std::isfinite(value) || problems.Fail(p, eng::Format("must be a finite number (is {0})", value));
}

bool CheckPositive(float value, const Path& p, Problems& problems) {
  if (!CheckFinite(value, p, problems)) return false;
  return value > 0.0f || problems.Fail(p, eng::Format("must be greater than 0 (is {0})", value));
}

bool CheckVec(eng::Vec2 v, const Path& p, Problems& problems) {
  return CheckFinite(v.x, Path{&p, "x"}, problems) && CheckFinite(v.y, Path{&p, "y"}, problems);
}

template <typename E>
bool CheckEnum(E value, E last, const Path& p, Problems& problems) {
  const int i = static_cast<int>(value);
  return (i >= 0 && i <= static_cast<int>(last)) || problems.Fail(p, eng::Format("unknown value {0}", i));
}

bool CheckBody(const BodyData& b, const Path& p, Problems& problems) {
  const eng::Color& c = b.color;
  return CheckEnum(b.type, BodyType::InertPlanet, Path{&p, "type"}, problems) &&
         CheckVec(b.position, Path{&p, "position"}, problems) &&
         CheckVec(b.velocity, Path{&p, "velocity"}, problems) && CheckFinite(b.effect, Path{&p, "effect"}, problems) &&
         CheckPositive(b.mass, Path{&p, "mass"}, problems) && CheckFinite(c.r, Path{&p, "color.r"}, problems) &&
         CheckFinite(c.g, Path{&p, "color.g"}, problems) && CheckFinite(c.b, Path{&p, "color.b"}, problems) &&
         CheckFinite(c.a, Path{&p, "color.a"}, problems) && CheckPositive(b.radius, Path{&p, "radius"}, problems) &&
         (b.goal >= 0 || problems.Fail(Path{&p, "goal"}, eng::Format("must not be negative (is {0})", b.goal)));
}

bool CheckUniverse(const UniverseData& u, const Path& p, Problems& problems) {
  const Path bodies{&p, "bodies"};
  for (std::size_t i = 0; i < u.bodies.size(); ++i) {
    if (!CheckBody(u.bodies[i], Path{&bodies, nullptr, i}, problems)) return false;
  }
  const Path radius{&p, "boundary.radius"};
  if (!CheckFinite(u.boundary.radius, radius, problems)) return false;
  return u.boundary.radius >= 0.0f ||
         problems.Fail(radius, eng::Format("must not be negative (is {0})", u.boundary.radius));
}

bool CheckLevel(const LevelData& l, const Path& p, Problems& problems) {
  return CheckEnum(l.creationType, LevelCreationType::Exhibit, Path{&p, "creationType"}, problems) &&
         CheckEnum(l.visibility, LevelVisibility::Default, Path{&p, "visibility"}, problems) &&
         CheckUniverse(l.universe, Path{&p, "universe"}, problems) &&
         CheckBody(l.bodyTemplate, Path{&p, "bodyTemplate"}, problems);
}

template <typename T, typename Check>
bool Validate(const T& record, std::string* error, Check check) {
  Problems problems;
  if (check(record, Path{}, problems)) return true;
  if (error != nullptr) {
    *error = problems.text();
  } else {
    eng::Log::warn("Record cannot be played: {0}", problems.text());
  }
  return false;
}

}  // namespace

bool ParseJsonText(std::string_view text, ordered_json& out, std::string* error) {
  std::string problem;
  if (!CheckTextShape(text, problem)) {
    Report(error, problem);
    return false;
  }
  try {
    out = ordered_json::parse(text.begin(), text.end());
    return true;
  } catch (const ordered_json::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag; the rest says where and what.
    std::string what = e.what();
    if (const auto tagEnd = what.find("] "); what.rfind("[json.exception", 0) == 0 && tagEnd != std::string::npos) {
      what.erase(0, tagEnd + 2);
    }
    Report(error, "invalid JSON: " + what);
  } catch (const std::exception& e) {
    Report(error, std::string("invalid JSON: ") + e.what());
  }
  return false;
}

ordered_json ToJson(const BodyData& data) {
  ordered_json j = ordered_json::object();
  j["type"] = static_cast<int>(data.type);
  j["position"] = VecJson(data.position);
  j["velocity"] = VecJson(data.velocity);
  j["dynamic"] = data.dynamic;
  j["effect"] = FloatToJson(data.effect);
  j["absorbing"] = data.absorbing;
  j["isZone"] = data.isZone;
  j["mass"] = FloatToJson(data.mass);
  j["color"] = ColorJson(data.color);
  j["radius"] = FloatToJson(data.radius);
  j["goal"] = data.goal;
  j["fixedOrientation"] = data.fixedOrientation;
  return j;
}

ordered_json ToJson(const UniverseBoundaryData& data) {
  ordered_json j = ordered_json::object();
  j["radius"] = FloatToJson(data.radius);
  return j;
}

ordered_json ToJson(const UniverseData& data) {
  ordered_json j = ordered_json::object();
  j["bodies"] = ListJson(data.bodies);
  j["boundary"] = ToJson(data.boundary);
  j["holdToChangeSize"] = data.holdToChangeSize;
  j["collisionsDisabled"] = data.collisionsDisabled;
  return j;
}

ordered_json ToJson(const LevelData& data) {
  ordered_json j = ordered_json::object();
  j["id"] = data.id;
  j["creationType"] = static_cast<int>(data.creationType);
  j["visibility"] = static_cast<int>(data.visibility);
  j["title"] = data.title;
  j["description"] = data.description;
  j["username"] = data.username;
  j["universe"] = ToJson(data.universe);
  j["bodyTemplate"] = ToJson(data.bodyTemplate);
  return j;
}

ordered_json ToJson(const LevelsData& data) {
  ordered_json j = ordered_json::object();
  j["levels"] = ListJson(data.levels);
  return j;
}

ordered_json ToJson(const LevelIds& data) {
  ordered_json j = ordered_json::object();
  j["ids"] = ordered_json(data.ids);
  return j;
}

std::string ToJsonText(const BodyData& data) { return DumpCompact(ToJson(data)); }
std::string ToJsonText(const UniverseBoundaryData& data) { return DumpCompact(ToJson(data)); }
std::string ToJsonText(const UniverseData& data) { return DumpCompact(ToJson(data)); }
std::string ToJsonText(const LevelData& data) { return DumpCompact(ToJson(data)); }
std::string ToJsonText(const LevelsData& data) { return DumpCompact(ToJson(data)); }
std::string ToJsonText(const LevelIds& data) { return DumpCompact(ToJson(data)); }

bool FromJson(const ordered_json& json, BodyData& out, std::string* error) { return ReadRecord(json, out, error); }
bool FromJson(const ordered_json& json, UniverseBoundaryData& out, std::string* error) {
  return ReadRecord(json, out, error);
}
bool FromJson(const ordered_json& json, UniverseData& out, std::string* error) { return ReadRecord(json, out, error); }
bool FromJson(const ordered_json& json, LevelData& out, std::string* error) { return ReadRecord(json, out, error); }
bool FromJson(const ordered_json& json, LevelsData& out, std::string* error) { return ReadRecord(json, out, error); }
bool FromJson(const ordered_json& json, LevelIds& out, std::string* error) { return ReadRecord(json, out, error); }

bool FromJsonText(std::string_view text, BodyData& out, std::string* error) {
  return ReadRecordText(text, out, error);
}
bool FromJsonText(std::string_view text, UniverseBoundaryData& out, std::string* error) {
  return ReadRecordText(text, out, error);
}
bool FromJsonText(std::string_view text, UniverseData& out, std::string* error) {
  return ReadRecordText(text, out, error);
}
bool FromJsonText(std::string_view text, LevelData& out, std::string* error) {
  return ReadRecordText(text, out, error);
}
bool FromJsonText(std::string_view text, LevelsData& out, std::string* error) {
  return ReadRecordText(text, out, error);
}
bool FromJsonText(std::string_view text, LevelIds& out, std::string* error) {
  return ReadRecordText(text, out, error);
}

bool ValidateForPlay(const BodyData& data, std::string* error) { return Validate(data, error, CheckBody); }
bool ValidateForPlay(const UniverseData& data, std::string* error) { return Validate(data, error, CheckUniverse); }
bool ValidateForPlay(const LevelData& data, std::string* error) { return Validate(data, error, CheckLevel); }
