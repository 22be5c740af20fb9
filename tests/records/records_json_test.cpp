/*
 * Checks that records survive the trip to JSON and back, and pins down the exact text, the
 * defaults for missing members, the rounding of numbers and what is refused. ToJsonText writes a
 * record and FromJsonText reads it back; ToJson and FromJson do the same with an in-memory tree. A
 * successful read replaces the whole record, so members missing from the text lose their old
 * values, while a failed read leaves the record as it was. Tests that look for a warning create
 * the LogCapture before the call that logs.
 */
#include "records/records.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/uuid.h"

using nlohmann::ordered_json;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Uses values a binary float holds exactly, such as 1.5 and 0.25, so the expected text of the
// first test can be written out by hand.
BodyData ExampleBody() {
  BodyData b;
  b.type = BodyType::BlackHole;
  b.position = {1.5f, -2.0f};
  b.velocity = {0.0f, 0.0f};
  b.dynamic = false;
  b.effect = 3.0f;
  b.absorbing = true;
  b.isZone = false;
  b.mass = 10.0f;
  b.color = {1.0f, 0.0f, 0.0f, 1.0f};
  b.radius = 0.25f;
  b.goal = 2;
  b.fixedOrientation = false;
  return b;
}

// The planet's values, such as -3.1 and 0.7, have no exact binary form, so reading back equal
// depends on the writer giving enough digits. The texts add characters that JSON must escape and
// some outside ASCII. numFavorites and createdTimestamp stay unset, since the writer drops them
// and they could not come back.
LevelData ExampleLevel() {
  LevelData level;
  level.id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  level.creationType = LevelCreationType::Exhibit;
  level.visibility = LevelVisibility::Public;
  level.title = "Tw\xC3\xAFn \"stars\"\n";
  level.description = "\xE2\x9C\x93 two suns, one \\ path";
  level.username = "ada";
  BodyData planet;
  planet.type = BodyType::Planet;
  planet.position = {-3.1f, 0.7f};
  planet.velocity = {0.1f, 2.25f};
  planet.dynamic = true;
  planet.effect = 1.0f;
  planet.mass = 0.3f;
  planet.color = {0.2f, 0.4f, 0.6f, 0.8f};
  planet.radius = 0.12f;
  planet.fixedOrientation = true;
  level.universe.bodies = {ExampleBody(), planet};
  level.universe.boundary.radius = 12.5f;
  level.universe.holdToChangeSize = true;
  level.universe.collisionsDisabled = true;
  level.bodyTemplate = planet;
  level.bodyTemplate.position = {};
  return level;
}

// ordered_json keeps members in insertion order, so a test can check the order of writing; plain
// nlohmann::json would sort the keys.
std::vector<std::string> Keys(const ordered_json& j) {
  std::vector<std::string> keys;
  for (const auto& item : j.items()) keys.push_back(item.key());
  return keys;
}

// Writing the record again after the read shows that the text is stable too. A failed ASSERT_TRUE
// leaves just this helper, and the calling test goes on with its next record.
template <typename T>
void ExpectReadsBack(const T& record) {
  const std::string text = ToJsonText(record);
  T read;
  std::string error;
  ASSERT_TRUE(FromJsonText(text, read, &error)) << error << "\n" << text;
  EXPECT_EQ(read, record) << text;
  EXPECT_EQ(ToJsonText(read), text);
}

TEST(RecordJson, BodyWritesItsMembersInFieldOrderWithoutWhitespace) {
  EXPECT_EQ(ToJsonText(ExampleBody()),
            R"({"type":1,"position":{"x":1.5,"y":-2},"velocity":{"x":0,"y":0},"dynamic":false,"effect":3,)"
            R"("absorbing":true,"isZone":false,"mass":10,"color":{"r":1,"g":0,"b":0,"a":1},"radius":0.25,)"
            R"("goal":2,"fixedOrientation":false})");
}

