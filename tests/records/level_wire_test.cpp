// The level service's wire module on its own: what one side writes the other reads back unchanged,
// unknown members never survive a read, and a list answer stays within the budget the reader holds
// it to, whatever the creations are like.
#include "engine/uuid.h"
#include "records/level_wire.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::ordered_json;
using testing::HasSubstr;

namespace {

// Builds a record in which a loss on the way would show: text that needs escaping and floats with
// more digits than a short print would keep. Each call draws a new id, so two creations with the
// same title still differ.
LevelData Creation(const std::string& title, int bodies = 1) {
  LevelData l;
  l.id = eng::NewUuid();
  l.creationType = LevelCreationType::Level;
  l.visibility = LevelVisibility::Public;
  l.title = title;
  // Holds a two-byte UTF-8 letter, quotes, a backslash, a control character and a newline, so both
  // plain and escaped characters have to survive.
  l.description = "Tw\xC3\xAFn \"stars\" \\ \x01 one path\n";
  l.username = "ada";
  for (int i = 0; i < bodies; ++i) {
    BodyData b;
    // The first body is a fixed black hole with a goal, the rest are moving planets without one.
    // With the default of one body there is just the black hole.
    b.type = i == 0 ? BodyType::BlackHole : BodyType::Planet;
    // Shifts each body by 0.001, so bodies that were swapped or repeated would not compare equal.
    b.position = {-1.2345678f + 0.001f * static_cast<float>(i), 2.3456789f};
    b.velocity = {0.1f, -0.0001234f};
    b.dynamic = i != 0;
    b.mass = 1.7654321f;
    b.radius = 0.1234567f;
    b.color = {0.12345678f, 0.2345678f, 0.3456789f, 0.87654321f};
    b.goal = i == 0 ? 2 : 0;
    l.universe.bodies.push_back(b);
  }
  l.universe.boundary.radius = 12.5f;
  l.bodyTemplate.mass = 1.0f;
  l.bodyTemplate.radius = 0.2f;
  return l;
}

// The item the service writes for a creation that went through ReadUpload.
wire::ResponseItemData StoredItem(const LevelData& level, long long created, long long favourites) {
  // Goes through a real upload so that the item holds the text ReadUpload produced. The check
  // below is an EXPECT because ASSERT cannot be used in a function that returns a value.
  wire::ReadUploadResult read = wire::ReadUpload(wire::WriteUpload({level, "local:me", 7}));
  EXPECT_EQ(read.fault, wire::UploadFault::None) << read.message;
  return wire::ListItem(level.id, 2, created, read.creationText, "local:me", 1, favourites);
}

// Checks both directions at once: the record, user and time come back equal, and the text to be
// stored is exactly what ToJsonText gives for the record. An empty title and a record with 40
// bodies take the same way.
TEST(LevelWire, UploadsReadBackAsWrittenInTheRecordsOwnForm) {
  const LevelData cases[] = {Creation("One"), Creation("Many", 40), Creation("")};
  for (const LevelData& level : cases) {
    SCOPED_TRACE(level.title);
    const wire::RequestData sent{level, "local:6f1c2e0a-1b2c-4d5e-8f90-123456789abc", 1700000000};
    const std::string body = wire::WriteUpload(sent);
    // Searching backwards from position 0 can match at the very start alone, so this tests for a
    // prefix without scanning the rest.
    EXPECT_EQ(body.rfind(R"({"creationData":{)", 0), 0u) << body.substr(0, 40);
    wire::ReadUploadResult read = wire::ReadUpload(body);
    ASSERT_EQ(read.fault, wire::UploadFault::None) << read.message;
    EXPECT_EQ(read.request.creationData, level);
    EXPECT_EQ(read.request.userId, sent.userId);
    EXPECT_EQ(read.request.timestamp, sent.timestamp);
    EXPECT_EQ(read.creationText, ToJsonText(level));
  }
}

TEST(LevelWire, UnknownMembersAreLeftOutOfTheStoredRecord) {
  const LevelData level = Creation("Known");
  ordered_json body = ordered_json::parse(wire::WriteUpload({level, "", 0}));
  // A stranger of 204,800 characters: the upload must still be accepted, and none of it may count
  // towards or end up in the stored text.
  body["creationData"]["fromANewerGame"] = std::string(200 * 1024, 'x');
  // Unknown members are also placed inside a body, inside the template and beside the record,
  // since dropping them at the top level alone would not be enough.
  body["creationData"]["universe"]["bodies"][0]["spin"] = {{"rate", 3}};
  body["creationData"]["bodyTemplate"]["glow"] = true;
  body["envelopeExtra"] = 1;
  wire::ReadUploadResult read = wire::ReadUpload(body.dump());
  ASSERT_EQ(read.fault, wire::UploadFault::None) << read.message;
  EXPECT_EQ(read.creationText, ToJsonText(level));
  // Follows from the equality above, but names the member that slipped through when something
  // fails.
  for (const char* member : {"fromANewerGame", "spin", "glow", "envelopeExtra"})
    EXPECT_EQ(read.creationText.find(member), std::string::npos) << member;
}

TEST(LevelWire, UploadsOverALimitAreRefusedWithTheirReason) {
  struct Case {
    const char* what;
    std::string body;
    wire::UploadLimits limits;
    wire::UploadFault fault;
    const char* messagePart;
  };
  const std::string small = wire::WriteUpload({Creation("Small"), "", 0});
  // Bodies that are all missing members: a short body, but each one written out in full as stored.
  ordered_json sparse = ordered_json::parse(small);
  // Each empty object takes 2 bytes and a comma, so 2000 of them need 5,999 bytes between the
  // brackets, while the stored text spells out the members of each one.
  sparse["creationData"]["universe"]["bodies"] = ordered_json::array();
  for (int i = 0; i < 2000; ++i) sparse["creationData"]["universe"]["bodies"].push_back(ordered_json::object());
  // The limits are given as bytes, then bodies. The sparse case allows exactly its 2000 bodies, so
  // the count cannot be what refuses it.
  const std::vector<Case> cases = {
      {"body one byte over", small, {small.size() - 1, wire::kMaxBodies}, wire::UploadFault::TooLarge, "bytes"},
      {"more bodies than allowed", wire::WriteUpload({Creation("Crowd", 11), "", 0}), {wire::kMaxUploadBytes, 10},
       wire::UploadFault::InvalidCreation, "11 bodies"},
      {"record larger as stored than it was sent", sparse.dump(), {wire::kMaxUploadBytes, 2000},
       wire::UploadFault::TooLarge, "as stored"},
      {"not an object", "[1]", {}, wire::UploadFault::InvalidJson, "object"},
      {"no record", R"({"userId":"x"})", {}, wire::UploadFault::InvalidCreation, "creationData is missing"},
      {"user id a number", R"({"creationData":{},"userId":3})", {}, wire::UploadFault::InvalidCreation, "userId"},
  };
  // Makes sure the sparse upload is within the byte limit as sent; otherwise its TooLarge could
  // come from the wrong check.
  ASSERT_LT(sparse.dump().size(), wire::kMaxUploadBytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wire::ReadUploadResult read = wire::ReadUpload(c.body, c.limits);
    EXPECT_EQ(read.fault, c.fault);
    EXPECT_THAT(read.message, HasSubstr(c.messagePart));
  }
  // The counterpart of "one byte over": a body of exactly the limit is accepted.
  EXPECT_EQ(wire::ReadUpload(small, {small.size(), wire::kMaxBodies}).fault, wire::UploadFault::None);
}

TEST(LevelWire, ListAnswersReadBackInOrderWithTheirAttributes) {
  std::vector<LevelData> levels = {Creation("A"), Creation("B", 3), Creation("C")};
  std::vector<wire::ResponseItemData> items;
  for (std::size_t i = 0; i < levels.size(); ++i)
    items.push_back(StoredItem(levels[i], 1700000000 + static_cast<long long>(i), static_cast<long long>(i) * 5));
  wire::ListAnswer answer = wire::WriteListAnswer(items);
  EXPECT_EQ(answer.included, 3u);
  // Pins the order and spelling of the frame, with the count ahead of the items.
  EXPECT_EQ(answer.text.rfind(R"({"Count":3,"Items":[{"id":{"S":")", 0), 0u) << answer.text.substr(0, 60);

  wire::QueryResponseData read;
  std::string error;
  ASSERT_TRUE(wire::ReadListAnswer(answer.text, read, &error)) << error;
  EXPECT_EQ(read.Count, 3);
  ASSERT_EQ(read.Items.size(), 3u);
  // Attributes carry their value as text, numbers under N and strings under S, hence "2" in
  // quotes.
  EXPECT_EQ(read.Items[1].visibility.N, "2");
  EXPECT_EQ(read.Items[1].userId.S, "local:me");
  auto records = wire::LevelsFromItems(read.Items, &error);
  ASSERT_TRUE(records.has_value()) << error;
  ASSERT_EQ(records->levels.size(), 3u);
  for (std::size_t i = 0; i < levels.size(); ++i) {
    // Time and favourites come from the item's attributes, the rest from the stored text. For the
    // third creation that means 1700000002 and 10.
    LevelData expected = levels[i];
    expected.createdTimestamp = 1700000000 + static_cast<int>(i);
    expected.numFavorites = static_cast<int>(i) * 5;
    EXPECT_EQ(records->levels[i], expected) << i;
  }
}

TEST(LevelWire, ListAnswersStopAtTheByteBudgetAndKeepTheirOrder) {
  std::vector<LevelData> levels;
  std::vector<wire::ResponseItemData> items;
  for (int i = 0; i < 6; ++i) {
    levels.push_back(Creation("L" + std::to_string(i), 20));
    items.push_back(StoredItem(levels.back(), 100 - i, 0));
  }
  // Measures three items as really written, so the budgets below sit exactly on the edge and stay
  // right if the format changes.
  const std::size_t three = wire::WriteListAnswer({items.begin(), items.begin() + 3}).text.size();
  struct Case {
    std::size_t budget;
    std::size_t included;
  };
  // A budget is inclusive: the exact size of three items lets three in, one byte less leaves two,
  // and one byte more is not enough for a fourth. Ten bytes hold none, and the full budget takes
  // all six.
  const Case cases[] = {{three, 3}, {three - 1, 2}, {three + 1, 3}, {10, 0}, {wire::kMaxListAnswerBytes, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    wire::ListAnswer answer = wire::WriteListAnswer(items, c.budget);
    EXPECT_EQ(answer.included, c.included);
    // An answer without items still needs its frame: {"Count":0,"Items":[]} is 22 bytes, more than
    // the budget of 10, which is why a floor of 25 is allowed.
    EXPECT_LE(answer.text.size(), std::max<std::size_t>(c.budget, 25));
    wire::QueryResponseData read;
    std::string error;
    ASSERT_TRUE(wire::ReadListAnswer(answer.text, read, &error)) << error;
    ASSERT_EQ(read.Items.size(), c.included);
    EXPECT_EQ(read.Count, static_cast<int>(c.included));
    // What is kept must be the front of the list, not a choice of items that happen to fit.
    for (std::size_t i = 0; i < c.included; ++i) EXPECT_EQ(read.Items[i].id.S, levels[i].id);
  }
}

TEST(LevelWire, TheLargestCreationsStillFitAListTheGameReads) {
  // A record text of the largest stored size made only of characters that escaping doubles: the
  // worst an item can be.
  const std::string worst(wire::kMaxCreationBytes, '"');
  const std::string longUser(wire::kMaxIdentityFieldBytes, '\\');
  std::vector<wire::ResponseItemData> items(
      5, wire::ListItem(std::string(36, 'f'), 2, 9999999999LL, worst, longUser, 2, 9999999999LL));
  wire::ListAnswer answer = wire::WriteListAnswer(items);
  EXPECT_GE(answer.included, 3u);
  EXPECT_LE(answer.text.size(), wire::kMaxListAnswerBytes);
  // The 20 bytes are the opening {"Count":3,"Items":[ with a one-digit count. What remains,
  // divided by the items, is the room each one takes, separators included.
  EXPECT_LE((answer.text.size() - 20) / answer.included, wire::kMaxListItemBytes);
  wire::QueryResponseData read;
  std::string error;
  ASSERT_TRUE(wire::ReadListAnswer(answer.text, read, &error)) << error;
  ASSERT_EQ(read.Items.size(), answer.included);
  EXPECT_EQ(read.Items[0].creationData.S, worst);

  // One byte past the budget is refused by the reader, so no service can hand the game more.
  std::string over = answer.text;
  // Pads with spaces before the closing brace, where JSON allows them, up to exactly one byte over
  // the budget. The text stays valid, so its length is the sole reason to refuse it.
  over.insert(over.size() - 1, std::string(wire::kMaxListAnswerBytes - over.size() + 1, ' '));
  EXPECT_FALSE(wire::ReadListAnswer(over, read, &error));
  EXPECT_THAT(error, HasSubstr("bytes"));
}

TEST(LevelWire, IdentityAnswersReadBackAndBadOnesAreRefused) {
  const wire::IdentityAnswer sent{"local:6f1c2e0a-1b2c-4d5e-8f90-123456789abc", std::string(32, 'a') + "." + std::string(64, 'b')};
  wire::IdentityAnswer read;
  std::string error;
  ASSERT_TRUE(wire::ReadIdentityAnswer(wire::WriteIdentityAnswer(sent), read, &error)) << error;
  EXPECT_EQ(read.identityId, sent.identityId);
  EXPECT_EQ(read.token, sent.token);

  const std::string tooLong(wire::kMaxIdentityFieldBytes + 1, 'x');
  // In order: no text, not an object, a missing token, an empty id, and a token that is a number.
  const char* const bad[] = {"", "[]", R"({"identityId":"a"})", R"({"identityId":"","token":"t"})",
                             R"({"identityId":"a","token":5})"};
  for (const char* text : bad) EXPECT_FALSE(wire::ReadIdentityAnswer(text, read, &error)) << text;
  EXPECT_FALSE(wire::ReadIdentityAnswer(wire::WriteIdentityAnswer({"a", tooLong}), read, &error));
  // After all the refusals, read still holds the id from the good answer, so a failed read must
  // not overwrite what the caller had.
  EXPECT_EQ(read.identityId, sent.identityId);
}

}  // namespace
