// Reading and checking upload bodies: the rules in one table, then the same rules over HTTP.
#include <cmath>
#include <functional>

#include "records/text_check.h"
#include "server/upload.h"
#include "records/records.h"
#include "server_harness.h"

namespace srvtest {
namespace {

// Checks which bodies srv::ReadUpload takes, first by direct calls and then through a running
// server. Body builds a valid upload and lets a lambda spoil it, Data and FirstBody reach into its
// tree, and the tests compare the verdict, status, message and stored text. The direct calls share
// the text check made here on first use; a failed load is recorded as a test failure and replaced
// by empty lists, so a usable reference still comes back.
const TextCheck& Check() {
  static const TextCheck check = [] {
    std::string error;
    auto loaded = TextCheck::LoadFromDirectory(TESSALY_TEXT_CHECK_DIR, &error);
    if (!loaded) ADD_FAILURE() << error;
    return loaded ? *loaded : TextCheck::FromLists("", "");
  }();
  return check;
}

// The change runs last, on a body that would be accepted as it stands, so a refusal can be put
// down to what the lambda altered.
Json Body(const std::function<void(Json&)>& change) {
  Json body;
  body["creationData"] = LevelRecord(LevelId(1));
  body["userId"] = "local:me";
  body["timestamp"] = 1700000000;
  change(body);
  return body;
}

// Both helpers return references into b, so assigning through them edits the body in place. Naming
// a member that is absent creates it, which is how the tests add unknown ones.
Json& Data(Json& b) { return b["creationData"]; }
Json& FirstBody(Json& b) { return b["creationData"]["universe"]["bodies"][0]; }

// Works on the dumped text because a number such as 1e999 does not fit a double and so cannot be
// put into the tree. Only the first match is replaced. A text without a match fails the test,
// since the case would otherwise send an unspoiled body.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The entries are copies of one valid body, so a list of 501 can be refused for its length and not
// for what it holds.
Json Bodies(int n) {
  Json bodies = Json::array();
  for (int i = 0; i < n; ++i) bodies.push_back(LevelRecord(LevelId(1))["universe"]["bodies"][0]);
  return bodies;
}

TEST(ReadUpload, AcceptsAPublicLevelOrExhibitAndKeepsOnlyTheRecordsOwnMembers) {
  for (int type : {1, 2}) {
    // A member the record does not know is left out of the stored text, wherever it was sent; what
    // is kept is the record's own text, member for member what every game reads.
    Json known = Body([&](Json& b) { Data(b)["creationType"] = type; });
    Json body = known;
    // The filler is 200 KiB, large enough to matter if unknown members were stored, yet the whole
    // body still has to pass the default size limit.
    Data(body)["fromANewerGame"] = {{"z", 1}, {"a", std::string(200 * 1024, 'x')}};
    Data(body)["universe"]["bodies"][0]["spin"] = 3;
    auto r = srv::ReadUpload(body.dump(), {}, Check());
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.upload.id, LevelId(1));
    EXPECT_EQ(r.upload.creationType, type);
    EXPECT_EQ(r.upload.userId, "local:me");
    // known never received the two extra members, so equal texts show that both were dropped, the
    // one beside the record's own members and the one inside a body.
    EXPECT_EQ(r.upload.creationData, known["creationData"].dump());
    LevelData read;
    ASSERT_TRUE(FromJsonText(r.upload.creationData, read, nullptr));
    // Reading the stored text and writing it again must give the same bytes, so it is already in
    // the form that ToJsonText writes.
    EXPECT_EQ(r.upload.creationData, ToJsonText(read));
  }
}

TEST(ReadUpload, MissingMembersReadAsEmptyButTitleAndAuthorAreNeeded) {
  // A body template is part of every playable record: without mass and radius it could not be placed.
  Json minimal = {{"creationData",
                   {{"id", LevelId(1)},
                    {"creationType", 2},
                    {"visibility", 2},
                    {"title", "T"},
                    {"username", "u"},
                    {"bodyTemplate", {{"mass", 1}, {"radius", 1}}}}}};
  auto r = srv::ReadUpload(minimal.dump(), {}, Check());
  EXPECT_TRUE(r.ok) << r.message;
  // A missing userId is no error and reads as empty, while one of the wrong type is refused, as
  // the table below shows with the number 5.
  EXPECT_EQ(r.upload.userId, "");
}

TEST(ReadUpload, RefusesBodiesThatAreNotAPublicLevelRecord) {
  struct Case {
    const char* what;
    std::string body;
    const char* messagePart;  // the member or rule that the message names
  };
  auto with = [](const std::function<void(Json&)>& change) { return Body(change).dump(); };
  std::string deep = "{\"creationData\":" + LevelRecord(LevelId(1)).dump();
  // The dumped record ends with its closing brace, so inserting one place before the end puts the
  // new member inside the record. The hundred brackets are balanced and the outer object is closed
  // afterwards, which leaves valid JSON that breaks only the depth rule. Unknown members are thus
  // held to that rule too.
  deep.insert(deep.size() - 1, ",\"extra\":" + std::string(100, '[') + std::string(100, ']'));
  deep += "}";
  // Several entries sit right beside an accepted value: types 0 and 3 surround 1 and 2, and
  // visibilities 1 and 3 surround 2. The two large numbers fail at different stages: 1e39 fits a
  // double and is refused as a mass because a float ends near 3.4e38, while 1e999 overflows even a
  // double and is refused as invalid JSON.
  const Case cases[] = {
      {"empty body", "", "empty"},
      {"not JSON", "{\"creationData\":", "not valid JSON"},
      {"an array", "[]", "object"},
      {"no creationData", R"({"userId":"x","timestamp":1})", "creationData is missing"},
      {"creationData a text", R"({"creationData":"{}"})", "creationData must be an object"},
      {"id missing", with([](Json& b) { Data(b).erase("id"); }), "creationData.id"},
      {"id upper case", with([](Json& b) { Data(b)["id"] = "0A1B2C3D-0000-4000-8000-000000000001"; }), "creationData.id"},
      {"id not a UUID", with([](Json& b) { Data(b)["id"] = "level-1"; }), "creationData.id"},
      {"id a number", with([](Json& b) { Data(b)["id"] = 7; }), "creationData.id"},
      {"type Ambiguous", with([](Json& b) { Data(b)["creationType"] = 0; }), "creationType"},
      {"type out of range", with([](Json& b) { Data(b)["creationType"] = 3; }), "creationType"},
      {"type as text", with([](Json& b) { Data(b)["creationType"] = "1"; }), "creationType"},
      {"type fractional", with([](Json& b) { Data(b)["creationType"] = 1.5; }), "creationType"},
      {"visibility Private", with([](Json& b) { Data(b)["visibility"] = 1; }), "visibility"},
      {"visibility Default", with([](Json& b) { Data(b)["visibility"] = 3; }), "visibility"},
      {"empty title", with([](Json& b) { Data(b)["title"] = ""; }), "title"},
      {"no username", with([](Json& b) { Data(b).erase("username"); }), "username"},
      {"title null", with([](Json& b) { Data(b)["title"] = nullptr; }), "title"},
      {"title of zero-width joiners", with([](Json& b) { Data(b)["title"] = "\u200D\u200D"; }), "title is empty"},
      {"title of no-break spaces", with([](Json& b) { Data(b)["title"] = "\u00A0 \u00A0"; }), "title is empty"},
      {"author of invisible characters", with([](Json& b) { Data(b)["username"] = "\u2060\u00AD"; }),
       "username is empty"},
      {"title hiding a word", with([](Json& b) { Data(b)["title"] = "Big A\u200Dsshole"; }), "title holds an offensive"},
      {"author hiding an address", with([](Json& b) { Data(b)["username"] = "evil.xn--p1ai"; }), "username holds a web"},
      {"offensive title", with([](Json& b) { Data(b)["title"] = "Big Asshole Orbit"; }), "title holds an offensive"},
      {"offensive author", with([](Json& b) { Data(b)["username"] = "merde"; }), "username holds an offensive"},
      {"offensive description", with([](Json& b) { Data(b)["description"] = "what a fucking orbit"; }), "description"},
      {"address in title", with([](Json& b) { Data(b)["title"] = "see www.example.org"; }), "title holds a web"},
      {"mail in author", with([](Json& b) { Data(b)["username"] = "ann@example.com"; }), "username holds a web"},
      {"501 bodies", with([](Json& b) { Data(b)["universe"]["bodies"] = Bodies(501); }), "501 bodies"},
      {"bodies not a list", with([](Json& b) { Data(b)["universe"]["bodies"] = Json::object(); }),
       "creationData.universe.bodies: expected an array"},
      {"universe a list", with([](Json& b) { Data(b)["universe"] = Json::array(); }),
       "creationData.universe: expected an object"},
      {"position text", with([](Json& b) { FirstBody(b)["position"]["x"] = "1"; }), "bodies[0].position.x"},
      {"dynamic as 1", with([](Json& b) { FirstBody(b)["dynamic"] = 1; }), "bodies[0].dynamic"},
      {"goal fractional", with([](Json& b) { FirstBody(b)["goal"] = 2.5; }), "bodies[0].goal"},
      {"body type 7", with([](Json& b) { FirstBody(b)["type"] = 7; }), "bodies[0].type"},
      {"mass beyond float", with([](Json& b) { FirstBody(b)["mass"] = 1e39; }), "bodies[0].mass"},
      {"number overflow", Replaced(with([](Json&) {}), "\"radius\":0.25", "\"radius\":1e999"), "not valid JSON"},
      {"boundary radius text", with([](Json& b) { Data(b)["universe"]["boundary"]["radius"] = "big"; }), "boundary.radius"},
      {"template colour", with([](Json& b) { Data(b)["bodyTemplate"]["color"] = 3; }), "bodyTemplate.color"},
      {"userId a number", with([](Json& b) { b["userId"] = 5; }), "userId"},
      {"timestamp a text", with([](Json& b) { b["timestamp"] = "now"; }), "timestamp"},
      {"nested too deep", deep, "nested deeper"},
      {"object too wide", with([](Json& b) {
         // The index keeps the names distinct; a repeated name would overwrite the earlier member
         // and the count would not pass 256. Unknown members count here although they would not be
         // stored.
         for (int i = 0; i < 300; ++i) Data(b)["extra" + std::to_string(i)] = i;
       }), "more than 256 members"},
      {"title too long", with([](Json& b) { Data(b)["title"] = std::string(5000, 'a'); }), "creationData.title"},
      // Records the game would refuse to play are not published.
      {"massless body", with([](Json& b) { FirstBody(b).erase("mass"); }), "creationData.universe.bodies[0].mass"},
      {"zero radius", with([](Json& b) { FirstBody(b)["radius"] = 0; }), "bodies[0].radius"},
      {"negative goal", with([](Json& b) { FirstBody(b)["goal"] = -1; }), "bodies[0].goal"},
      {"negative boundary", with([](Json& b) { Data(b)["universe"]["boundary"]["radius"] = -1; }), "boundary.radius"},
      {"no template", with([](Json& b) { Data(b).erase("bodyTemplate"); }), "creationData.bodyTemplate.mass"},
  };
  for (const auto& c : cases) {
    auto r = srv::ReadUpload(c.body, {}, Check());
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.status, 400) << c.what;
    // Matching the message shows that the intended rule refused the body. Status 400 alone would
    // also fit a case that tripped over some other rule first.
    EXPECT_NE(r.message.find(c.messagePart), std::string::npos) << c.what << ": " << r.message;
  }
}

