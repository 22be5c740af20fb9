// The level service protocol end to end, against SQLite and PostgreSQL.
#include <atomic>
#include <chrono>
#include <thread>

#include "raw_connection.h"
#include "server_harness.h"

namespace srvtest {
namespace {

// Whole seconds since the epoch, the unit of createdTimestamp. Rounding down on both sides keeps
// the comparison valid when an upload happens within the same second.
long long NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Each test starts with a running server and two identities, ann and bob. The list cache is left
// at its default here, so the tests also require that a list read right after a write already
// shows that write.
class ProtocolTest : public ServerTest {
 protected:
  void SetUp() override {
    // Flags count from new identities here; each test user flags from an address of their own.
    StartServer({"--list-limit", "5", "--flag-threshold", "3", "--flag-identity-age", "0", "--trust-forwarded-for"});
    // A skip or fatal failure in StartServer ends only that call; without this check SetUp would
    // go on to ask for identities.
    if (IsSkipped() || HasFatalFailure()) return;
    auto a = api->NewIdentity();
    auto b = api->NewIdentity();
    ASSERT_TRUE(a && b);
    ann = *a;
    bob = *b;
  }

  Identity ann, bob;
};

// Checks the exact form of a listed item: member names and their order, the type tags, and the
// record as text. Numbers travel as decimal strings under N and text under S, so they are compared
// as strings.
TEST_P(ProtocolTest, UploadedCreationIsListedWithAttributesAsTheGameReadsThem) {
  long long before = NowSeconds();
  Json record = LevelRecord(LevelId(1), "Orbits");
  // 12345 is the client's timestamp. It lies far outside the span from before to after, so the
  // range check below fails if the service stores it.
  auto res = api->Upload(ann, UploadBody(record, ann.id, 12345));
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  long long after = NowSeconds();

  auto raw = api->http().Get((api->base() + "/recent").c_str());
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->status, 200);
  // rfind with start position 0 tests for a prefix, so a charset after the media type is allowed.
  EXPECT_EQ(raw->header("Content-Type").rfind("application/json", 0), 0u);
  Json body = Json::parse(raw->body);
  ASSERT_EQ(body["Items"].size(), 1u);
  EXPECT_EQ(body["Count"], 1);
  const Json& item = body["Items"][0];
  // Collects the names in the order in which they were parsed. The comparison relies on Json
  // keeping that order; sorted by name, createdTimestamp would come first and not id.
  std::vector<std::string> members;
  for (auto it = item.begin(); it != item.end(); ++it) members.push_back(it.key());
  EXPECT_EQ(members, (std::vector<std::string>{"id", "visibility", "createdTimestamp", "creationData", "userId",
                                               "creationType", "numFavorites"}));
  EXPECT_EQ(item["id"]["S"], LevelId(1));
  EXPECT_EQ(item["visibility"]["N"], "2");
  EXPECT_EQ(item["creationType"]["N"], "1");
  EXPECT_EQ(item["userId"]["S"], ann.id);
  EXPECT_EQ(item["numFavorites"]["N"], "0");
  // The service's own clock, not the timestamp the client sent.
  long long created = std::stoll(item["createdTimestamp"]["N"].get<std::string>());
  EXPECT_GE(created, before);
  EXPECT_LE(created, after);
  // The record comes back as sent, member order included.
  EXPECT_EQ(Json::parse(item["creationData"]["S"].get<std::string>()), record);
  // Stricter than the comparison of parsed values above: the stored text must equal the sent text
  // byte for byte.
  EXPECT_EQ(item["creationData"]["S"].get<std::string>(), record.dump());
}

TEST_P(ProtocolTest, EmptyServiceAnswersEmptyLists) {
  for (const char* which : {"recent", "popular"}) {
    auto res = api->http().Get((api->base() + "/" + which).c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // Both sides are parsed first, so spacing does not matter, but an empty list must still be an
    // array with a Count of 0.
    EXPECT_EQ(Json::parse(res->body), Json::parse(R"({"Count":0,"Items":[]})")) << which;
  }
}

TEST_P(ProtocolTest, UploadOfAStoredIdIsAConflictAndKeepsTheFirst) {
  UploadNew(ann, 1, "First");
  // The second upload has a different owner and a different title, so the checks below would
  // notice if either had been replaced.
  auto again = api->Upload(bob, UploadBody(LevelRecord(LevelId(1), "Second"), bob.id));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 409);
  EXPECT_EQ(Json::parse(again->body)["error"], "duplicate");
  auto items = api->List("recent");
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].record["title"], "First");
  EXPECT_EQ((*items)[0].raw["userId"]["S"], ann.id);
}