TEST(RecordJson, LevelWritesExactlyItsEightMembersEvenWithFavoritesAndTimestamp) {
  LevelData level = ExampleLevel();
  // Non-zero values, so their absence from the text cannot come from leaving out defaults.
  level.numFavorites = 12;
  level.createdTimestamp = 900;
  const ordered_json j = ToJson(level);
  EXPECT_THAT(Keys(j), ElementsAre("id", "creationType", "visibility", "title", "description", "username",
                                   "universe", "bodyTemplate"));
  EXPECT_THAT(Keys(j["universe"]), ElementsAre("bodies", "boundary", "holdToChangeSize", "collisionsDisabled"));
  EXPECT_EQ(j["creationType"], 2);
  EXPECT_EQ(j["visibility"], 2);
  EXPECT_EQ(ToJsonText(level).find("numFavorites"), std::string::npos);
  EXPECT_EQ(ToJsonText(level).find("createdTimestamp"), std::string::npos);
}

TEST(RecordJson, ListsWriteTheirOneMember) {
  EXPECT_EQ(ToJsonText(LevelIds{{"a", "b"}}), R"({"ids":["a","b"]})");
  EXPECT_EQ(ToJsonText(LevelIds{}), R"({"ids":[]})");
  EXPECT_EQ(ToJsonText(LevelsData{}), R"({"levels":[]})");
  EXPECT_EQ(ToJsonText(UniverseData{}),
            R"({"bodies":[],"boundary":{"radius":0},"holdToChangeSize":false,"collisionsDisabled":false})");
}

TEST(RecordJson, EveryRecordReadsBackEqual) {
  ExpectReadsBack(ExampleBody());
  ExpectReadsBack(UniverseBoundaryData{20.0f});
  ExpectReadsBack(ExampleLevel().universe);
  ExpectReadsBack(ExampleLevel());
  LevelData second = ExampleLevel();
  second.id = eng::NewUuid();
  second.universe.bodies.clear();
  ExpectReadsBack(LevelsData{{ExampleLevel(), second, LevelData{}}});
  ExpectReadsBack(LevelIds{{second.id, "", "\xE2\x9C\x93"}});
}

TEST(RecordJson, ReadingNeverTakesFavoritesOrTimestamp) {
  LevelData level;
  // The possible outcomes differ: 3 would mean the old value was kept, 5 that the text was
  // believed, and 0 that the read reset the field.
  level.numFavorites = 3;
  level.createdTimestamp = 4;
  std::string error;
  ASSERT_TRUE(FromJsonText(R"({"id":"x","numFavorites":5,"createdTimestamp":7})", level, &error)) << error;
  EXPECT_EQ(level.id, "x");
  EXPECT_EQ(level.numFavorites, 0);
  EXPECT_EQ(level.createdTimestamp, 0);
}

TEST(RecordJson, UnknownMembersAreIgnoredAtEveryLevel) {
  // Unknown members come first, in between and inside nested objects, and visibility comes last:
  // reading it as Default shows that nothing before it cut the read short.
  const std::string text =
      R"({"future":{"deep":[1,[2,{"x":null}]]},"id":"abc","title":"T","universe":{"gravity":"strong",)"
      R"("bodies":[{"type":1,"mass":10,"halo":true,"position":{"x":1,"y":2,"z":3}}],"boundary":{"radius":9,"shape":"round"}},)"
      R"("bodyTemplate":{"radius":0.12,"color":{"r":1,"g":0.5,"b":0,"a":1,"name":"orange"}},"visibility":3})";
  LevelData level;
  std::string error;
  ASSERT_TRUE(FromJsonText(text, level, &error)) << error;
  EXPECT_EQ(level.id, "abc");
  EXPECT_EQ(level.title, "T");
  EXPECT_EQ(level.visibility, LevelVisibility::Default);
  ASSERT_EQ(level.universe.bodies.size(), 1u);
  EXPECT_EQ(level.universe.bodies[0].type, BodyType::BlackHole);
  EXPECT_EQ(level.universe.bodies[0].mass, 10.0f);
  EXPECT_EQ(level.universe.bodies[0].position, eng::Vec2(1.0f, 2.0f));
  EXPECT_EQ(level.universe.boundary.radius, 9.0f);
  EXPECT_EQ(level.bodyTemplate.radius, 0.12f);
  EXPECT_EQ(level.bodyTemplate.color, eng::Color(1.0f, 0.5f, 0.0f, 1.0f));
}

