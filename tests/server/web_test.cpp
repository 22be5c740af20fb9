// The browser build served by tessaly-server --web DIR next to the level service, as a browser asks
// for it.

#include "server_harness.h"

namespace srvtest {
namespace {

namespace fs = std::filesystem;

class WebTest : public ServerTest {
 protected:
  void SetUp() override {
    page = dir.path() / "page";
    // The compressed siblings hold marker texts, not real compressed data: the service never looks
    // inside them, it only picks one.
    WriteFile(page / "index.html", "<!doctype html><title>Tessaly</title>");
    WriteFile(page / "tessaly.3f9c2a7b.wasm", "wasm-plain");
    WriteFile(page / "tessaly.3f9c2a7b.wasm.gz", "wasm-gzip");
    WriteFile(page / "tessaly.3f9c2a7b.wasm.br", "wasm-brotli");
    WriteFile(page / "tessaly.3f9c2a7b.data", "data");
    // This script gets a gzip sibling but no brotli one, so a client that accepts both must be
    // given gzip.
    WriteFile(page / "tessaly.js", "js-plain");
    WriteFile(page / "tessaly.js.gz", "js-gzip");
    WriteFile(page / "sw.js", "self.addEventListener('fetch', () => {});");
    WriteFile(page / "manifest.webmanifest", "{}");
    WriteFile(page / "style-9a8b7c6d5e.css", "body{}");
    WriteFile(page / "icon.svg", "<svg/>");
    WriteFile(page / "favicon.ico", "ico");
    WriteFile(page / "icons" / "192.png", "png");
    WriteFile(page / "levels.json", "[]");
    WriteFile(page / "help" / "index.html", "help");
    WriteFile(page / ".hidden", "hidden");
    WriteFile(dir.path() / "secret.txt", "SECRET");
  }

  void StartWith(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--web", page.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    StartServer(args);
  }