// Sends five kinds of writing request with each unusable header and expects the same 401
// throughout. The final list shows that none took effect: ann's creation is still there, the other
// id was not stored, and there are no favourites.
TEST_P(ProtocolTest, RequestsWithoutAValidTokenAreRefused) {
  std::string id = UploadNew(ann, 1);
  std::string other = LevelId(2);
  const std::string otherSecret(64, 'a');
  struct Case {
    const char* what;
    testhttp::Headers headers;
  };
  const Case cases[] = {
      {"no header", {}},
      {"not bearer", {{"Authorization", "Basic " + ann.token}}},
      {"empty bearer", {{"Authorization", "Bearer "}}},
      {"malformed token", {{"Authorization", "Bearer not-a-token"}}},
      {"right key, wrong secret", {{"Authorization", "Bearer " + ann.token.substr(0, 33) + otherSecret}}},
      {"unknown key", {{"Authorization", "Bearer " + std::string(32, 'b') + "." + otherSecret}}},
  };
  for (const auto& c : cases) {
    // Adds the case's name to any failure in this round, as the assertions below do not print it
    // themselves.
    SCOPED_TRACE(c.what);
    auto& http = api->http();
    auto upload = http.Post(api->base().c_str(), c.headers, UploadBody(LevelRecord(other), ann.id), "application/json");
    auto del = http.Delete((api->base() + "/" + id).c_str(), c.headers);
    auto fav = http.Post((api->base() + "/favorite/" + ann.id + "/" + id).c_str(), c.headers, "", "application/json");
    auto unfav = http.Delete((api->base() + "/favorite/" + ann.id + "/" + id).c_str(), c.headers);
    auto flag = http.Post((api->base() + "/flag/" + ann.id + "/" + id).c_str(), c.headers, "", "application/json");
    for (auto* r : {&upload, &del, &fav, &unfav, &flag}) {
      ASSERT_TRUE(*r);
      EXPECT_EQ((*r)->status, 401);
      EXPECT_EQ(Json::parse((*r)->body)["error"], "unauthorized");
    }
  }
  auto items = api->List("recent");
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].numFavorites, 0);
}

TEST_P(ProtocolTest, AnotherIdentitysDeleteFavouriteOrFlagIsForbiddenAndChangesNothing) {
  std::string id = UploadNew(ann, 1);
  struct Case {
    const char* what;
    testhttp::Result result;
  };
  // The five requests are sent while this table is being filled, in the order written; the loop
  // afterwards only looks at the answers.
  Case cases[] = {
      {"delete by another", api->Delete(bob, id)},
      {"favourite in another's name", api->Favorite(bob, ann.id, id, true)},
      {"unfavourite in another's name", api->Favorite(bob, ann.id, id, false)},
      {"flag in another's name", api->Flag(bob, ann.id, id)},
      {"upload naming another user", api->Upload(bob, UploadBody(LevelRecord(LevelId(2)), ann.id))},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(c.result) << c.what;
    EXPECT_EQ(c.result->status, 403) << c.what << ": " << c.result->body;
  }
  auto items = api->List("recent");
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].id(), id);
  EXPECT_EQ((*items)[0].numFavorites, 0);
  // Three forbidden flags would have hidden it at the threshold; none counted.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(api->Flag(bob, ann.id, id)->status, 403);
  EXPECT_EQ(api->ListIds("recent"), std::vector<std::string>{id});
}