TEST(RecordJson, MissingMembersReadAsZero) {
  LevelData level = ExampleLevel();
  std::string error;
  ASSERT_TRUE(FromJsonText("{}", level, &error)) << error;
  EXPECT_EQ(level, LevelData{});

  UniverseData universe = ExampleLevel().universe;
  ASSERT_TRUE(FromJsonText(R"({"bodies":[{},{"goal":1}]})", universe, &error)) << error;
  EXPECT_EQ(universe.boundary.radius, 0.0f);  // the live boundary turns 0 into its default radius
  ASSERT_EQ(universe.bodies.size(), 2u);
  EXPECT_EQ(universe.bodies[0], BodyData{});
  EXPECT_EQ(universe.bodies[1].goal, 1);
  EXPECT_EQ(universe.bodies[1].mass, 0.0f);

  BodyData body = ExampleBody();
  // The reset reaches into nested objects too: x becomes 0 although the body held 1.5 and the text
  // does name position.
  ASSERT_TRUE(FromJsonText(R"({"position":{"y":4}})", body, &error)) << error;
  EXPECT_EQ(body.position, eng::Vec2(0.0f, 4.0f));
  EXPECT_EQ(body.color, eng::Color());

  LevelsData levels{{ExampleLevel()}};
  ASSERT_TRUE(FromJsonText("{}", levels, &error)) << error;
  EXPECT_TRUE(levels.levels.empty());
  LevelIds ids{{"a"}};
  ASSERT_TRUE(FromJsonText("{}", ids, &error)) << error;
  EXPECT_TRUE(ids.ids.empty());
}

TEST(RecordJson, NumbersAreTakenInAnyFormThatFits) {
  BodyData body;
  std::string error;
  // goal accepts 2.0 because the value is whole. 3.4028235677e38 is a little above the largest
  // float, about 3.40282347e38, but still close enough to round down to it. The integer for
  // velocity.x is 2^64 - 1, the largest unsigned 64-bit value, and becomes the nearest float,
  // 2^64.
  ASSERT_TRUE(FromJsonText(R"({"mass":10,"goal":2.0,"radius":-0.0,"effect":1e-50,"type":7,)"
                           R"("position":{"x":3.4028235677e38,"y":-3.4028235e38},"velocity":{"x":18446744073709551615}})",
                           body, &error))
      << error;
  EXPECT_EQ(body.mass, 10.0f);
  EXPECT_EQ(body.goal, 2);
  // The signbit test is needed because -0.0 == 0.0 is true.
  EXPECT_TRUE(body.radius == 0.0f && std::signbit(body.radius));
  EXPECT_EQ(body.effect, 0.0f);  // too small for a float: rounds to 0, as any float parser would
  EXPECT_EQ(static_cast<int>(body.type), 7);  // kept for ValidateForPlay to reject
  EXPECT_EQ(body.position.x, std::numeric_limits<float>::max());
  EXPECT_EQ(body.position.y, -std::numeric_limits<float>::max());
  EXPECT_EQ(body.velocity.x, 18446744073709551615.0f);
}