TEST(ReadUpload, SizeAndBodyCountLimitsAreInclusive) {
  srv::UploadLimits limits;
  // 500 bodies pass here and 501 fail in the table above, which pins the limit from both sides.
  Json at = Body([](Json& b) { Data(b)["universe"]["bodies"] = Bodies(500); });
  EXPECT_TRUE(srv::ReadUpload(at.dump(), limits, Check()).ok);

  Json padded = Body([](Json&) {});
  std::string text = padded.dump();
  // Adding the member costs nine characters besides its filler: a comma, the quoted name, a colon
  // and two quotes. Each x is one byte and needs no escaping, so the filler takes up exactly the
  // rest. The unpadded text must be at least nine bytes shorter than the limit, or this unsigned
  // subtraction would wrap around.
  std::size_t pad = limits.maxBytes - text.size() - std::string(",\"pad\":\"\"").size();
  padded["pad"] = std::string(pad, 'x');
  text = padded.dump();
  // Stops here if the sum above is off, because the next two checks mean something only at exactly
  // the limit.
  ASSERT_EQ(text.size(), limits.maxBytes);
  EXPECT_TRUE(srv::ReadUpload(text, limits, Check()).ok);
  // A trailing space is allowed in JSON, so this text differs from the accepted one only by being
  // one byte longer. Size has its own status, 413, where faults in the content give 400.
  auto over = srv::ReadUpload(text + " ", limits, Check());
  EXPECT_FALSE(over.ok);
  EXPECT_EQ(over.status, 413);
}

