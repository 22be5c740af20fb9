// Identity tokens: their form, their check, and that the secret never reaches the database.
#include "server/identity.h"
#include "server_harness.h"

namespace srvtest {
namespace {

TEST(IdentityToken, MatchesOnlyItsOwnSecretUnderTheSameServerKey) {
  auto issued = srv::IssueIdentity("eu-1", "");
  ASSERT_TRUE(issued);
  EXPECT_EQ(issued->identityId.rfind("eu-1:", 0), 0u);
  auto parts = srv::SplitToken(issued->token);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->key, issued->key);
  EXPECT_TRUE(srv::TokenMatches(parts->secret, issued->salt, issued->tokenHash, ""));
  std::string wrong = parts->secret;
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  EXPECT_FALSE(srv::TokenMatches(wrong, issued->salt, issued->tokenHash, ""));
  EXPECT_FALSE(srv::TokenMatches(parts->secret, issued->salt, issued->tokenHash, "another server key"));

  auto keyed = srv::IssueIdentity("eu-1", "server key");
  ASSERT_TRUE(keyed);
  auto keyedParts = srv::SplitToken(keyed->token);
  EXPECT_TRUE(srv::TokenMatches(keyedParts->secret, keyed->salt, keyed->tokenHash, "server key"));
  EXPECT_FALSE(srv::TokenMatches(keyedParts->secret, keyed->salt, keyed->tokenHash, ""));
  // The same secret under another salt hashes differently.
  EXPECT_NE(srv::HashTokenSecret(parts->secret, issued->salt, ""), srv::HashTokenSecret(parts->secret, keyed->salt, ""));
}

TEST(IdentityToken, BearerHeaderAndTokenFormsAreStrict) {
  EXPECT_EQ(srv::BearerToken("Bearer abc"), "abc");
  EXPECT_EQ(srv::BearerToken("bearer  abc "), "abc");
  for (const char* bad : {"", "Bearer", "Bearer ", "Basic abc", "Bearerabc", "Token abc"})
    EXPECT_FALSE(srv::BearerToken(bad)) << bad;
  std::string good = std::string(32, 'a') + "." + std::string(64, 'b');
  EXPECT_TRUE(srv::SplitToken(good));
  for (const std::string& bad : {std::string(32, 'a') + std::string(65, 'b'), std::string(32, 'A') + "." + std::string(64, 'b'),
                                 std::string(31, 'a') + "." + std::string(65, 'b'), good + "c", std::string()})
    EXPECT_FALSE(srv::SplitToken(bad)) << bad;
}

class IdentityStorageTest : public ServerTest {};

TEST_P(IdentityStorageTest, TheDatabaseHoldsNoTokenSecret) {
  StartServer();
  auto who = api->NewIdentity();
  ASSERT_TRUE(who);
  auto parts = srv::SplitToken(who->token);
  ASSERT_TRUE(parts);
  UploadNew(*who, 1);
  server->Signal(SIGTERM);
  const std::string bytes = ReadFile(dir.path() / "levels.db") + ReadFile(dir.path() / "levels.db-wal");
  ASSERT_NE(bytes.find(who->id), std::string::npos) << "the identity itself is stored";
  EXPECT_EQ(bytes.find(parts->secret), std::string::npos);
  EXPECT_EQ(server->log().find(parts->secret), std::string::npos) << "nor logged";
}

SERVER_TEST_SQLITE(IdentityStorageTest);

// An installation keeps its identity: POST /identity with the token it holds answers the same
// identity with a new token, and the old token keeps working until the new one has been used, so
// an answer lost on the way never leaves the installation without a working token.
class IdentityRefreshTest : public ServerTest {};

TEST_P(IdentityRefreshTest, ARefreshKeepsTheIdentityAndTheOldTokenWorksUntilTheNewOneIsUsed) {
  StartServer();
  if (IsSkipped() || HasFatalFailure()) return;
  auto ann = api->NewIdentity();
  ASSERT_TRUE(ann);
  const std::string level = UploadNew(*ann, 1);

  auto lost = api->RefreshIdentity(*ann);  // an answer that never reached the device
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->id, ann->id);
  EXPECT_NE(lost->token, ann->token);
  EXPECT_EQ(api->Favorite(*ann, ann->id, level, true)->status, 200);

  RestartServer();
  auto kept = api->RefreshIdentity(*ann);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->id, ann->id);
  EXPECT_NE(kept->token, lost->token);
  EXPECT_EQ(api->Favorite(*ann, ann->id, level, false)->status, 200) << "the old token works until the new one is used";
  // The first use of the new token retires the old one, and the unused one from before.
  EXPECT_EQ(api->Favorite(*kept, ann->id, level, true)->status, 200);
  for (const Identity* stale : {&*ann, &*lost}) {
    auto res = api->Favorite(*stale, ann->id, level, false);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401) << res->body;
  }
  // One identity all along: the favourite counted once, and the upload is still its own to delete.
  auto listed = api->List("recent");
  ASSERT_TRUE(listed && listed->size() == 1u);
  EXPECT_EQ((*listed)[0].numFavorites, 1);
  EXPECT_EQ(api->Delete(*kept, level)->status, 200);
  auto again = api->RefreshIdentity(*kept);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id, ann->id);
}

TEST_P(IdentityRefreshTest, OnlyAValidTokenIsRefreshedAndRefreshesUseNoNewIdentityAllowance) {
  StartServer({"--rate-identity-address", "2/3600"});
  if (IsSkipped() || HasFatalFailure()) return;
  auto ann = api->NewIdentity();
  auto bob = api->NewIdentity();
  ASSERT_TRUE(ann && bob);
  auto parts = srv::SplitToken(ann->token);
  ASSERT_TRUE(parts);
  std::string wrongSecret = parts->secret;
  wrongSecret[0] = wrongSecret[0] == 'a' ? 'b' : 'a';
  const std::string unknownKey = std::string(32, 'c') + "." + parts->secret;
  for (const std::string& header : {std::string("Bearer garbage"), "Bearer " + parts->key + "." + wrongSecret,
                                    "Bearer " + unknownKey, "Basic " + ann->token, std::string("Bearer")}) {
    SCOPED_TRACE(header);
    auto res = api->PostIdentity(header);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401) << res->body;
    EXPECT_EQ(res->header("WWW-Authenticate"), "Bearer");
    EXPECT_EQ(Json::parse(res->body)["error"], "unauthorized");
  }
  // The address has used up its two new identities; refreshing the ones it has still works.
  for (int i = 0; i < 3; ++i) {
    auto refreshed = api->RefreshIdentity(*ann);
    ASSERT_TRUE(refreshed) << i;
    EXPECT_EQ(refreshed->id, ann->id);
    ann = refreshed;
  }
  EXPECT_EQ(api->RefreshIdentity(*bob)->id, bob->id);
  auto third = api->PostIdentity(std::nullopt);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->status, 429);
}

SERVER_TEST_BACKENDS(IdentityRefreshTest);

}  // namespace
}  // namespace srvtest