TEST_P(ProtocolTest, OwnerDeletesAndTheCreationLeavesBothLists) {
  std::string keep = UploadNew(ann, 1);
  std::string gone = UploadNew(ann, 2);
  // Gives the creation a favourite before it is deleted, so the new upload of the same id further
  // down can show that no old count survives.
  ASSERT_EQ(api->Favorite(bob, bob.id, gone, true)->status, 200);
  auto res = api->Delete(ann, gone);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(api->ListIds("recent"), std::vector<std::string>{keep});
  EXPECT_EQ(api->ListIds("popular"), std::vector<std::string>{keep});
  EXPECT_EQ(api->Delete(ann, gone)->status, 404);
  EXPECT_EQ(api->Favorite(bob, bob.id, gone, true)->status, 404);
  EXPECT_EQ(api->Flag(bob, bob.id, gone)->status, 404);
  // A deleted id is no longer stored, so it may be published again; it starts with no favourites.
  std::string again = UploadNew(bob, 2);
  auto items = api->List("recent");
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0].id(), again);
  EXPECT_EQ((*items)[0].numFavorites, 0);
}

TEST_P(ProtocolTest, FavouritesCountDistinctUsers) {
  std::string id = UploadNew(ann, 1);
  auto carl = api->NewIdentity();
  ASSERT_TRUE(carl);
  // Returns -1 if the list cannot be read or does not hold exactly one creation, a value that no
  // expected count matches.
  auto count = [&] {
    auto items = api->List("recent");
    return items && items->size() == 1 ? (*items)[0].numFavorites : -1;
  };
  EXPECT_EQ(api->Favorite(bob, bob.id, id, true)->status, 200);
  EXPECT_EQ(api->Favorite(bob, bob.id, id, true)->status, 200);  // twice by one user counts once
  EXPECT_EQ(count(), 1);
  // The answer to a favourite carries the new total, so a client need not read the list again.
  auto res = api->Favorite(*carl, carl->id, id, true);
  EXPECT_EQ(Json::parse(res->body)["numFavorites"], 2);
  EXPECT_EQ(api->Favorite(ann, ann.id, id, true)->status, 200);
  EXPECT_EQ(count(), 3);
  // bob's mark is removed once and the second request finds nothing to remove. The count goes from
  // 3 to 2; lowering it on each request would give 1.
  EXPECT_EQ(api->Favorite(bob, bob.id, id, false)->status, 200);
  EXPECT_EQ(api->Favorite(bob, bob.id, id, false)->status, 200);  // a second unfavourite is harmless
  EXPECT_EQ(count(), 2);
  // Unfavouriting what was never favourited changes nothing and still succeeds.
  auto dave = api->NewIdentity();
  EXPECT_EQ(api->Favorite(*dave, dave->id, id, false)->status, 200);
  EXPECT_EQ(count(), 2);
}

// Writers on many connections at once: the count still equals the distinct users left marking it.
TEST_P(ProtocolTest, ConcurrentFavouritesKeepTheCountExact) {
  std::string id = UploadNew(ann, 1);
  constexpr int kUsers = 8;
  std::vector<Identity> users;
  // The vector is complete before any thread starts, so the references the threads take into it
  // stay valid.
  for (int i = 0; i < kUsers; ++i) {
    auto who = api->NewIdentity();
    ASSERT_TRUE(who);
    users.push_back(*who);
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kUsers; ++i) {
    threads.emplace_back([&, i] {
      // Each thread has a client of its own, so the requests travel on separate connections and
      // can overlap in the server.
      Api client(server->port());
      const Identity& me = users[i];
      // Everyone favourites three times; odd users then take it back.
      for (int k = 0; k < 3; ++k)
        if (auto r = client.Favorite(me, me.id, id, true); !r || r->status != 200) ++failures;
      if (i % 2 == 1)
        if (auto r = client.Favorite(me, me.id, id, false); !r || r->status != 200) ++failures;
    });
  }
  for (auto& t : threads) t.join();
  // Threads only count what went wrong; the result is checked here once all have been joined.
  EXPECT_EQ(failures.load(), 0);
  auto items = api->List("recent");
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  // Of users 0 to 7, the odd ones 1, 3, 5 and 7 took their mark back, which leaves 4. The repeated
  // favourites must not add to that.
  EXPECT_EQ((*items)[0].numFavorites, kUsers / 2);
}

