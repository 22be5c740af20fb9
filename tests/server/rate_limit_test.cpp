// Rate limits per identity and per client address, over HTTP; and the bucket arithmetic itself.
#include "server/rate_limiter.h"
#include "server_harness.h"

namespace srvtest {
namespace {

TEST(RateLimiter, RefillsEvenlyAndSaysWhenToComeBack) {
  srv::RateLimiter limiter;
  srv::RateLimit twoPerMinute{2, 60};
  auto t0 = srv::RateLimiter::Clock::time_point{} + std::chrono::hours(1);
  int retry = 0;
  EXPECT_TRUE(limiter.Allow("a", twoPerMinute, t0, &retry));
  EXPECT_TRUE(limiter.Allow("a", twoPerMinute, t0, &retry));
  EXPECT_FALSE(limiter.Allow("a", twoPerMinute, t0, &retry));
  EXPECT_EQ(retry, 30);
  EXPECT_TRUE(limiter.Allow("b", twoPerMinute, t0, &retry)) << "keys are counted apart";
  EXPECT_FALSE(limiter.Allow("a", twoPerMinute, t0 + std::chrono::seconds(29), &retry));
  EXPECT_TRUE(limiter.Allow("a", twoPerMinute, t0 + std::chrono::seconds(31), &retry));
  EXPECT_TRUE(limiter.Allow("c", srv::RateLimit{0, 1}, t0, &retry)) << "a limit of 0 is off";
}

class RateLimitTest : public ServerTest {};

int Status(const testhttp::Result& r) { return r ? r->status : -1; }

TEST_P(RateLimitTest, UploadsAreLimitedPerIdentity) {
  StartServer({"--rate-upload", "2/3600"});
  auto ann = api->NewIdentity(), bob = api->NewIdentity();
  ASSERT_TRUE(ann && bob);
  EXPECT_EQ(Status(api->Upload(*ann, UploadBody(LevelRecord(LevelId(1)), ann->id))), 200);
  EXPECT_EQ(Status(api->Upload(*ann, UploadBody(LevelRecord(LevelId(2)), ann->id))), 200);
  auto third = api->Upload(*ann, UploadBody(LevelRecord(LevelId(3)), ann->id));
  ASSERT_TRUE(third);
  EXPECT_EQ(third->status, 429);
  EXPECT_EQ(Json::parse(third->body)["error"], "rate_limited");
  EXPECT_GE(std::stoi(third->get_header_value("Retry-After")), 1);
  EXPECT_EQ(Status(api->Upload(*bob, UploadBody(LevelRecord(LevelId(4)), bob->id))), 200) << "another identity";
  EXPECT_EQ(api->ListIds("recent").size(), 3u);
}

TEST_P(RateLimitTest, EachKindIsLimitedPerClientAddressAcrossIdentities) {
  StartServer({"--rate-upload-address", "2/3600", "--rate-favorite-address", "2/3600", "--rate-flag-address",
               "1/3600", "--rate-identity-address", "4/3600"});
  std::vector<Identity> people;
  for (int i = 0; i < 4; ++i) {
    auto who = api->NewIdentity();
    ASSERT_TRUE(who);
    people.push_back(*who);
  }
  EXPECT_FALSE(api->NewIdentity()) << "the fifth identity from one address";
  auto refused = api->http().Post("/identity", "", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);

  EXPECT_EQ(Status(api->Upload(people[0], UploadBody(LevelRecord(LevelId(1)), people[0].id))), 200);
  EXPECT_EQ(Status(api->Upload(people[1], UploadBody(LevelRecord(LevelId(2)), people[1].id))), 200);
  EXPECT_EQ(Status(api->Upload(people[2], UploadBody(LevelRecord(LevelId(3)), people[2].id))), 429);

  EXPECT_EQ(Status(api->Favorite(people[0], people[0].id, LevelId(1), true)), 200);
  EXPECT_EQ(Status(api->Favorite(people[1], people[1].id, LevelId(1), false)), 200);
  EXPECT_EQ(Status(api->Favorite(people[2], people[2].id, LevelId(1), true)), 429);

  EXPECT_EQ(Status(api->Flag(people[0], people[0].id, LevelId(2))), 200);
  EXPECT_EQ(Status(api->Flag(people[1], people[1].id, LevelId(2))), 429);

  // Reading is never limited.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Status(api->http().Get("/prod/levels/recent")), 200);
  auto items = api->List("recent");
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[1].numFavorites, 1);
}

TEST_P(RateLimitTest, FavouritesAndFlagsAreLimitedPerIdentity) {
  StartServer({"--rate-favorite", "2/3600", "--rate-flag", "1/3600"});
  auto ann = api->NewIdentity(), bob = api->NewIdentity();
  ASSERT_TRUE(ann && bob);
  std::string id = UploadNew(*ann, 1);
  EXPECT_EQ(Status(api->Favorite(*bob, bob->id, id, true)), 200);
  EXPECT_EQ(Status(api->Favorite(*bob, bob->id, id, false)), 200);
  EXPECT_EQ(Status(api->Favorite(*bob, bob->id, id, true)), 429);
  EXPECT_EQ(Status(api->Favorite(*ann, ann->id, id, true)), 200);
  EXPECT_EQ(Status(api->Flag(*bob, bob->id, id)), 200);
  EXPECT_EQ(Status(api->Flag(*bob, bob->id, id)), 429);
  EXPECT_EQ(Status(api->Flag(*ann, ann->id, id)), 200);
}

SERVER_TEST_SQLITE(RateLimitTest);

}  // namespace
}  // namespace srvtest
