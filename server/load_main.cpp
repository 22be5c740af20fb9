// tessaly-server-load: a bounded load test of a tessaly-server on this machine.
//
//   tessaly-server-load --port N [--seed COUNT] [--path /prod/levels/recent] [--connections C]
//                       [--requests R] [--seconds S] [--upload] [--answered FILE]
//
// --seed uploads COUNT creations (under one new identity) before measuring. The measurement sends GET
// requests to --path over C keep-alive connections until R requests are done or S seconds have passed,
// whichever comes first, and prints requests per second and latency percentiles. With --upload each
// connection uploads new creations instead (one identity per connection; the rate limits must be
// off), and --answered writes the id of every upload answered 200 to FILE, one per line, as soon as
// the answer arrives (for counting losses after the server is killed). Only loopback addresses are
// accepted as targets.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine/uuid.h"
#include "records/level_wire.h"
#include "server/identity.h"

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string base = "/prod/levels";
  std::string path = "/prod/levels/recent";
  int seed = 0;
  int connections = 8;
  // The budget is shared by all connections: the defaults come to about 2500 requests on each of
  // the 8.
  long requests = 20000;
  double seconds = 20;
  bool upload = false;
  std::string answeredFile;
};

// One keep-alive connection, blocking: enough for seeding and for a closed-loop measurement.
class Connection {
 public:
  // The write callback is given the address of _body, so the object has to stay where it was built
  // while the handle lives.
  explicit Connection(const Options& o) : _base("http://" + o.host + ":" + std::to_string(o.port)), _curl(curl_easy_init()) {
    // "*" turns proxies off for every host, so a proxy set in the environment cannot end up in the
    // measured path.
    curl_easy_setopt(_curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(_curl, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(_curl, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(_curl, CURLOPT_WRITEFUNCTION, &Connection::Collect);
    curl_easy_setopt(_curl, CURLOPT_WRITEDATA, &_body);
  }
  ~Connection() { curl_easy_cleanup(_curl); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The status (0 when no answer came); the body is in body().
  long Request(const char* method, const std::string& path, const std::string* body, const std::string& token) {
    _body.clear();
    curl_easy_setopt(_curl, CURLOPT_URL, (_base + path).c_str());
    curl_easy_setopt(_curl, CURLOPT_CUSTOMREQUEST, method);
    curl_slist* headers = nullptr;
    if (!token.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
    headers = curl_slist_append(headers, "Content-Type: application/json; charset=UTF-8");
    // A header with no value takes out the one curl would add itself. With "Expect: 100-continue"
    // on a larger body curl may wait for an interim answer, and that wait would count as latency.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(_curl, CURLOPT_HTTPHEADER, headers);
    // curl keeps the pointer and copies nothing, which is enough here because the call blocks
    // until the transfer is over. An empty string still counts as a body and sends a POST of
    // length 0; only a null pointer takes the other branch.
    if (body) {
      curl_easy_setopt(_curl, CURLOPT_POSTFIELDS, body->c_str());
      curl_easy_setopt(_curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
    } else {
      // The handle is reused, so this takes it out of the POST mode that an earlier call may have
      // left.
      curl_easy_setopt(_curl, CURLOPT_HTTPGET, 1L);
      curl_easy_setopt(_curl, CURLOPT_CUSTOMREQUEST, method);
    }
    CURLcode rc = curl_easy_perform(_curl);
    curl_slist_free_all(headers);
    // The error text takes the place of the body, so callers can print body() whether the server
    // refused or never answered.
    if (rc != CURLE_OK) {
      _body = curl_easy_strerror(rc);
      return 0;
    }
    long status = 0;
    curl_easy_getinfo(_curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }
  const std::string& body() const { return _body; }

 private:
  static size_t Collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
  }
  std::string _base;
  CURL* _curl;
  std::string _body;
};

bool IsLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// Makes 12 bodies in a slanted row from (0, 0) to (5.5, -2.75); body 0 is the heavy, absorbing one
// that is not dynamic. Only the id, the creationType (1 for even n, 2 for odd) and the number in
// the title differ between calls, so uploads stay nearly equal in size.
Json Creation(const std::string& id, int n) {
  Json bodies = Json::array();
  for (int i = 0; i < 12; ++i) {
    bodies.push_back({{"type", i == 0 ? 1 : 0},
                      {"position", {{"x", 0.5 * i}, {"y", -0.25 * i}}},
                      {"velocity", {{"x", 0.1}, {"y", 0.2}}},
                      {"dynamic", i != 0},
                      {"effect", 1},
                      {"absorbing", i == 0},
                      {"isZone", false},
                      {"mass", i == 0 ? 10 : 1},
                      {"color", {{"r", 0.2}, {"g", 0.5}, {"b", 0.9}, {"a", 1}}},
                      {"radius", 0.12},
                      {"goal", i == 0 ? 2 : 0},
                      {"fixedOrientation", false}});
  }
  Json record;
  record["id"] = id;
  record["creationType"] = 1 + n % 2;
  record["visibility"] = 2;
  record["title"] = "Load orbit " + std::to_string(n);
  record["description"] = "A universe made by the load tool";
  record["username"] = "loader";
  record["universe"] = {{"bodies", bodies}, {"boundary", {{"radius", 0}}}, {"holdToChangeSize", false},
                        {"collisionsDisabled", false}};
  record["bodyTemplate"] = bodies[1];
  return record;
}

struct Uploader {
  std::string identityId;
  std::string token;
};

// Asks for an identity without a token. The token received later goes into the Authorization
// header and the identityId into the upload's userId. A failure is printed here, so callers just
// stop.
std::optional<Uploader> NewUploader(Connection& client) {
  const std::string empty;
  if (client.Request("POST", "/identity", &empty, "") != 200) {
    std::fprintf(stderr, "cannot get an identity (%s)\n", client.body().c_str());
    return std::nullopt;
  }
  wire::IdentityAnswer who;
  std::string why;
  if (!wire::ReadIdentityAnswer(client.body(), who, &why)) {
    std::fprintf(stderr, "the identity answer cannot be read (%s)\n", why.c_str());
    return std::nullopt;
  }
  return Uploader{who.identityId, who.token};
}

std::string UploadBody(const Uploader& who, const std::string& id, int n) {
  Json body;
  body["creationData"] = Creation(id, n);
  body["userId"] = who.identityId;
  body["timestamp"] = 0;
  return body.dump();
}

// Uploads one after another and gives up at the first failure; creations accepted before that are
// not taken back.
bool Seed(const Options& o) {
  Connection client(o);
  auto uploader = NewUploader(client);
  if (!uploader) return false;
  for (int i = 0; i < o.seed; ++i) {
    const std::string body = UploadBody(*uploader, eng::NewUuid(), i);
    if (client.Request("POST", o.base, &body, uploader->token) != 200) {
      std::fprintf(stderr, "upload %d failed (%s); are the rate limits off?\n", i, client.body().c_str());
      return false;
    }
  }
  std::printf("seeded %d creations\n", o.seed);
  return true;
}

// Each thread sends its next request only after the last one was answered or failed, so at most
// one request per connection is under way. Returns 0 when no request failed, 1 when one did or an
// identity was missing, 2 when the answered file cannot be opened.
int Measure(const Options& o) {
  std::atomic<long> issued{0}, failures{0};
  // Each thread appends only to its own inner vector, so no lock is needed; the outer vector keeps
  // its size while the threads run.
  std::vector<std::vector<double>> latencies(o.connections);
  std::vector<std::optional<Uploader>> uploaders(o.connections);
  // Identities are fetched before the clock starts, so their cost stays out of the figures.
  if (o.upload) {
    Connection client(o);
    for (auto& u : uploaders)
      if (!(u = NewUploader(client))) return 1;
  }
  std::FILE* answered = o.answeredFile.empty() ? nullptr : std::fopen(o.answeredFile.c_str(), "w");
  if (!o.answeredFile.empty() && !answered) {
    std::fprintf(stderr, "cannot write %s\n", o.answeredFile.c_str());
    return 2;
  }
  std::mutex answeredMutex;
  auto start = Clock::now();
  auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
  std::vector<std::thread> threads;
  for (int c = 0; c < o.connections; ++c) {
    // c is captured by value because the loop changes it while the thread runs; the rest is
    // captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, c] {
      Connection client(o);
      auto& mine = latencies[c];
      long n;
      // Taking a number claims it for this thread alone. With R = 100 the numbers 0 to 99 may be
      // sent, and a thread stops at the first one past them. The deadline is checked only between
      // requests, so one already sent may end after it.
      while ((n = issued.fetch_add(1)) < o.requests && Clock::now() < deadline) {
        std::string id = o.upload ? eng::NewUuid() : std::string();
        auto t0 = Clock::now();
        long status;
        if (o.upload) {
          const std::string body = UploadBody(*uploaders[c], id, static_cast<int>(n));
          status = client.Request("POST", o.base, &body, uploaders[c]->token);
        } else {
          status = client.Request("GET", o.path, nullptr, "");
        }
        auto t1 = Clock::now();
        if (status != 200) {
          // fetch_add returns the count before this failure, so the first five over all threads
          // are printed and the rest are only counted.
          if (failures.fetch_add(1) < 5)
            std::fprintf(stderr, "request failed: %s\n",
                         status ? ("status " + std::to_string(status) + " " + client.body().substr(0, 200)).c_str()
                                : client.body().c_str());
          // A refused connection fails at once; without the pause the threads would race through
          // the remaining numbers.
          if (status == 0 && o.upload) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the server is gone
          continue;
        }
        // Only answers with status 200 get here, so the rate and the percentiles leave failures
        // out.
        mine.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        if (answered) {
          std::lock_guard lock(answeredMutex);
          std::fprintf(answered, "%s\n", id.c_str());
          // Flushing hands the line to the system at once, so the id does not sit in this
          // process's buffer.
          std::fflush(answered);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  if (answered) std::fclose(answered);
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  // Nearest rank in the sorted list: with 100 samples p = 0.99 gives 98.01 + 0.5, cut to index 98,
  // the second largest.
  auto pct = [&](double p) {
    if (all.empty()) return 0.0;
    std::size_t i = std::min(all.size() - 1, static_cast<std::size_t>(p * static_cast<double>(all.size() - 1) + 0.5));
    return all[i];
  };
  std::printf("%s %s, %d connections: %zu ok, %ld failed in %.2f s\n", o.upload ? "upload to" : "path",
              o.upload ? o.base.c_str() : o.path.c_str(), o.connections, all.size(), failures.load(), elapsed);
  std::printf("requests/s %.0f   latency ms: p50 %.2f  p90 %.2f  p99 %.2f  max %.2f\n",
              static_cast<double>(all.size()) / elapsed, pct(0.5), pct(0.9), pct(0.99), all.empty() ? 0.0 : all.back());
  return failures.load() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    // The whole text has to be a number: "8x" stops the parse at x and is refused. For
    // whole-number options the cast drops the fraction, so 2.9 connections become 2.
    auto number = [&](double min, double max) {
      std::string v = next();
      char* end = nullptr;
      double d = std::strtod(v.c_str(), &end);
      if (v.empty() || *end != '\0' || d < min || d > max) {
        std::fprintf(stderr, "%s expects a number from %g to %g (got \"%s\")\n", a.c_str(), min, max, v.c_str());
        std::exit(2);
      }
      return d;
    };
    if (a == "--host") o.host = next();
    else if (a == "--port") o.port = static_cast<int>(number(1, 65535));
    else if (a == "--base-path") o.base = next();
    else if (a == "--path") o.path = next();
    else if (a == "--seed") o.seed = static_cast<int>(number(0, 1000000));
    else if (a == "--connections") o.connections = static_cast<int>(number(1, 256));
    else if (a == "--requests") o.requests = static_cast<long>(number(0, 1e8));
    else if (a == "--seconds") o.seconds = number(0.1, 600);
    else if (a == "--upload") o.upload = true;
    else if (a == "--answered") o.answeredFile = next();
    else {
      std::fprintf(stderr, "unknown option %s\nusage: tessaly-server-load --port N [--seed COUNT] [--path PATH] "
                   "[--connections C] [--requests R] [--seconds S] [--upload] [--answered FILE]\n", a.c_str());
      return 2;
    }
  }
  if (o.port == 0) {
    std::fprintf(stderr, "--port is needed\n");
    return 2;
  }
  if (!IsLoopback(o.host)) {
    std::fprintf(stderr, "only loopback targets are allowed (got %s)\n", o.host.c_str());
    return 2;
  }
  // Run once while there is a single thread; otherwise the first curl_easy_init would do it,
  // possibly in several threads at once.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  if (o.seed > 0 && !Seed(o)) return 1;
  // With --seed, --requests 0 fills the server and measures nothing.
  if (o.requests <= 0) return 0;
  return Measure(o);
}
