// Outside input: what the reader refuses, and what ValidateForPlay refuses after it.
#include "records/records.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using testing::HasSubstr;
using testing::StartsWith;

namespace {

// Meets what ValidateForPlay insists on: mass and radius above 0 and finite numbers. The result is
// a fresh value, so a test can spoil its copy freely.
BodyData Planet(float x) {
  BodyData b;
  b.type = BodyType::Planet;
  b.position = {x, 1.0f};
  b.dynamic = true;
  b.effect = 1.0f;
  b.mass = 1.0f;
  b.color = {0.2f, 0.4f, 0.6f, 1.0f};
  b.radius = 0.12f;
  return b;
}

// Gives both halves of the file their starting point: ReadIntoFilled uses it as content that must
// survive a failed read, and the ValidateForPlay tests spoil values in it. The order of the bodies
// matters, because the expected error paths count on it: universe.bodies[0] is the black hole, [1]
// and [2] are the planets at x = 2 and x = -2.
LevelData PlayableLevel() {
  LevelData level;
  level.id = "keep-me";
  level.creationType = LevelCreationType::Level;
  level.visibility = LevelVisibility::Private;
  level.title = "Orbit";
  BodyData hole = Planet(0.0f);
  hole.type = BodyType::BlackHole;
  hole.dynamic = false;
  hole.mass = 10.0f;
  hole.radius = 0.3f;
  hole.goal = 2;
  level.universe.bodies = {hole, Planet(2.0f), Planet(-2.0f)};
  level.bodyTemplate = Planet(0.0f);
  return level;
}

// Puts the separator before each piece except the first, so the result fits inside JSON brackets:
// Repeat("{}", 3) gives {},{},{} with no trailing comma.
std::string Repeat(const std::string& piece, int times, const std::string& separator = ",") {
  std::string text;
  for (int i = 0; i < times; ++i) text += (i == 0 ? "" : separator) + piece;
  return text;
}

// Reads `text` as a T into a record that already holds something and checks that it is untouched.
template <typename T>
bool ReadIntoFilled(const std::string& text, std::string* error) {
  // Branches for other types are discarded at compile time, which is why filled.levels may be
  // named for a T without such a member. A type without a branch would stay at its defaults, and a
  // reader that resets the record on failure would then go unnoticed.
  T filled{};
  if constexpr (std::is_same_v<T, LevelData>) filled = PlayableLevel();
  if constexpr (std::is_same_v<T, LevelsData>) filled.levels = {PlayableLevel()};
  if constexpr (std::is_same_v<T, UniverseData>) filled = PlayableLevel().universe;
  if constexpr (std::is_same_v<T, BodyData>) filled = Planet(3.0f);
  if constexpr (std::is_same_v<T, LevelIds>) filled.ids = {"keep-me"};
  T out = filled;
  const bool ok = FromJsonText(text, out, error);
  // ASSERT_EQ would not compile in a function that returns a value, and the caller still needs the
  // result. The text is cut to 120 characters because one input is over 5 MiB long.
  EXPECT_EQ(out, filled) << "output changed by: " << text.substr(0, 120);
  return ok;
}

// A row with three values reads its text as a LevelData; a fourth value picks another record type.
// A plain function pointer lets them share one array.
struct BadInput {
  const char* what;
  std::string text;
  std::string error;  // a part of the expected error text
  bool (*read)(const std::string&, std::string*) = ReadIntoFilled<LevelData>;
};

TEST(RecordInput, BadInputIsRefusedWithAClearErrorAndLeavesTheOutputAlone) {
  const std::string bodies2001 = R"({"universe":{"bodies":[)" + Repeat("{}", 2001) + "]}}";
  const std::string levels1001 = R"({"levels":[)" + Repeat("{}", 1001) + "]}";
  // The 100 arrays sit in a member the reader does not know, so the depth guard has to cover
  // content that would otherwise be ignored.
  const std::string deep = R"({"future":)" + std::string(100, '[') + std::string(100, ']') + "}";
  // The same key 300 times. A parsed object would keep a single k, so the members have to be
  // counted as they appear in the text.
  const std::string wide = "{" + Repeat(R"("k":0)", 300) + "}";
  std::string manyKeys = "{";
  for (int i = 0; i < 100000; ++i) manyKeys += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  manyKeys += "}";
  // These numbers are also the wrong type for ids, yet the expected error is about the element
  // count: the size guard must speak before the elements are read as strings.
  const std::string longArray = R"({"ids":[)" + Repeat("0", 20000) + "]}";
  const std::string huge = R"({"title":")" + std::string(5 * 1024 * 1024, 'a') + R"("})";

  // Numbers fail at two stages. 1e999 overflows a double, so the parser refuses it and no member
  // path is given; 1e39 fits a double but not a float, whose largest value is about 3.4e38, so the
  // reader refuses it and names the member. The 40-digit integer goes the second way: too long for
  // 64 bits, it is held as a double near 1e40.
  const BadInput cases[] = {
      {"empty text", "", "invalid JSON"},
      {"unfinished object", R"({"id":"a")", "invalid JSON"},
      {"bad literal", R"({"dynamic":tru})", "invalid JSON"},
      {"trailing text", R"({} {})", "invalid JSON"},
      {"comment", R"({/* hi */})", "invalid JSON"},
      {"raw invalid UTF-8", "{\"title\":\"caf\xE9\"}", "invalid JSON"},
      {"lone surrogate escape", R"({"title":"\ud800"})", "invalid JSON"},
      {"not an object", "[1,2]", "expected an object"},
      {"null record", "null", "expected an object"},
      {"string for a text", R"({"title":5})", "title: expected a string"},
      {"string for a number",
       R"({"universe":{"bodies":[{},{},{},{"radius":"big"}]}})", "universe.bodies[3].radius: expected a number"},
      {"null for a number", R"({"bodyTemplate":{"position":{"x":null}}})",
       "bodyTemplate.position.x: expected a number"},
      {"bool for a number", R"({"bodyTemplate":{"mass":true}})", "bodyTemplate.mass: expected a number"},
      {"number for a bool", R"({"bodyTemplate":{"dynamic":1}})", "bodyTemplate.dynamic: expected true or false"},
      {"fraction for an int", R"({"bodyTemplate":{"goal":1.5}})", "bodyTemplate.goal: expected a whole number"},
      {"string for an enum", R"({"creationType":"Level"})", "creationType: expected a whole number"},
      {"int beyond int", R"({"visibility":3000000000})", "visibility: whole number outside the int range"},
      {"array for a colour", R"({"bodyTemplate":{"color":[1,0,0,1]}})", "bodyTemplate.color: expected an object"},
      {"object for a list", R"({"universe":{"bodies":{}}})", "universe.bodies: expected an array"},
      {"number for a record", R"({"universe":{"boundary":20}})", "universe.boundary: expected an object"},
      {"1e999", R"({"bodyTemplate":{"mass":1e999}})", "invalid JSON: number overflow parsing '1e999'"},
      {"-1e999", R"({"universe":{"boundary":{"radius":-1e999}}})", "invalid JSON: number overflow parsing '-1e999'"},
      {"1e39", R"({"bodyTemplate":{"radius":1e39}})", "bodyTemplate.radius: number outside the float range"},
      {"just past the float range", R"({"bodyTemplate":{"effect":3.4028236e38}})", "bodyTemplate.effect: number outside"},
      {"huge integer for a float", R"({"bodyTemplate":{"effect":)" + std::string(40, '9') + "}}",
       "bodyTemplate.effect: number outside"},
      {"too long a text", R"({"description":")" + std::string(4097, 'x') + R"("})",
       "description: text longer than 4096 bytes"},
      {"too many bodies", bodies2001, "universe.bodies: more than 2000 bodies"},
      {"deep nesting in an unknown member", deep, "nested deeper than 64 levels"},
      {"object with too many members", wide, "an object has more than 256 members"},
      {"object with 100000 keys", manyKeys, "an object has more than 256 members"},
      {"text over 4 MiB", huge, "longer than the limit"},
      {"too many levels", levels1001, "levels: more than 1000 levels", ReadIntoFilled<LevelsData>},
      {"level not an object", R"({"levels":[{},5]})", "levels[1]: expected an object", ReadIntoFilled<LevelsData>},
      {"deep error in a list", R"({"levels":[{},{"universe":{"bodies":[{"color":{"g":"0"}}]}}]})",
       "levels[1].universe.bodies[0].color.g: expected a number", ReadIntoFilled<LevelsData>},
      {"number in the id list", R"({"ids":["a",1]})", "ids[1]: expected a string", ReadIntoFilled<LevelIds>},
      {"too long an array", longArray, "an array has more than 10000 elements", ReadIntoFilled<LevelIds>},
      {"string for a goal", R"({"goal":"2"})", "goal: expected a whole number", ReadIntoFilled<BodyData>},
      {"body not an object", R"("planet")", "expected an object", ReadIntoFilled<BodyData>},
      {"bool for a universe flag", R"({"holdToChangeSize":"yes"})", "holdToChangeSize: expected true or false",
       ReadIntoFilled<UniverseData>},
  };
  for (const BadInput& c : cases) {
    std::string error;
    EXPECT_FALSE(c.read(c.text, &error)) << c.what;
    EXPECT_THAT(error, HasSubstr(c.error)) << c.what;
  }
}

// Feeds the same wrong radius to two record types. StartsWith is needed here: the longer path
// bodies[0].radius also contains "radius: ", so a substring match would accept a path with the
// wrong root.
TEST(RecordInput, ErrorsNameTheMemberPathFromTheRecordItReads) {
  std::string error;
  UniverseData universe;
  EXPECT_FALSE(FromJsonText(R"({"bodies":[{"radius":"big"}]})", universe, &error));
  EXPECT_THAT(error, StartsWith("bodies[0].radius: "));
  BodyData body;
  EXPECT_FALSE(FromJsonText(R"({"radius":"big"})", body, &error));
  EXPECT_THAT(error, StartsWith("radius: "));
}

TEST(RecordInput, LimitsThemselvesAreAccepted) {
  std::string error;
  LevelData level;
  // Touches three limits at once: a 4096-byte description, 2000 bodies, and 64 levels of nesting,
  // which are the outer object plus 63 arrays.
  const std::string text = R"({"description":")" + std::string(4096, 'x') + R"(","universe":{"bodies":[)" +
                           Repeat("{}", 2000) + R"(]},"future":)" + std::string(63, '[') + std::string(63, ']') +
                           "}";
  ASSERT_TRUE(FromJsonText(text, level, &error)) << error;
  EXPECT_EQ(level.description.size(), 4096u);
  EXPECT_EQ(level.universe.bodies.size(), 2000u);
}

TEST(RecordInput, NestedRecordsParseUnderTheSameLimits) {
  // Resource files carry records as members ("level", "bodies"): parsed with the same guards.
  nlohmann::ordered_json json;
  std::string error;
  // ParseJsonText applies the guards to the whole text and yields a tree; FromJson then reads one
  // member of that tree as a record.
  ASSERT_TRUE(ParseJsonText(R"({"level":{"id":"home","universe":{"bodies":[{"mass":2,"radius":0.5}]}}})", json, &error))
      << error;
  LevelData home;
  ASSERT_TRUE(FromJson(json["level"], home, &error)) << error;
  EXPECT_EQ(home.id, "home");
  ASSERT_EQ(home.universe.bodies.size(), 1u);
  EXPECT_EQ(home.universe.bodies[0].mass, 2.0f);

  // The tree still holds the good parse here. Both failing calls below write to the same variable,
  // so the final comparison shows that neither a guard nor a syntax error disturbs it.
  const nlohmann::ordered_json before = json;
  EXPECT_FALSE(ParseJsonText(std::string(65, '[') + std::string(65, ']'), json, &error));
  EXPECT_THAT(error, HasSubstr("nested deeper than 64 levels"));
  EXPECT_FALSE(ParseJsonText(R"({"level":)", json, &error));
  EXPECT_THAT(error, StartsWith("invalid JSON: "));
  EXPECT_EQ(json, before);
}

TEST(ValidateForPlay, AcceptsAPlayableLevel) {
  std::string error;
  // The unspoilt level has to pass, or the refusals in the next test would prove nothing about the
  // value they spoil.
  EXPECT_TRUE(ValidateForPlay(PlayableLevel(), &error)) << error;
  LevelData level = PlayableLevel();
  level.universe.bodies.clear();
  level.universe.boundary.radius = 0.0f;  // stands for the default radius
  level.bodyTemplate.goal = 0;
  level.bodyTemplate.effect = -1.0f;  // a repelling body is fine
  EXPECT_TRUE(ValidateForPlay(level, &error)) << error;
}

TEST(ValidateForPlay, RefusesWhatCannotBeSimulated) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // spoil is a std::function because some of the lambdas capture nan or inf, and a capturing
  // lambda does not convert to a function pointer.
  struct Case {
    const char* what;
    std::function<void(LevelData&)> spoil;
    std::string error;
  };
  // NaN and infinity are assigned in memory, as JSON has no notation for them. Infinity would pass
  // a test for greater than 0, so finiteness needs its own check, and a NaN radius must be
  // reported as not finite rather than as too small. The casts are needed to give the enums
  // numbers outside their accepted range.
  const Case cases[] = {
      {"zero mass", [](LevelData& l) { l.universe.bodies[1].mass = 0.0f; }, "universe.bodies[1].mass: must be greater than 0"},
      {"negative mass", [](LevelData& l) { l.universe.bodies[2].mass = -1.0f; }, "universe.bodies[2].mass: must be greater"},
      {"zero radius", [](LevelData& l) { l.universe.bodies[0].radius = 0.0f; }, "universe.bodies[0].radius: must be greater"},
      {"negative radius", [](LevelData& l) { l.universe.bodies[0].radius = -0.5f; }, "universe.bodies[0].radius"},
      {"template zero mass", [](LevelData& l) { l.bodyTemplate.mass = 0.0f; }, "bodyTemplate.mass: must be greater than 0"},
      {"template negative radius", [](LevelData& l) { l.bodyTemplate.radius = -1.0f; }, "bodyTemplate.radius"},
      {"NaN position", [=](LevelData& l) { l.universe.bodies[0].position.x = nan; },
       "universe.bodies[0].position.x: must be a finite number"},
      {"infinite velocity", [=](LevelData& l) { l.universe.bodies[1].velocity.y = -inf; }, "universe.bodies[1].velocity.y"},
      {"NaN effect", [=](LevelData& l) { l.bodyTemplate.effect = nan; }, "bodyTemplate.effect: must be a finite number"},
      {"infinite mass", [=](LevelData& l) { l.bodyTemplate.mass = inf; }, "bodyTemplate.mass: must be a finite number"},
      {"NaN radius", [=](LevelData& l) { l.universe.bodies[0].radius = nan; }, "universe.bodies[0].radius: must be a finite"},
      {"infinite colour", [=](LevelData& l) { l.universe.bodies[2].color.a = inf; }, "universe.bodies[2].color.a"},
      {"negative goal", [](LevelData& l) { l.universe.bodies[0].goal = -1; }, "universe.bodies[0].goal: must not be negative"},
      {"body type past the end", [](LevelData& l) { l.universe.bodies[0].type = static_cast<BodyType>(4); },
       "universe.bodies[0].type: unknown value 4"},
      {"negative body type", [](LevelData& l) { l.bodyTemplate.type = static_cast<BodyType>(-1); },
       "bodyTemplate.type: unknown value -1"},
      {"creation type past the end", [](LevelData& l) { l.creationType = static_cast<LevelCreationType>(3); },
       "creationType: unknown value 3"},
      {"visibility past the end", [](LevelData& l) { l.visibility = static_cast<LevelVisibility>(4); },
       "visibility: unknown value 4"},
      {"negative boundary", [](LevelData& l) { l.universe.boundary.radius = -1.0f; },
       "universe.boundary.radius: must not be negative"},
      {"NaN boundary", [=](LevelData& l) { l.universe.boundary.radius = nan; }, "universe.boundary.radius: must be a finite"},
  };
  for (const Case& c : cases) {
    // Starts again from a good level, so that a row carries one fault and the message can be
    // traced to it.
    LevelData level = PlayableLevel();
    c.spoil(level);
    std::string error;
    EXPECT_FALSE(ValidateForPlay(level, &error)) << c.what;
    EXPECT_THAT(error, HasSubstr(c.error)) << c.what;
  }
}

