// Rate limits per identity and per client address, over HTTP; and the bucket arithmetic itself.
#include <functional>

#include "server/rate_limiter.h"
#include "server_harness.h"

namespace srvtest {
namespace {

TEST(RateLimiter, RefillsEvenlyAndSaysWhenToComeBack) {
  srv::RateLimiter limiter;
  // Two uses per 60 s means one use comes back every 60 / 2 = 30 s, which is the wait expected
  // after the refusal at t0.
  srv::RateLimit twoPerMinute{2, 60};
  // The time is handed in with each call, so the test moves the clock by adding to t0 and never
  // sleeps.
  auto t0 = srv::RateLimiter::Clock::time_point{} + std::chrono::hours(1);
  int retry = 0;
  EXPECT_TRUE(limiter.Allow("a", twoPerMinute, t0, &retry));
  EXPECT_TRUE(limiter.Allow("a", twoPerMinute, t0, &retry));
  EXPECT_FALSE(limiter.Allow("a", twoPerMinute, t0, &retry));
  EXPECT_EQ(retry, 30);
  EXPECT_TRUE(limiter.Allow("b", twoPerMinute, t0, &retry)) << "keys are counted apart";
  // After 29 s only 29/30 of a use has come back, after 31 s a whole one. The call at 31 s passes
  // only if the refused calls before it cost nothing.
  EXPECT_FALSE(limiter.Allow("a", twoPerMinute, t0 + std::chrono::seconds(29), &retry));
  EXPECT_TRUE(limiter.Allow("a", twoPerMinute, t0 + std::chrono::seconds(31), &retry));
  EXPECT_TRUE(limiter.Allow("c", srv::RateLimit{0, 1}, t0, &retry)) << "a limit of 0 is off";
}

// The inherited SetUp only picks the database; each test calls StartServer itself, because the
// limits are command-line options.
class RateLimitTest : public ServerTest {};

// Gives -1 when no answer came, so a lost connection shows up as a failed comparison and an empty
// result is not dereferenced.
int Status(const testhttp::Result& r) { return r ? r->status : -1; }

TEST_P(RateLimitTest, UploadsAreLimitedPerIdentity) {
  // StartServer turns every limit off and then appends these options, so only uploads per identity
  // are limited. The window is long enough that nothing noticeable refills during the test.
  StartServer({"--rate-upload", "2/3600"});
  auto ann = api->NewIdentity(), bob = api->NewIdentity();
  ASSERT_TRUE(ann && bob);
  EXPECT_EQ(Status(api->Upload(*ann, UploadBody(LevelRecord(LevelId(1)), ann->id))), 200);
  EXPECT_EQ(Status(api->Upload(*ann, UploadBody(LevelRecord(LevelId(2)), ann->id))), 200);
  auto third = api->Upload(*ann, UploadBody(LevelRecord(LevelId(3)), ann->id));
  ASSERT_TRUE(third);
  EXPECT_EQ(third->status, 429);
  EXPECT_EQ(Json::parse(third->body)["error"], "rate_limited");
  EXPECT_GE(std::stoi(third->header("Retry-After")), 1);
  EXPECT_EQ(Status(api->Upload(*bob, UploadBody(LevelRecord(LevelId(4)), bob->id))), 200) << "another identity";
  // Two levels from ann and one from bob: the upload answered with 429 stored nothing.
  EXPECT_EQ(api->ListIds("recent").size(), 3u);
}

// A client address is limited in what it may do without a token, and in how many identities it is
// given; once a request carries a valid token only its identity's allowance counts, so players who
// share an address (a carrier's or a school's) do not use up each other's.
TEST_P(RateLimitTest, AddressesAreLimitedInIdentitiesAndUnauthenticatedRequestsOnly) {
  // The address limits lie below what four people do together, and the identity limits of 5 lie
  // above what one person does. A request counted against the wrong allowance therefore changes a
  // status below.
  StartServer({"--rate-upload-address", "2/3600", "--rate-favorite-address", "2/3600", "--rate-flag-address",
               "1/3600", "--rate-identity-address", "4/3600", "--rate-upload", "5/3600", "--rate-favorite", "5/3600",
               "--rate-flag", "5/3600"});
  std::vector<Identity> people;
  for (int i = 0; i < 4; ++i) {
    auto who = api->NewIdentity();
    ASSERT_TRUE(who);
    people.push_back(*who);
  }
  // NewIdentity gives nothing on any kind of failure, so the same request is sent again by hand to
  // see that the status is 429.
  EXPECT_FALSE(api->NewIdentity()) << "the fifth identity from one address";
  auto refused = api->http().Post("/identity", "", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);

  // Four uploads from one address against an address limit of 2: if requests with a token counted
  // there, i = 2 would get 429. The favourites (limit 2) and flags (limit 1) work the same way.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(Status(api->Upload(people[i], UploadBody(LevelRecord(LevelId(i + 1)), people[i].id))), 200) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Status(api->Favorite(people[i], people[i].id, LevelId(1), true)), 200) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Status(api->Flag(people[i], people[i].id, LevelId(2))), 200) << i;

  // Without a token each kind has its own small allowance per address: 401 while it lasts, then 429.
  struct Unauthenticated {
    const char* what;
    std::function<testhttp::Result()> send;
    // How many requests get 401 before the next one gets 429.
    int allowed;
  };
  const std::string base = api->base();
  // The order matters: deletes draw on the same address allowance as uploads. The upload row has
  // used up both places, so the first delete already gets 429 and its count is 0.
  const Unauthenticated kinds[] = {
      {"upload", [&] { return api->http().Post(base.c_str(), "{}", "application/json"); }, 2},
      {"delete", [&] { return api->http().Delete((base + "/" + LevelId(1)).c_str()); }, 0},
      {"favourite", [&] { return api->http().Post((base + "/favorite/x/" + LevelId(1)).c_str(), "", "application/json"); }, 2},
      {"flag", [&] { return api->http().Post((base + "/flag/x/" + LevelId(1)).c_str(), "", "application/json"); }, 1},
  };
  for (const auto& k : kinds) {
    for (int i = 0; i < k.allowed; ++i) EXPECT_EQ(Status(k.send()), 401) << k.what << " " << i;
    auto over = k.send();
    ASSERT_TRUE(over) << k.what;
    EXPECT_EQ(over->status, 429) << k.what;
    ASSERT_TRUE(over->hasHeader("Retry-After")) << k.what;
    EXPECT_GE(std::stoi(over->header("Retry-After")), 1) << k.what;
  }

  // Reading is never limited.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Status(api->http().Get("/prod/levels/recent")), 200);
  // Still four levels: the DELETE without a token did not remove level 1.
  auto items = api->List("recent");
  ASSERT_TRUE(items);
  EXPECT_EQ(items->size(), 4u);
}

TEST_P(RateLimitTest, RequestsWithoutATokenDoNotUseUpTheOwnersAllowance) {
  StartServer({"--rate-upload", "10/3600", "--rate-upload-address", "30/3600"});
  auto owner = api->NewIdentity();
  ASSERT_TRUE(owner);
  // These spend the address's whole allowance of 30, three times what one identity may upload.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(Status(api->http().Post(api->base().c_str(), "{}", "application/json")), 401) << i;
  EXPECT_EQ(Status(api->http().Post(api->base().c_str(), "{}", "application/json")), 429);
  // The address has just been refused, yet the owner's upload and delete from that same address
  // pass, since a valid token moves them to the identity's own allowance.
  EXPECT_EQ(Status(api->Upload(*owner, UploadBody(LevelRecord(LevelId(1)), owner->id))), 200);
  EXPECT_EQ(Status(api->Delete(*owner, LevelId(1))), 200);
}

TEST_P(RateLimitTest, FavouritesAndFlagsAreLimitedPerIdentity) {
  StartServer({"--rate-favorite", "2/3600", "--rate-flag", "1/3600"});
  auto ann = api->NewIdentity(), bob = api->NewIdentity();
  ASSERT_TRUE(ann && bob);
  std::string id = UploadNew(*ann, 1);
  EXPECT_EQ(Status(api->Favorite(*bob, bob->id, id, true)), 200);
  // Taking a favourite back costs as much as setting it: on and off use up bob's 2, and the third
  // call is refused.
  EXPECT_EQ(Status(api->Favorite(*bob, bob->id, id, false)), 200);
  EXPECT_EQ(Status(api->Favorite(*bob, bob->id, id, true)), 429);
  EXPECT_EQ(Status(api->Favorite(*ann, ann->id, id, true)), 200);
  // Bob has no favourites left here, so a 200 shows that flags are counted apart from them.
  EXPECT_EQ(Status(api->Flag(*bob, bob->id, id)), 200);
  EXPECT_EQ(Status(api->Flag(*bob, bob->id, id)), 429);
  EXPECT_EQ(Status(api->Flag(*ann, ann->id, id)), 200);
}

SERVER_TEST_SQLITE(RateLimitTest);

}  // namespace
}  // namespace srvtest