TEST(RecordJson, InMemoryJsonIsCheckedLikeText) {
  struct Case {
    const char* what;
    ordered_json json;
    std::string error;
  };
  // A tree built in memory has not been through the parser, which turns away raw bad bytes and
  // cannot yield NaN, so FromJson has to check for both itself. In the first three rows, 0xC3
  // lacks its continuation byte, 0xC0 0xAF spells a slash in two bytes instead of one, and 0xED
  // 0xA0 0x80 encodes the surrogate U+D800.
  const Case cases[] = {
      {"invalid UTF-8", ordered_json{{"title", "bad \xC3\x28 byte"}}, "title: text is not valid UTF-8"},
      {"overlong UTF-8", ordered_json{{"id", "\xC0\xAF"}}, "id: text is not valid UTF-8"},
      {"encoded surrogate", ordered_json{{"username", "\xED\xA0\x80"}}, "username: text is not valid UTF-8"},
      {"NaN", ordered_json{{"bodyTemplate", {{"mass", std::numeric_limits<double>::quiet_NaN()}}}},
       "bodyTemplate.mass: number outside the float range"},
      {"infinity", ordered_json{{"universe", {{"boundary", {{"radius", -std::numeric_limits<double>::infinity()}}}}}},
       "universe.boundary.radius: number outside the float range"},
      {"binary value", ordered_json{{"id", ordered_json::binary({1, 2})}}, "id: expected a string"},
  };
  for (const Case& c : cases) {
    LevelData level = ExampleLevel();
    std::string error;
    EXPECT_FALSE(FromJson(c.json, level, &error)) << c.what;
    EXPECT_THAT(error, HasSubstr(c.error)) << c.what;
    EXPECT_EQ(level, ExampleLevel()) << c.what;
  }
}

TEST(RecordJson, ReadingWithoutErrorTextLogsTheProblem) {
  eng::LogCapture capture;
  BodyData body = ExampleBody();
  // With no string to fill, the message goes to the log as a warning.
  EXPECT_FALSE(FromJsonText(R"({"radius":"big"})", body, nullptr));
  EXPECT_TRUE(capture.Contains("radius: expected a number", eng::LogLevel::Warning));
  EXPECT_EQ(body, ExampleBody());
}

TEST(RecordJson, TextsThatAreNotUtf8StillWriteReadableJson) {
  LevelData level = ExampleLevel();
  level.title = "caf\xE9";  // Latin-1, not UTF-8
  std::string text;
  // By default nlohmann's dump throws on invalid UTF-8, which would make such a level impossible
  // to write. Here the stray byte 0xE9 becomes U+FFFD, the bytes EF BF BD, and the universe comes
  // back unchanged.
  ASSERT_NO_THROW(text = ToJsonText(level));
  LevelData read;
  std::string error;
  ASSERT_TRUE(FromJsonText(text, read, &error)) << error;
  EXPECT_EQ(read.title, "caf\xEF\xBF\xBD");
  EXPECT_EQ(read.universe, level.universe);
}

TEST(RecordJson, NonFiniteFloatsWriteReadableValuesAndWarn) {
  eng::LogCapture capture;
  UniverseData universe;
  BodyData body = ExampleBody();
  // By default nlohmann writes non-finite numbers as null, which the reader refuses as a number.
  // The record writer substitutes instead: NaN becomes 0, and an infinity becomes the largest
  // float of its sign.
  body.mass = std::numeric_limits<float>::quiet_NaN();
  body.radius = std::numeric_limits<float>::infinity();
  body.position.x = -std::numeric_limits<float>::infinity();
  universe.bodies = {body, ExampleBody()};
  UniverseData read;
  std::string error;
  ASSERT_TRUE(FromJsonText(ToJsonText(universe), read, &error)) << error;
  ASSERT_EQ(read.bodies.size(), 2u);
  EXPECT_EQ(read.bodies[0].mass, 0.0f);
  EXPECT_EQ(read.bodies[0].radius, std::numeric_limits<float>::max());
  EXPECT_EQ(read.bodies[0].position.x, -std::numeric_limits<float>::max());
  EXPECT_EQ(read.bodies[1], ExampleBody());
  EXPECT_TRUE(capture.Contains("Non-finite number", eng::LogLevel::Warning));
}

}  // namespace
