// The resource store: only /<bucket>/<version>/<segment>/<file>.json, only inside its folder.
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <fstream>

#include "server/resource_store.h"
#include "server_harness.h"

namespace srvtest {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Sends the request line exactly as written, so that no client tidies up the path first.
std::string RawGet(int port, const std::string& target) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return "";
  }
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  send(fd, request.data(), request.size(), 0);
  std::string answer;
  char buf[4096];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return answer;
}

class ResourceStoreTest : public ServerTest {
 protected:
  void SetUp() override {
    root = dir.path() / "resources";
    Write(root / "tessaly-resources" / "1.2.0" / "A" / "Strings.json", R"({"start":"START"})");
    Write(root / "tessaly-resources" / "1.2.0" / "A" / "notes.txt", "not json");
    Write(root / "tessaly-resources" / "1.2.0" / "Strings.json", R"({"one":"level up"})");
    Write(dir.path() / "secret.json", R"({"secret":true})");
    Write(dir.path() / "outside" / "x" / "y" / "Leak.json", R"({"secret":true})");
    fs::create_directories(root / "tessaly-resources" / "1.2.0" / "B");
    fs::create_symlink(dir.path() / "secret.json", root / "tessaly-resources" / "1.2.0" / "B" / "Link.json");
    fs::create_directory_symlink(dir.path() / "outside", root / "linked");
    StartServer({"--resources", root.string()});
  }
  fs::path root;
};

TEST_P(ResourceStoreTest, ServesFilesOfTheFourPartShape) {
  auto res = api->http().Get("/tessaly-resources/1.2.0/A/Strings.json?v=0.8125");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, R"({"start":"START"})");
  EXPECT_EQ(res->get_header_value("Content-Type").rfind("application/json", 0), 0u);
}

TEST_P(ResourceStoreTest, RefusesOtherShapesAndEverythingOutsideTheFolder) {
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
    std::string answer = RawGet(server->port(), target);
    EXPECT_TRUE(answer.rfind("HTTP/1.1 404", 0) == 0 || answer.rfind("HTTP/1.1 400", 0) == 0)
        << target << "\n" << answer;
    EXPECT_EQ(answer.find(R"("secret":true)"), std::string::npos) << target;
    EXPECT_EQ(answer.find("level up"), std::string::npos) << target;
  }
}

TEST(ResourcePath, AcceptsExactlyTheFourPartJsonShape) {
  EXPECT_TRUE(srv::ResourceStore::IsResourcePath("/tessaly-resources-staging/2.0.1/B/Levels.json"));
  for (const char* bad : {"", "/", "/a/b/c/d", "/a/b/c/.json", "/a/b/c/d.json/e", "/a/b/../d.json", "/a/b/c d/e.json",
                          "a/b/c/d.json", "/a/b/c/d.JSON", "/a/b/c/d.json\\x"})
    EXPECT_FALSE(srv::ResourceStore::IsResourcePath(bad)) << bad;
}

SERVER_TEST_SQLITE(ResourceStoreTest);

}  // namespace
}  // namespace srvtest