// The overloads for a body and a universe leave out the prefix a whole level would add: there the
// second fault would read universe.bodies[2].radius.
TEST(ValidateForPlay, PathsStartAtTheRecordChecked) {
  std::string error;
  BodyData body = Planet(0.0f);
  body.mass = 0.0f;
  EXPECT_FALSE(ValidateForPlay(body, &error));
  EXPECT_THAT(error, StartsWith("mass: "));
  UniverseData universe = PlayableLevel().universe;
  universe.bodies[2].radius = 0.0f;
  EXPECT_FALSE(ValidateForPlay(universe, &error));
  EXPECT_THAT(error, StartsWith("bodies[2].radius: "));
}

TEST(ValidateForPlay, ReadRecordsWithMissingMassOrRadiusAreRefused) {
  // The reader follows the permissive rules; the playability check is what stops such a record.
  std::string error;
  LevelData level;
  // The body has a radius but no mass, which reads as 0 without an error. The template has both,
  // so the missing mass is what ValidateForPlay has to report.
  ASSERT_TRUE(FromJsonText(R"({"universe":{"bodies":[{"radius":0.3}]},"bodyTemplate":{"mass":1,"radius":0.1}})",
                           level, &error))
      << error;
  EXPECT_FALSE(ValidateForPlay(level, &error));
  EXPECT_THAT(error, HasSubstr("universe.bodies[0].mass: must be greater than 0"));
}

}  // namespace
