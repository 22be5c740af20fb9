/*
 * Turns bodies, universes, levels and lists of levels or ids into JSON and back. Writing builds an
 * ordered JSON tree through the ToJson overloads, and DumpCompact makes it text. Reading goes the
 * other way: ParseJsonText checks and parses a text, then ReadRecord fills a fresh record through
 * the Read overloads, which call each other for nested values and pass a Path down for error
 * messages. The caller's record is replaced only when the whole read succeeds. Ranges needed for
 * play are left to ValidateForPlay.
 */
#include "records/records.h"

#include <climits>
#include <cmath>
#include <exception>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/utf8.h"
#include "records/outside_json.h"
#include "records/record_path.h"

using nlohmann::ordered_json;
using records_detail::Path;
using records_detail::Problems;

namespace {

// ---------------------------------------------------------------------------------------------
// Writing

ordered_json VecJson(eng::Vec2 v) {
  // Floats go through FloatToJson here and in the other writers because the library dumps NaN and
  // infinities as null, which the float reader refuses.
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
  // Starting from an array rather than a default value makes an empty vector come out as [] and
  // not null, which ReadList would refuse.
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

void Report(std::string* error, const std::string& text) {
  if (error != nullptr) {
    *error = text;
  } else {
    eng::Log::warn("Record not read: {0}", text);
  }
}

bool Read(const ordered_json& v, const Path& p, float& out, Problems& problems) {
  // FloatFromJson returns false both for a wrong type and for a value out of range. Testing the
  // type first keeps the two messages apart: "1" as a string is not a number, while 1e39 is
  // outside the float range.
  if (!v.is_number()) return problems.Fail(p, "expected a number");
  return FloatFromJson(v, out) || problems.Fail(p, "number outside the float range");
}

bool Read(const ordered_json& v, const Path& p, int& out, Problems& problems) {
  // Unsigned has to be tested first, since is_number_integer is true for unsigned values as well.
  // Read as signed, 18446744073709551615 would turn into -1 and pass the range check below.
  if (v.is_number_unsigned()) {
    const auto u = v.get_ref<const ordered_json::number_unsigned_t&>();
    if (u > static_cast<std::uint64_t>(INT_MAX)) return problems.Fail(p, "whole number outside the int range");
    out = static_cast<int>(u);
    return true;
  }
  // The parser stores negative whole numbers this way; values that ToJson sets from an int arrive
  // here too, whatever their sign.
  if (v.is_number_integer()) {
    const auto i = v.get_ref<const ordered_json::number_integer_t&>();
    if (i < INT_MIN || i > INT_MAX) return problems.Fail(p, "whole number outside the int range");
    out = static_cast<int>(i);
    return true;
  }
  if (v.is_number_float()) {
    const double d = v.get_ref<const ordered_json::number_float_t&>();
    // A whole number spelt as a float is accepted: 3.0 and 1e2 read as 3 and 100, while 2.5 is
    // refused. Infinity equals its own trunc, hence the separate finite test.
    if (!std::isfinite(d) || d != std::trunc(d)) return problems.Fail(p, "expected a whole number");
    // Must come before the cast, which is undefined for a double outside the int range. Integers
    // too long for 64 bits also end up here, because the parser stores them as floats.
    if (d < static_cast<double>(INT_MIN) || d > static_cast<double>(INT_MAX)) {
      return problems.Fail(p, "whole number outside the int range");
    }
    out = static_cast<int>(d);
    return true;
  }
  return problems.Fail(p, "expected a whole number");
}

bool Read(const ordered_json& v, const Path& p, bool& out, Problems& problems) {
  // The numbers 0 and 1 are not taken as booleans.
  if (!v.is_boolean()) return problems.Fail(p, "expected true or false");
  out = v.get_ref<const ordered_json::boolean_t&>();
  return true;
}

bool Read(const ordered_json& v, const Path& p, std::string& out, Problems& problems) {
  if (!v.is_string()) return problems.Fail(p, "expected a string");
  const auto& s = v.get_ref<const ordered_json::string_t&>();
  // The limit counts bytes, not characters, and is tested before the text is scanned or copied.
  if (s.size() > RecordLimits::kMaxStringBytes) {
    return problems.Fail(p, eng::Format("text longer than {0} bytes", RecordLimits::kMaxStringBytes));
  }
  // The parser already refuses invalid UTF-8, but FromJson also takes trees that did not come from
  // ParseJsonText.
  if (!eng::IsValidUtf8(s)) return problems.Fail(p, "text is not valid UTF-8");
  out = s;
  return true;
}

template <typename E>
  requires std::is_enum_v<E>
bool Read(const ordered_json& v, const Path& p, E& out, Problems& problems) {
  // Any int is accepted, known enumerator or not, so a record that was read may hold an unknown
  // value until ValidateForPlay has refused it.
  int value = 0;
  if (!Read(v, p, value, problems)) return false;
  out = static_cast<E>(value);
  return true;
}

// The readers of the compound values, declared before the templates that call them.
bool Read(const ordered_json& v, const Path& p, eng::Vec2& out, Problems& problems);
bool Read(const ordered_json& v, const Path& p, eng::Color& out, Problems& problems);
bool Read(const ordered_json& v, const Path& p, BodyData& out, Problems& problems);
bool Read(const ordered_json& v, const Path& p, UniverseBoundaryData& out, Problems& problems);
bool Read(const ordered_json& v, const Path& p, UniverseData& out, Problems& problems);
bool Read(const ordered_json& v, const Path& p, LevelData& out, Problems& problems);

// Reads member `key` of the object `obj` into `out` when present; a missing member keeps `out`.
template <typename T>
bool ReadMember(const ordered_json& obj, const char* key, const Path& parent, T& out, Problems& problems) {
  // Only an absent key counts as missing. A member present as null goes to its reader and fails
  // there: {"goal": null} gives "goal: expected a whole number".
  const auto it = obj.find(key);
  if (it == obj.end()) return true;
  // Path keeps pointers to the parent and the key, so it is valid only while the callers' paths
  // are alive. Fail copies the path into text at once, and nothing holds on to p after this call.
  const Path p{&parent, key};
  return Read(*it, p, out, problems);
}

bool ExpectObject(const ordered_json& v, const Path& p, Problems& problems) {
  // The object readers need this before looking up members: find on an array or a number just
  // returns end(), so a wrong type would pass as an object with all its members missing.
  return v.is_object() || problems.Fail(p, "expected an object");
}

bool Read(const ordered_json& v, const Path& p, eng::Vec2& out, Problems& problems) {
  // A failure at y leaves x already written. That is harmless to the caller because ReadRecord
  // works on a record of its own.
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
  // Comes before the vector is allocated, so an overlong list costs no memory for records. A list
  // of exactly limit elements is accepted.
  if (v.size() > limit) return problems.Fail(p, eng::Format("more than {0} {1}", limit, what));
  // The elements start from T's defaults, so a member missing from one element never picks up a
  // value from the list being replaced.
  std::vector<T> items(v.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Path element{&p, nullptr, i};
    if (!Read(v[i], element, items[i], problems)) return false;
  }
  // Replaces the list rather than appending to it; an empty array therefore clears what out held.
  out = std::move(items);
  return true;
}

bool Read(const ordered_json& v, const Path& p, BodyData& out, Problems& problems) {
  // The chain stops at the first false, so with both type and mass wrong only type is reported.
  // The keys must match those in ToJson for BodyData: one changed on a single side is silently
  // skipped as missing, and the member falls back to its default.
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
  // Handled apart from the other members because a list needs a limit and a noun for its message,
  // which ReadMember does not pass on.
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
  // An object without "levels" is a valid, empty record, so {} reads successfully. The ids reader
  // below treats a missing "ids" the same way.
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
  // Reading into a fresh record leaves out untouched on failure. On success members missing from
  // the JSON have T's defaults, not the values out held before.
  T record{};
  Problems problems;
  bool ok = false;
  try {
    ok = Read(json, Path{}, record, problems);
  } catch (const std::exception& e) {
    // Set overwrites a problem recorded earlier, since the exception is what ended the read.
    problems.Set(std::string("unreadable record: ") + e.what());
  }
  if (!ok) {
    Report(error, problems.text().empty() ? std::string("unreadable record") : problems.text());
    return false;
  }
  out = std::move(record);
  return true;
}

template <typename T>
bool ReadRecordText(std::string_view text, T& out, std::string* error) {
  ordered_json json;
  // The two stages report for themselves and the first failure skips the second, so there is one
  // message at most. The parser's limits cover unknown members too: an object with too many of
  // them is refused even though the readers would ignore them.
  return ParseJsonText(text, json, error) && ReadRecord(json, out, error);
}

}  // namespace

ordered_json ToJson(const BodyData& data) {
  ordered_json j = ordered_json::object();
  // Enums travel as their numeric values, so renumbering an enumerator changes the meaning of
  // texts already stored.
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
  // The tree keeps members in the order they are first assigned, so the order of these lines is
  // the order in the text.
  ordered_json j = ordered_json::object();
  j["bodies"] = ListJson(data.bodies);
  j["boundary"] = ToJson(data.boundary);
  j["holdToChangeSize"] = data.holdToChangeSize;
  j["collisionsDisabled"] = data.collisionsDisabled;
  return j;
}

ordered_json ToJson(const LevelData& data) {
  // Leaves out numFavorites and createdTimestamp, matching the reader: a level that goes through
  // JSON and back has them at their defaults, and a caller that needs them must set them after
  // reading.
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
  // The library converts the vector itself, so the ids need no ToJson overload as ListJson's
  // elements do.
  j["ids"] = ordered_json(data.ids);
  return j;
}

// Writing applies none of the reader's limits: a record with an overlong string or too many bodies
// still gives a text, which FromJsonText then refuses.
std::string ToJsonText(const BodyData& data) { return DumpCompact(ToJson(data)); }
std::string ToJsonText(const UniverseBoundaryData& data) { return DumpCompact(ToJson(data)); }
std::string ToJsonText(const UniverseData& data) { return DumpCompact(ToJson(data)); }
std::string ToJsonText(const LevelData& data) { return DumpCompact(ToJson(data)); }
std::string ToJsonText(const LevelsData& data) { return DumpCompact(ToJson(data)); }
std::string ToJsonText(const LevelIds& data) { return DumpCompact(ToJson(data)); }

// These take a tree that is already parsed, so the text limits on size and nesting are not applied
// here; the list and string limits of the readers still are.
bool FromJson(const ordered_json& json, BodyData& out, std::string* error) { return ReadRecord(json, out, error); }
bool FromJson(const ordered_json& json, UniverseBoundaryData& out, std::string* error) {
  return ReadRecord(json, out, error);
}
bool FromJson(const ordered_json& json, UniverseData& out, std::string* error) { return ReadRecord(json, out, error); }
bool FromJson(const ordered_json& json, LevelData& out, std::string* error) { return ReadRecord(json, out, error); }
bool FromJson(const ordered_json& json, LevelsData& out, std::string* error) { return ReadRecord(json, out, error); }
bool FromJson(const ordered_json& json, LevelIds& out, std::string* error) { return ReadRecord(json, out, error); }

// The entry for raw text: ParseJsonText applies its limits before parsing, then the record is read
// as in FromJson. A false return leaves out as it was, whichever stage failed.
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
