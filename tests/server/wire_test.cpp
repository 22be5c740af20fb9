// The service's side of the wire: uploads sent as raw HTTP bodies, lists read back with the game's
// own reader (records/level_wire.h). Every upload the service accepts leaves lists that reader takes,
// and what is listed is the record as the game knows it.
#include "records/level_wire.h"
#include "server_harness.h"

namespace srvtest {
namespace {

// A public level of `bodies` bodies, every float with all its digits: about 300 bytes a body.
Json BigRecord(const std::string& id, const std::string& title, int bodies) {
  Json record = LevelRecord(id, title);
  Json& list = record["universe"]["bodies"];
  const Json first = list[0];
  for (int i = 1; i < bodies; ++i) {
    Json b = first;
    b["type"] = 3;
    b["position"] = {{"x", -1.2345678 + 0.0001 * i}, {"y", 2.3456789 - 0.0001 * i}};
    b["velocity"] = {{"x", 0.12345678}, {"y", -0.00012345678}};
    b["mass"] = 1.7654321;
    b["radius"] = 0.12345678;
    b["color"] = {{"r", 0.12345678}, {"g", 0.23456789}, {"b", 0.34567891}, {"a", 0.87654321}};
    b["goal"] = 0;
    list.push_back(b);
  }
  return record;
}

class WireTest : public ServerTest {
 protected:
  void SetUp() override {
    StartServer({"--list-limit", "100"});
    if (IsSkipped() || HasFatalFailure()) return;
    auto a = api->NewIdentity();
    ASSERT_TRUE(a);
    ann = *a;
  }

  // The list as the game reads it: the raw answer through the wire reader, then the records.
  std::optional<LevelsData> GameList(const std::string& which, std::size_t* bytes) {
    auto res = api->http().Get((api->base() + "/" + which).c_str());
    EXPECT_TRUE(res && res->status == 200);
    if (!res || res->status != 200) return std::nullopt;
    *bytes = res->body.size();
    wire::QueryResponseData answer;
    std::string error;
    if (!wire::ReadListAnswer(res->body, answer, &error)) {
      ADD_FAILURE() << which << ": " << error;
      return std::nullopt;
    }
    auto levels = wire::LevelsFromItems(answer.Items, &error);
    EXPECT_TRUE(levels.has_value()) << which << ": " << error;
    return levels;
  }

  Identity ann;
};

TEST_P(WireTest, ListsOfTheLargestLegalUploadsStayReadableByTheGame) {
  // Enough of them that their list would be past the budget.
  constexpr int kUploads = 16;
  std::vector<std::string> ids;
  // Built once: only the id differs from one upload to the next.
  const std::string model = UploadBody(BigRecord(LevelId(0), "Crowd", 500), ann.id);
  for (int i = 1; i <= kUploads; ++i) {
    std::string body = model;
    body.replace(body.find(LevelId(0)), LevelId(0).size(), LevelId(i));
    ASSERT_GT(body.size(), 140u * 1024) << "the upload is as large as the fault needed";
    ASSERT_LE(body.size(), wire::kMaxUploadBytes);
    auto res = api->Upload(ann, body);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    ids.push_back(LevelId(i));
  }
  for (const char* which : {"recent", "popular"}) {
    SCOPED_TRACE(which);
    std::size_t bytes = 0;
    auto levels = GameList(which, &bytes);
    ASSERT_TRUE(levels.has_value());
    EXPECT_LE(bytes, wire::kMaxListAnswerBytes);
    // The newest that fit, newest first (with no favourites the popular order is the recent one).
    ASSERT_GE(levels->levels.size(), 3u);
    ASSERT_LT(levels->levels.size(), static_cast<std::size_t>(kUploads));
    for (std::size_t i = 0; i < levels->levels.size(); ++i) {
      EXPECT_EQ(levels->levels[i].id, ids[kUploads - 1 - i]) << i;
      EXPECT_EQ(levels->levels[i].universe.bodies.size(), 500u);
    }
  }
}

TEST_P(WireTest, MembersTheRecordDoesNotKnowAreNotStoredOrListed) {
  Json sent = LevelRecord(LevelId(1), "Known");
  const Json known = sent;
  sent["fromANewerGame"] = std::string(200 * 1024, 'x');
  sent["universe"]["bodies"][0]["spin"] = 3;
  auto res = api->Upload(ann, UploadBody(sent, ann.id));
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;

  std::size_t bytes = 0;
  auto levels = GameList("recent", &bytes);
  ASSERT_TRUE(levels.has_value());
  ASSERT_EQ(levels->levels.size(), 1u);
  EXPECT_LT(bytes, 4096u) << "the unknown member is not in the answer";
  auto items = api->List("recent");
  ASSERT_TRUE(items && items->size() == 1u);
  EXPECT_EQ((*items)[0].raw["creationData"]["S"].get<std::string>(), known.dump());
  LevelData expected;
  ASSERT_TRUE(FromJsonText(known.dump(), expected, nullptr));
  expected.createdTimestamp = levels->levels[0].createdTimestamp;
  EXPECT_EQ(levels->levels[0], expected);
}

SERVER_TEST_SQLITE(WireTest);

}  // namespace
}  // namespace srvtest
