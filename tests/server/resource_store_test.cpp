// The resource store: only /<bucket>/<version>/<segment>/<file>.json, only inside its folder.

#include "raw_connection.h"
#include "server/resource_store.h"
#include "server_harness.h"

namespace srvtest {
namespace {

namespace fs = std::filesystem;

// Sends the request line exactly as written, so that no client tidies up the path first. Status 0
// when no answer came.
RawAnswer RawGet(int port, const std::string& target) {
  RawConnection conn(port);
  // Connection: close asks the server to end the connection after one answer. A failed connect
  // also ends here, because Send then fails.
  if (!conn.Send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")) return {};
  return conn.ReadAnswer().value_or(RawAnswer{});
}

class ResourceStoreTest : public ServerTest {
 protected:
  void SetUp() override {
    // The resource folder lies one level below the temporary folder, so secret.json and outside/
    // are real files next to it that must stay out of reach.
    root = dir.path() / "resources";
    WriteFile(root / "tessaly-resources" / "1.2.0" / "A" / "Strings.json", R"({"start":"START"})");
    WriteFile(root / "tessaly-resources" / "1.2.0" / "A" / "notes.txt", "not json");
    // A file inside the folder but one part short. Its text "level up" appears in no other file,
    // so the refusal test can recognise it in an answer.
    WriteFile(root / "tessaly-resources" / "1.2.0" / "Strings.json", R"({"one":"level up"})");
    WriteFile(dir.path() / "secret.json", R"({"secret":true})");
    WriteFile(dir.path() / "outside" / "x" / "y" / "Leak.json", R"({"secret":true})");
    fs::create_directories(root / "tessaly-resources" / "1.2.0" / "B");
    // Both links have request paths of the right four-part shape, so a check of the path text
    // alone would let them through; the target of the link has to be looked at.
    fs::create_symlink(dir.path() / "secret.json", root / "tessaly-resources" / "1.2.0" / "B" / "Link.json");
    fs::create_directory_symlink(dir.path() / "outside", root / "linked");
    StartServer({"--resources", root.string()});
  }
  fs::path root;
};

TEST_P(ResourceStoreTest, ServesFilesOfTheFourPartShape) {
  // The query string must play no part in finding the file.
  auto res = api->http().Get("/tessaly-resources/1.2.0/A/Strings.json?v=0.8125");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, R"({"start":"START"})");
  // Compares only the beginning, so a charset may follow the media type.
  EXPECT_EQ(res->header("Content-Type").rfind("application/json", 0), 0u);
}

TEST_P(ResourceStoreTest, RefusesOtherShapesAndEverythingOutsideTheFolder) {
  // Most of these would reach an existing file if the path were tidied up: with the empty segment
  // dropped, 1.2.0//Strings.json becomes the three-part file.
  const char* targets[] = {
      "/tessaly-resources/1.2.0/A/Missing.json",
      "/tessaly-resources/1.2.0/A/notes.txt",
      "/tessaly-resources/1.2.0/Strings.json",            // three parts
      "/tessaly-resources/1.2.0/A/x/Strings.json",        // five parts
      "/tessaly-resources/1.2.0//Strings.json",           // empty segment
      "/tessaly-resources/1.2.0/../../secret.json",
      "/tessaly-resources/../../../secret.json",
      "/tessaly-resources/1.2.0/A/..%2F..%2F..%2Fsecret.json",
      "/tessaly-resources/1.2.0/%2e%2e/Strings.json",
      "/tessaly-resources/1.2.0/A/.hidden.json",
      "/tessaly-resources/1.2.0/A/%00Strings.json",
      "/tessaly-resources/1.2.0/B/Link.json",              // a link to a file outside
      "/linked/x/y/Leak.json",                              // a linked folder leading outside
      "/tessaly-resources/1.2.0/A/Strings.json/",
      "//tessaly-resources/1.2.0/A/Strings.json",
  };
  for (const char* target : targets) {
    RawAnswer raw = RawGet(server->port(), target);
    const std::string answer = raw.head + "\r\n\r\n" + raw.body;
    // Either refusal will do, but status 0 from RawGet, meaning no answer, fails.
    EXPECT_TRUE(raw.status == 404 || raw.status == 400) << target << "\n" << answer;
    EXPECT_EQ(answer.find(R"("secret":true)"), std::string::npos) << target;
    EXPECT_EQ(answer.find("level up"), std::string::npos) << target;
  }
}

TEST(ResourcePath, AcceptsExactlyTheFourPartJsonShape) {
  EXPECT_TRUE(srv::ResourceStore::IsResourcePath("/tessaly-resources-staging/2.0.1/B/Levels.json"));
  // Near misses of the shape: no extension, nothing before the extension, a fifth part, a dot-dot
  // segment, a space, no leading slash, an upper-case extension, and characters after the
  // extension.
  for (const char* bad : {"", "/", "/a/b/c/d", "/a/b/c/.json", "/a/b/c/d.json/e", "/a/b/../d.json", "/a/b/c d/e.json",
                          "a/b/c/d.json", "/a/b/c/d.JSON", "/a/b/c/d.json\\x"})
    EXPECT_FALSE(srv::ResourceStore::IsResourcePath(bad)) << bad;
}

SERVER_TEST_SQLITE(ResourceStoreTest);

}  // namespace
}  // namespace srvtest
