// Identity tokens: their form, their check, and that the secret never reaches the database.
#include <fstream>
#include <sstream>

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
  std::string bytes;
  for (const char* file : {"levels.db", "levels.db-wal"}) {
    std::ifstream in(dir.path() / file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    bytes += s.str();
  }
  ASSERT_NE(bytes.find(who->id), std::string::npos) << "the identity itself is stored";
  EXPECT_EQ(bytes.find(parts->secret), std::string::npos);
  EXPECT_EQ(server->log().find(parts->secret), std::string::npos) << "nor logged";
}

SERVER_TEST_SQLITE(IdentityStorageTest);

}  // namespace
}  // namespace srvtest