  fs::path page;
};

TEST_P(WebTest, FilesComeWithTheirTypeEncodingAndCaching) {
  // A fatal failure inside StartWith returns only from StartWith, so this wrapper is what ends the
  // test before it uses api.
  ASSERT_NO_FATAL_FAILURE(StartWith({}));
  // 31536000 seconds are 365 days. The table expects this for names that carry a tag, such as
  // 3f9c2a7b or 9a8b7c6d5e, and no-cache for plain names, which a browser must then revalidate
  // before reuse. The cases keep pointers into this string, so it has to outlive them.
  const std::string immutable = "public, max-age=31536000, immutable";
  struct Case {
    const char* path;
    const char* acceptEncoding;
    const char* body;
    const char* contentType;
    const char* contentEncoding;  // "" for none
    const char* cacheControl;
  };
  // The encoding cases follow the weights of Accept-Encoding. A coding without q counts as 1, so
  // "br;q=0.5, gzip" picks gzip; q=0 forbids a coding, so two zeros leave the plain file. With
  // equal weights, or a lone star, brotli wins. The query in /tessaly.js?v=2 plays no part in
  // finding the file.
  const Case cases[] = {
      {"/", "", "<!doctype html><title>Tessaly</title>", "text/html; charset=utf-8", "", "no-cache"},
      {"/index.html", "gzip", "<!doctype html><title>Tessaly</title>", "text/html; charset=utf-8", "", "no-cache"},
      {"/tessaly.3f9c2a7b.wasm", "", "wasm-plain", "application/wasm", "", immutable.c_str()},
      {"/tessaly.3f9c2a7b.wasm", "gzip, deflate", "wasm-gzip", "application/wasm", "gzip", immutable.c_str()},
      {"/tessaly.3f9c2a7b.wasm", "gzip, deflate, br", "wasm-brotli", "application/wasm", "br", immutable.c_str()},
      {"/tessaly.3f9c2a7b.wasm", "br;q=0.5, gzip", "wasm-gzip", "application/wasm", "gzip", immutable.c_str()},
      {"/tessaly.3f9c2a7b.wasm", "br;q=0, gzip;q=0", "wasm-plain", "application/wasm", "", immutable.c_str()},
      {"/tessaly.3f9c2a7b.wasm", "*", "wasm-brotli", "application/wasm", "br", immutable.c_str()},
      {"/tessaly.3f9c2a7b.data", "gzip", "data", "application/octet-stream", "", immutable.c_str()},
      {"/tessaly.js", "br, gzip", "js-gzip", "text/javascript; charset=utf-8", "gzip", "no-cache"},
      {"/tessaly.js?v=2", "", "js-plain", "text/javascript; charset=utf-8", "", "no-cache"},
      {"/sw.js", "", "self.addEventListener('fetch', () => {});", "text/javascript; charset=utf-8", "", "no-cache"},
      {"/manifest.webmanifest", "", "{}", "application/manifest+json; charset=utf-8", "", "no-cache"},
      {"/style-9a8b7c6d5e.css", "", "body{}", "text/css; charset=utf-8", "", immutable.c_str()},
      {"/icon.svg", "", "<svg/>", "image/svg+xml; charset=utf-8", "", "no-cache"},
      {"/favicon.ico", "", "ico", "image/x-icon", "", "no-cache"},
      {"/icons/192.png", "", "png", "image/png", "", "no-cache"},
      {"/levels.json", "", "[]", "application/json; charset=utf-8", "", "no-cache"},
      {"/help/", "", "help", "text/html; charset=utf-8", "", "no-cache"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " Accept-Encoding: " + c.acceptEncoding);
    TestHeaders headers;
    // An empty entry leaves the header out instead of sending it with an empty value.
    if (*c.acceptEncoding) headers.emplace_back("Accept-Encoding", c.acceptEncoding);
    auto res = api->http().Get(c.path, headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, c.body);
    EXPECT_EQ(res->header("Content-Type"), c.contentType);
    EXPECT_EQ(res->header("Content-Encoding"), c.contentEncoding);
    EXPECT_EQ(res->header("Cache-Control"), c.cacheControl);
    // nosniff holds the browser to the declared type, so a wrong Content-Type would keep scripts
    // and styles from loading.
    EXPECT_EQ(res->header("X-Content-Type-Options"), "nosniff");
    // Isolation is off unless asked for; IsolationHeadersComeWithTheSetting covers the other side.
    EXPECT_FALSE(res->hasHeader("Cross-Origin-Opener-Policy"));
  }
  // A file with compressed siblings tells caches that the answer depends on Accept-Encoding.
  EXPECT_EQ(api->http().Get("/tessaly.js")->header("Vary"), "Accept-Encoding");
  // The level service is still there beside the page.
  auto health = api->http().Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  auto list = api->http().Get("/prod/levels/recent");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->status, 200);
}

TEST_P(WebTest, NothingOutsideThePageOrHiddenInItIsServed) {
  ASSERT_NO_FATAL_FAILURE(StartWith({}));
  // Encoded, %2e is a dot, %2f a slash and %5c a backslash, so a test for ".." on the raw path
  // would miss them. For example, /help/..%2f..%2fsecret.txt climbs from help to the page and on
  // to the folder holding secret.txt. %00 is a zero byte, at which a C string would end and leave
  // /index.html.
  const char* paths[] = {"/../secret.txt",       "/%2e%2e/secret.txt", "/help/..%2f..%2fsecret.txt",
                         "/help/%2e%2e/%2e%2e/secret.txt", "/.hidden",  "/icons/..%5c..%5csecret.txt",
                         "/missing.js",          "/icons",             "//etc/passwd",
                         "/index.html%00.png"};
  for (const char* path : paths) {
    auto res = api->http().Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_TRUE(res->status == 400 || res->status == 404) << path << " answered " << res->status;
    // The marker is in capitals while the paths use small letters, so an error text that repeats
    // the path is not taken for leaked content.
    EXPECT_EQ(res->body.find("SECRET"), std::string::npos) << path;
    // Compared as a whole, because an error text that repeats /.hidden would contain the word.
    EXPECT_NE(res->body, "hidden") << path;
  }
}

TEST_P(WebTest, UnchangedFilesAreRevalidatedAndChangedOnesServedAnew) {
  ASSERT_NO_FATAL_FAILURE(StartWith({}));
  auto first = api->http().Get("/index.html");
  ASSERT_TRUE(first);
  std::string etag = first->header("ETag");
  ASSERT_FALSE(etag.empty());
  auto again = api->http().Get("/index.html", {{"If-None-Match", etag}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 304);
  EXPECT_EQ(again->body, "");
  // A cache refreshes its stored headers from a 304, so the caching rule has to come with it
  // again.
  EXPECT_EQ(again->header("Cache-Control"), "no-cache");

  // A new build of the page is served at once, under a new tag.
  WriteFile(page / "index.html", "<!doctype html><title>Tessaly, rebuilt</title>");
  // The old tag is sent on purpose: a server that still held it as current would answer 304 and
  // leave the browser on the old page. The new text is also longer, so the change shows in more
  // than the file's time.
  auto rebuilt = api->http().Get("/index.html", {{"If-None-Match", etag}});
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt->status, 200);
  EXPECT_EQ(rebuilt->body, "<!doctype html><title>Tessaly, rebuilt</title>");
  EXPECT_NE(rebuilt->header("ETag"), etag);
}

TEST_P(WebTest, IsolationHeadersComeWithTheSetting) {
  ASSERT_NO_FATAL_FAILURE(StartWith({"--web-isolation"}));
  // Browsers isolate a page only when both headers are present, and the setting has to reach the
  // page, the module and the worker script alike.
  for (const char* path : {"/", "/tessaly.3f9c2a7b.wasm", "/sw.js"}) {
    auto res = api->http().Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_EQ(res->header("Cross-Origin-Opener-Policy"), "same-origin") << path;
    EXPECT_EQ(res->header("Cross-Origin-Embedder-Policy"), "require-corp") << path;
  }
}

TEST(WebSettings, AMissingFolderStopsTheStart) {
  TempDir dir;
  std::string output;
  // Port 0 lets the system pick a free port, and the database path lies in an existing folder, so
  // the missing web folder is what is left to stop the start.
  int code = RunServerToEnd({"--port", "0", "--db", (dir.path() / "x.db").string(), "--web",
                             (dir.path() / "no-such-folder").string()},
                            &output);
  EXPECT_EQ(code, 1);
  EXPECT_NE(output.find("web folder"), std::string::npos) << output;
}

SERVER_TEST_SQLITE(WebTest);

}  // namespace
}  // namespace srvtest