// Uploads that arrive together are stored together; each still gets its own answer, and of several
// with one id exactly one is stored, whichever batch or place in it they had.
TEST_P(ProtocolTest, ConcurrentUploadsAreEachAnsweredAndOneIdIsStoredOnce) {
  constexpr int kWriters = 16;
  std::atomic<int> sharedStored{0}, sharedDuplicate{0}, ownStored{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters; ++i) {
    threads.emplace_back([&, i] {
      Api client(server->port());
      // All writers compete for one id as the same user, so whichever loses must get 409. The
      // title differs by writer, so the competing records are not identical.
      auto shared = client.Upload(ann, UploadBody(LevelRecord(LevelId(1), "Shared " + std::to_string(i)), ann.id));
      if (shared && shared->status == 200) ++sharedStored;
      if (shared && shared->status == 409) ++sharedDuplicate;
      // Ids 100 to 115, one for each writer and apart from the shared id 1, so each of these
      // uploads must succeed whatever happened to the shared one.
      auto own = client.Upload(bob, UploadBody(LevelRecord(LevelId(100 + i)), bob.id));
      if (own && own->status == 200) ++ownStored;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(sharedStored.load(), 1);
  // One stored and 15 duplicates make 16, so every writer got one of the two expected answers and
  // none was lost.
  EXPECT_EQ(sharedDuplicate.load(), kWriters - 1);
  EXPECT_EQ(ownStored.load(), kWriters);
  // After a restart every answered upload is there: each delete finds its creation.
  RestartServer();
  // Deleting by id reaches all 17 creations, while a list would show at most five of them under
  // this fixture's limit.
  EXPECT_EQ(api->Delete(ann, LevelId(1))->status, 200);
  for (int i = 0; i < kWriters; ++i) EXPECT_EQ(api->Delete(bob, LevelId(100 + i))->status, 200) << i;
  EXPECT_TRUE(api->ListIds("recent").empty());
}

// Here the number of users decides, not the number of addresses. bob flags from three addresses
// and still counts once; carl makes it 2, and ann, flagging her own creation, makes it 3 and hides
// it.
TEST_P(ProtocolTest, FlagsFromDistinctUsersHideACreationAtTheThreshold) {
  std::string flagged = UploadNew(ann, 1);
  std::string clean = UploadNew(ann, 2);
  ASSERT_EQ(api->Favorite(bob, bob.id, flagged, true)->status, 200);
  auto carl = api->NewIdentity();
  ASSERT_TRUE(carl);
  EXPECT_EQ(api->Flag(bob, bob.id, flagged, "198.51.100.2")->status, 200);
  EXPECT_EQ(api->Flag(bob, bob.id, flagged, "198.51.100.20")->status, 200);   // repeated by one user: still one flag
  EXPECT_EQ(api->Flag(bob, bob.id, flagged, "198.51.100.21")->status, 200);
  EXPECT_EQ(api->Flag(*carl, carl->id, flagged, "198.51.100.3")->status, 200);
  // At two flags the creation is still in both lists. Their orders differ: clean is newer, while
  // flagged leads popular through its one favourite.
  EXPECT_EQ(api->ListIds("recent"), (std::vector<std::string>{clean, flagged}));
  EXPECT_EQ(api->ListIds("popular"), (std::vector<std::string>{flagged, clean}));
  EXPECT_EQ(api->Flag(ann, ann.id, flagged, "198.51.100.1")->status, 200);  // the third distinct user
  EXPECT_EQ(api->ListIds("recent"), std::vector<std::string>{clean});
  EXPECT_EQ(api->ListIds("popular"), std::vector<std::string>{clean});
}

TEST_P(ProtocolTest, RecentIsNewestFirstAndPopularIsMostFavouritesThenNewest) {
  std::vector<std::string> ids;
  for (int i = 1; i <= 4; ++i) ids.push_back(UploadNew(ann, i));
  EXPECT_EQ(api->ListIds("recent"), (std::vector<std::string>{ids[3], ids[2], ids[1], ids[0]}));
  auto carl = api->NewIdentity();
  ASSERT_TRUE(carl);
  // ids[0]: 2 favourites, ids[2]: 1, ids[1] and ids[3]: none (newest first among equals).
  ASSERT_EQ(api->Favorite(bob, bob.id, ids[0], true)->status, 200);
  ASSERT_EQ(api->Favorite(*carl, carl->id, ids[0], true)->status, 200);
  // ids[2] is older than ids[3] but must come before it in popular, so the number of favourites
  // outranks age there; recent keeps its order.
  ASSERT_EQ(api->Favorite(bob, bob.id, ids[2], true)->status, 200);
  EXPECT_EQ(api->ListIds("popular"), (std::vector<std::string>{ids[0], ids[2], ids[3], ids[1]}));
  EXPECT_EQ(api->ListIds("recent"), (std::vector<std::string>{ids[3], ids[2], ids[1], ids[0]}));
}

TEST_P(ProtocolTest, ListsHoldAtMostTheListLimit) {
  for (int i = 1; i <= 7; ++i) UploadNew(ann, i);
  // The favourite goes to the oldest of seven creations, which is outside the five in recent. It
  // must still lead popular, so that list has to be chosen from everything stored and not by
  // sorting the recent one.
  ASSERT_EQ(api->Favorite(bob, bob.id, LevelId(1), true)->status, 200);
  auto recent = api->ListIds("recent");
  EXPECT_EQ(recent, (std::vector<std::string>{LevelId(7), LevelId(6), LevelId(5), LevelId(4), LevelId(3)}));
  auto popular = api->ListIds("popular");
  ASSERT_EQ(popular.size(), 5u);
  EXPECT_EQ(popular[0], LevelId(1));
}

TEST_P(ProtocolTest, FavouriteAndFlagOfAnUnknownCreationAreNotFound) {
  // One id is well formed but not stored, the other is no id at all. Both are answered with 404,
  // so malformed input is not a separate kind of error here.
  for (const std::string& id : {LevelId(99), std::string("not-a-uuid")}) {
    EXPECT_EQ(api->Favorite(bob, bob.id, id, true)->status, 404) << id;
    EXPECT_EQ(api->Favorite(bob, bob.id, id, false)->status, 404) << id;
    EXPECT_EQ(api->Flag(bob, bob.id, id)->status, 404) << id;
    EXPECT_EQ(api->Delete(bob, id)->status, 404) << id;
  }
  // A path that matches no request of the protocol gets the same JSON error form as an unknown
  // creation.
  auto res = api->http().Get("/prod/levels/nothing-here");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  EXPECT_EQ(Json::parse(res->body)["error"], "not_found");
}

// The game's POST carries Content-Type but may have no body at all; a bare HTTP/1.1 request without
// Content-Length has an empty body and must be answered like any other.
TEST_P(ProtocolTest, PostWithoutBodyOrLengthIsAccepted) {
  std::string id = UploadNew(ann, 1);
  // The request is written by hand because an HTTP client library may add a Content-Length header,
  // and its absence is what is being tested.
  RawConnection conn(server->port());
  // The blank line ends the request. A server that waited for a body after it would not answer.
  ASSERT_TRUE(conn.Send("POST " + api->base() + "/favorite/" + bob.id + "/" + id +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json; charset=UTF-8\r\n"
                        "Authorization: Bearer " + bob.token + "\r\nConnection: close\r\n\r\n"));
  auto answer = conn.ReadAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200) << answer->head << "\n" << answer->body;
  auto items = api->List("recent");
  ASSERT_TRUE(items);
  EXPECT_EQ((*items)[0].numFavorites, 1);
}

TEST_P(ProtocolTest, IdentitiesAreDistinctAndCarryTheRegion) {
  auto carl = api->NewIdentity();
  ASSERT_TRUE(carl);
  // &*carl is the address of the identity inside the optional, which gives all three entries the
  // same pointer type.
  for (const auto* who : {&ann, &bob, &*carl}) {
    EXPECT_EQ(who->id.rfind("local:", 0), 0u) << who->id;
    // 42 characters in all: the 6 of "local:" and 36 after them.
    EXPECT_EQ(who->id.size(), 6u + 36u);
  }
  EXPECT_NE(ann.id, bob.id);
  EXPECT_NE(bob.id, carl->id);
  EXPECT_NE(ann.token, bob.token);
  auto health = api->http().Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(Json::parse(health->body)["status"], "ok");
}

SERVER_TEST_BACKENDS(ProtocolTest);

}  // namespace
}  // namespace srvtest
