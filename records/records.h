#pragma once
// The plain value records in which bodies, universes and levels are stored and exchanged, and their
// JSON form. The live classes (Body, Universe, Level, ...) nest these under their own names
// (`using Data = BodyData;`).
//
// Every channel (device store, resource files, level service) uses the same compact JSON text:
// one member per field, in field order, no whitespace. Reading is permissive about content (unknown
// members are ignored, missing ones keep the zero value) and strict about form (wrong member types,
// oversized texts, lists or nesting are errors). Readers never throw and never touch `out` on failure.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/enum_names.h"
#include "engine/math.h"
#include "records/outside_json.h"

enum class BodyType : int { Planet = 0, BlackHole = 1, Zone = 2, InertPlanet = 3 };
enum class LevelCreationType : int { Ambiguous = 0, Level = 1, Exhibit = 2 };
enum class LevelVisibility : int { Local = 0, Private = 1, Public = 2, Default = 3 };

// Value names for logs and analytics (eng::ToString gives "Unknown" for a value outside the enum).
template <>
struct eng::EnumNames<BodyType> {
  static constexpr std::array<const char*, 4> names{"Planet", "BlackHole", "Zone", "InertPlanet"};
};
template <>
struct eng::EnumNames<LevelCreationType> {
  static constexpr std::array<const char*, 3> names{"Ambiguous", "Level", "Exhibit"};
};
template <>
struct eng::EnumNames<LevelVisibility> {
  static constexpr std::array<const char*, 4> names{"Local", "Private", "Public", "Default"};
};

struct BodyData {
  BodyType type = BodyType::Planet;
  eng::Vec2 position;
  eng::Vec2 velocity;
  bool dynamic = false;
  float effect = 0.0f;
  bool absorbing = false;
  bool isZone = false;
  float mass = 0.0f;
  eng::Color color;
  float radius = 0.0f;
  int goal = 0;
  bool fixedOrientation = false;

  bool operator==(const BodyData&) const = default;
};

struct UniverseBoundaryData {
  // 0 stands for the boundary's default radius, applied by the live boundary.
  float radius = 0.0f;

  bool operator==(const UniverseBoundaryData&) const = default;
};

struct UniverseData {
  std::vector<BodyData> bodies;
  UniverseBoundaryData boundary;
  bool holdToChangeSize = false;
  bool collisionsDisabled = false;

  bool operator==(const UniverseData&) const = default;
};

struct LevelData {
  std::string id;
  LevelCreationType creationType = LevelCreationType::Ambiguous;
  LevelVisibility visibility = LevelVisibility::Local;
  std::string title;
  std::string description;
  std::string username;
  UniverseData universe;
  BodyData bodyTemplate;
  // Filled only by the level service client from the attributes beside the level's JSON text;
  // never written to or read from JSON.
  int numFavorites = 0;
  int createdTimestamp = 0;

  bool operator==(const LevelData&) const = default;
};

struct LevelsData {
  std::vector<LevelData> levels;

  bool operator==(const LevelsData&) const = default;
};

struct LevelIds {
  std::vector<std::string> ids;

  bool operator==(const LevelIds&) const = default;
};

// What the readers accept from outside input: the guarded reader's limits on the text, and these on
// the records' lists and texts.
struct RecordLimits : JsonTextLimits {
  static constexpr std::size_t kMaxBodies = 2000;
  static constexpr std::size_t kMaxLevels = 1000;
  static constexpr std::size_t kMaxIds = 10000;
  static constexpr std::size_t kMaxStringBytes = 4096;
};

// Writing. Floats are written in the shortest form that reads back as the same 32-bit value;
// integral floats up to 2^24 are written as JSON integers ("10", "-2"). A non-finite float, which
// JSON cannot hold, is written as 0 (NaN) or as the largest float of its sign, with a warning in the
// log, so that one bad value never makes a whole stored list unreadable. Texts that are not valid
// UTF-8 get U+FFFD in place of the bad bytes in the JSON text. Include <nlohmann/json.hpp> to use
// the returned values.
nlohmann::ordered_json ToJson(const BodyData& data);
nlohmann::ordered_json ToJson(const UniverseBoundaryData& data);
nlohmann::ordered_json ToJson(const UniverseData& data);
nlohmann::ordered_json ToJson(const LevelData& data);
nlohmann::ordered_json ToJson(const LevelsData& data);
nlohmann::ordered_json ToJson(const LevelIds& data);

std::string ToJsonText(const BodyData& data);
std::string ToJsonText(const UniverseBoundaryData& data);
std::string ToJsonText(const UniverseData& data);
std::string ToJsonText(const LevelData& data);
std::string ToJsonText(const LevelsData& data);
std::string ToJsonText(const LevelIds& data);

// The float form of every record, for other JSON that carries 32-bit floats. FloatFromJson takes
// any JSON number that rounds to a finite float and returns false (leaving `out`) for anything else.
nlohmann::ordered_json FloatToJson(float value);
bool FloatFromJson(const nlohmann::ordered_json& json, float& out);

// Reading. On failure `out` is unchanged and `*error` says what is wrong and where, as a member path
// such as "universe.bodies[3].radius: expected a number". With a null `error` the failure is logged
// instead. A numeric field takes any JSON number that fits (an int field only a whole one); a float
// field rejects a number outside the float range. Enum fields take any int: ValidateForPlay checks
// their range. numFavorites and createdTimestamp are always 0 after reading.
bool FromJson(const nlohmann::ordered_json& json, BodyData& out, std::string* error);
bool FromJson(const nlohmann::ordered_json& json, UniverseBoundaryData& out, std::string* error);
bool FromJson(const nlohmann::ordered_json& json, UniverseData& out, std::string* error);
bool FromJson(const nlohmann::ordered_json& json, LevelData& out, std::string* error);
bool FromJson(const nlohmann::ordered_json& json, LevelsData& out, std::string* error);
bool FromJson(const nlohmann::ordered_json& json, LevelIds& out, std::string* error);

bool FromJsonText(std::string_view text, BodyData& out, std::string* error);
bool FromJsonText(std::string_view text, UniverseBoundaryData& out, std::string* error);
bool FromJsonText(std::string_view text, UniverseData& out, std::string* error);
bool FromJsonText(std::string_view text, LevelData& out, std::string* error);
bool FromJsonText(std::string_view text, LevelsData& out, std::string* error);
bool FromJsonText(std::string_view text, LevelIds& out, std::string* error);

// Whether a record can be simulated: every float finite, every body's mass and radius greater than
// 0, goals not negative, the boundary radius not negative, enum values inside their enums. The reader
// lets such records through (a missing mass reads as 0); loaders of outside input call this after it.
bool ValidateForPlay(const BodyData& data, std::string* error);
bool ValidateForPlay(const UniverseData& data, std::string* error);
bool ValidateForPlay(const LevelData& data, std::string* error);
