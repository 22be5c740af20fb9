#pragma once
// Settings of tessaly-server, read from command-line flags and environment variables (flags win).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "records/level_wire.h"

namespace srv {

// At most `count` events in any `seconds`-long stretch, with the allowance refilled evenly.
struct RateLimit {
  int count = 0;
  int seconds = 1;
  bool enabled() const { return count > 0; }
};

struct RateLimits {
  RateLimit uploadPerIdentity{10, 60};
  RateLimit uploadPerAddress{30, 60};
  RateLimit favoritePerIdentity{60, 60};
  RateLimit favoritePerAddress{300, 60};
  RateLimit flagPerIdentity{20, 60};
  RateLimit flagPerAddress{60, 60};
  RateLimit identityPerAddress{20, 3600};
};

struct ServerConfig {
  std::string bindAddress = "127.0.0.1";
  int port = 8080;                       // 0 picks a free port
  std::string portFile;                  // written with the bound port once listening
  std::string database = "tessaly-server.db";  // a SQLite path, "sqlite:PATH" or a PostgreSQL URL
  std::string resourcesDir;              // empty: no resource store
  std::string webDir;                    // empty: no page; else the browser build served from here
  bool webIsolation = false;             // cross-origin isolation headers on the page's files
  std::string textCheckDir;              // folder with words.txt and tlds.txt
  std::string basePath = "/prod/levels";
  std::string region = "local";          // the region code in front of every identity id
  int listLimit = 100;                   // items; answers are also held to wire::kMaxListAnswerBytes
  int flagThreshold = 3;
  std::size_t maxUploadBytes = wire::kMaxUploadBytes;
  int maxBodies = static_cast<int>(wire::kMaxBodies);
  int threads = 8;                       // requests run at once (they may wait on the database)
  int ioThreads = 4;                     // threads kept free to read and write while requests run
  int maxConnections = 10000;            // open connections at once; more are refused with 503
  int maxConnectionsPerAddress = 256;    // from one client address (0: no cap); trusted proxies are not capped
  int keepAliveMillis = 5000;            // an idle connection is closed after this
  int headerTimeoutMillis = 10000;       // a request header must arrive within this
  int bodyTimeoutMillis = 30000;         // and its body within this after the header
  int dbConnections = 4;
  int listCacheMillis = 2000;            // 0: every list request reads the database
  bool trustForwardedFor = false;        // take the client address from X-Forwarded-For
  std::string trustedProxies = "127.0.0.0/8,::1";  // the peers whose X-Forwarded-For is believed
  std::string tokenSecret;               // optional extra key mixed into every stored token hash
  std::string addressKey;                // key of the stored address hashes (empty: the token secret)
  int flagIdentityAgeSeconds = 3600;     // an identity's flags count towards hiding from this age on
  RateLimits rateLimits;
};

struct ConfigResult {
  std::optional<ServerConfig> config;    // empty on error or when only help was asked for
  std::string error;                     // the reason when the settings are bad
  bool helpRequested = false;
};

using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The process environment.
std::optional<std::string> ProcessEnv(const std::string& name);

// Environment first, then flags over it. `args` excludes the program name.
ConfigResult ParseServerConfig(const std::vector<std::string>& args, const EnvLookup& env = ProcessEnv);

std::string ServerUsage();

// "10/60" -> 10 events per 60 seconds; "0" or "off" disables the limit.
std::optional<RateLimit> ParseRateLimit(const std::string& text);

}  // namespace srv
