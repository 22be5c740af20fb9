// Several instances on one PostgreSQL database enforce one set of limits and one flag count.
#include <functional>

#include "server_harness.h"

namespace srvtest {
namespace {

// Fixture for tests that talk to two server processes at once: the base class's server through
// api, and second through secondApi. A test calls StartServer first and StartSecond after it, then
// sends related requests to both and checks that they are counted together.
class InstancesTest : public ServerTest {
 protected:
  // A second instance with the same settings on the same database.
  void StartSecond() {
    // The second process gets a directory of its own but the same args, so a key file named there
    // is one file read by both.
    second = std::make_unique<ServerProcess>(args, secondDir.path());
    std::string error;
    ASSERT_TRUE(second->Start(&error)) << error;
    secondApi = std::make_unique<Api>(second->port());
  }
  void TearDown() override {
    // The log has to be printed before second is reset, because it is held by that object. second
    // is null when a test was skipped or stopped before StartSecond.
    if (second && HasFailure()) std::cerr << "--- second server log ---\n" << second->log();
    // The client goes before the process it talks to, and both go before the base class tears down
    // the first server.
    secondApi.reset();
    second.reset();
    ServerTest::TearDown();
  }
  // A request that got no answer becomes -1, so the comparison fails with a readable value instead
  // of reading an empty result.
  static int Status(const testhttp::Result& r) { return r ? r->status : -1; }
  // Every instance hashes client addresses with the same key, as the documented set-up does.
  std::vector<std::string> SharedKey() {
    WriteFile(dir.path() / "address.key", "one key for every instance\n");
    return {"--address-key-file", (dir.path() / "address.key").string()};
  }
  static std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  TempDir secondDir;
  std::unique_ptr<ServerProcess> second;
  std::unique_ptr<Api> secondApi;
};

TEST_P(InstancesTest, RateLimitsHoldAcrossInstances) {
  StartServer(With({"--rate-upload", "3/3600", "--rate-favorite", "2/3600", "--rate-identity-address", "3/3600",
                    "--rate-upload-address", "2/3600"},
                   SharedKey()));
  // A skip or fatal assertion inside StartServer returns only from that function, so the test has
  // to stop itself.
  if (IsSkipped() || HasFatalFailure()) return;
  StartSecond();
  Api* at[2] = {api.get(), secondApi.get()};
  auto ann = at[0]->NewIdentity();
  auto bob = at[1]->NewIdentity();
  ASSERT_TRUE(ann && bob);
  EXPECT_TRUE(at[0]->NewIdentity()) << "the third identity from this address";
  EXPECT_FALSE(at[1]->NewIdentity()) << "the fourth, asked of the other instance";

  // One identity's uploads, spread over both instances, share its allowance of three.
  const int expected[] = {200, 200, 200, 429, 429};
  // Even i goes to the first instance and odd i to the second. Counting separately, they would see
  // three and two uploads and accept all five; a shared count refuses i = 3 and i = 4.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(Status(at[i % 2]->Upload(*ann, UploadBody(LevelRecord(LevelId(i + 1)), ann->id))), expected[i]) << i;
  EXPECT_EQ(Status(at[1]->Upload(*bob, UploadBody(LevelRecord(LevelId(9)), bob->id))), 200) << "another identity";

  // The two instances get the favourites in the order 1, 0, 1. The last is only the second one
  // that instance 1 sees, so the 429 can come only from a shared count.
  EXPECT_EQ(Status(at[1]->Favorite(*bob, bob->id, LevelId(1), true)), 200);
  EXPECT_EQ(Status(at[0]->Favorite(*bob, bob->id, LevelId(2), true)), 200);
  EXPECT_EQ(Status(at[1]->Favorite(*bob, bob->id, LevelId(3), true)), 429);

  // Requests without a token: the address's own allowance of two, shared as well.
  auto anonymous = [&](int i) { return at[i % 2]->http().Post(at[i % 2]->base().c_str(), "{}", "application/json"); };
  // While the allowance lasts the missing token is answered with 401; once it is used up, 429
  // takes its place. The uploads with tokens above have not used any of it.
  EXPECT_EQ(Status(anonymous(0)), 401);
  EXPECT_EQ(Status(anonymous(1)), 401);
  EXPECT_EQ(Status(anonymous(2)), 429);
  EXPECT_EQ(Status(anonymous(3)), 429);
}

TEST_P(InstancesTest, FlagsFromOneAddressCountOnceAcrossInstances) {
  StartServer(With({"--flag-threshold", "2", "--flag-identity-age", "0", "--list-cache-ms", "0", "--trust-forwarded-for"},
                   SharedKey()));
  if (IsSkipped() || HasFatalFailure()) return;
  StartSecond();
  auto ann = api->NewIdentity(), carl = api->NewIdentity(), dave = secondApi->NewIdentity(),
       erin = secondApi->NewIdentity();
  ASSERT_TRUE(ann && carl && dave && erin);
  std::string id = UploadNew(*ann, 1);
  EXPECT_EQ(Status(api->Flag(*carl, carl->id, id, "198.51.100.4")), 200);
  // A different identity on the other instance, but the same address: one counting address, still
  // below the threshold of two.
  EXPECT_EQ(Status(secondApi->Flag(*dave, dave->id, id, "198.51.100.4")), 200);
  EXPECT_EQ(api->ListIds("recent"), std::vector<std::string>{id}) << "one address, though two instances";
  EXPECT_EQ(secondApi->ListIds("recent"), std::vector<std::string>{id});
  // The second distinct address reaches the threshold. With the list cache set to 0, both
  // instances must drop the creation at the next read.
  EXPECT_EQ(Status(secondApi->Flag(*erin, erin->id, id, "203.0.113.4")), 200);
  EXPECT_TRUE(api->ListIds("recent").empty());
  EXPECT_TRUE(secondApi->ListIds("recent").empty());
}

INSTANTIATE_TEST_SUITE_P(Postgres, InstancesTest, testing::Values(Backend::Postgres), BackendName);

}  // namespace
}  // namespace srvtest