class UploadHttpTest : public ServerTest {
 protected:
  void SetUp() override {
    StartServer();
    // A skip or a fatal failure inside StartServer returns only from that function, not from this
    // one. Without this check the next line could use api with no server behind it.
    if (IsSkipped() || HasFatalFailure()) return;
    auto a = api->NewIdentity();
    ASSERT_TRUE(a);
    ann = *a;
  }
  Identity ann;
};

TEST_P(UploadHttpTest, RefusedUploadsAnswerJsonErrorsAndStoreNothing) {
  Json record = LevelRecord(LevelId(1));
  record["visibility"] = 1;
  auto res = api->Upload(ann, UploadBody(record, ann.id));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  Json error = Json::parse(res->body);
  EXPECT_EQ(error["error"], "invalid_creation");
  EXPECT_NE(error["message"].get<std::string>().find("visibility"), std::string::npos);

  // The bare word nope makes the text unreadable as JSON. The status stays 400 as for a bad
  // record, so a client has to tell the two apart by the error code.
  res = api->Upload(ann, "{\"creationData\": nope}");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_EQ(Json::parse(res->body)["error"], "invalid_json");
  // Checked after both refusals, so an entry left behind by either one would show up.
  EXPECT_EQ(api->ListIds("recent"), std::vector<std::string>{});
}

TEST_P(UploadHttpTest, BodiesOverTheLimitAre413AndTheServiceKeepsWorking) {
  std::string big = UploadBody(LevelRecord(LevelId(1)), ann.id);
  // The member goes in before the last brace, so the body stays valid JSON and is refused for its
  // size, not its syntax.
  big.insert(big.size() - 1, ",\"pad\":\"" + std::string(300 * 1024, 'x') + "\"");
  auto res = api->Upload(ann, big);
  ASSERT_TRUE(res) << res.error();
  EXPECT_EQ(res->status, 413);
  EXPECT_EQ(Json::parse(res->body)["error"], "payload_too_large");

  // A second client sends the good upload, so the result does not depend on the state in which the
  // oversized request left the first one.
  Api fresh(server->port());
  auto ok = fresh.Upload(ann, UploadBody(LevelRecord(LevelId(2)), ann.id));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  // The list holds level 2 alone, so nothing of the refused level 1 was stored.
  EXPECT_EQ(fresh.ListIds("recent"), std::vector<std::string>{LevelId(2)});
}

SERVER_TEST_SQLITE(UploadHttpTest);

}  // namespace
}  // namespace srvtest
