/*
 * Builds the server's configuration from defaults, then environment variables, then command-line
 * flags, with later sources overwriting earlier ones. One option table drives the environment
 * pass, the flag lookup and the help text, and each entry holds a setter that checks a value and
 * stores it. The two keys are handled outside the table, and their files are read once all
 * arguments are known. Parsing stops at the first error, and a configuration is returned only
 * after the final cross-field check.
 */
#include "server/config.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/command_line.h"
#include "records/level_wire.h"
#include "server/client_address.h"

namespace srv {
namespace {

using Setter = std::function<std::string(ServerConfig&, const std::string&)>;  // returns an error or ""

// Takes a member pointer, so one function serves all the integer options. Both bounds are
// inclusive and must fit an int, because the parsed number is cast to one.
Setter IntSetter(int ServerConfig::*field, long long min, long long max) {
  return [=](ServerConfig& c, const std::string& v) -> std::string {
    auto n = eng::ParseWholeNumber(v, min, max);
    if (!n) return "expects a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    c.*field = static_cast<int>(*n);
    return "";
  };
}

// Accepts any text, even an empty one. Fields that must not be empty or need a certain form are
// checked later in CheckConfig.
Setter TextSetter(std::string ServerConfig::*field) {
  return [=](ServerConfig& c, const std::string& v) -> std::string {
    c.*field = v;
    return "";
  };
}

// The member pointer is into RateLimits, so the value lands in the config's nested rateLimits.
Setter RateSetter(RateLimit RateLimits::*field) {
  return [=](ServerConfig& c, const std::string& v) -> std::string {
    auto r = ParseRateLimit(v);
    if (!r) return "expects COUNT/SECONDS (for example 10/60) or off";
    c.rateLimits.*field = *r;
    return "";
  };
}

// The words are matched exactly and in lower case, so "TRUE" or an empty environment variable is
// an error, not false.
Setter BoolSetter(bool ServerConfig::*field) {
  return [=](ServerConfig& c, const std::string& v) -> std::string {
    if (v == "1" || v == "true" || v == "yes" || v == "on") c.*field = true;
    else if (v == "0" || v == "false" || v == "no" || v == "off") c.*field = false;
    else return "expects true or false";
    return "";
  };
}

// One row of the option table. A new row is picked up by the environment pass, the flag lookup and
// the help text without further code.
struct Option {
  const char* flag;       // without the leading "--"
  const char* env;        // environment variable, or nullptr
  // Also decides the parsing: with nullptr, the flag never takes the following argument as its
  // value.
  const char* argName;    // nullptr for a switch without a value
  const char* help;
  // Returns the end of an error sentence; the caller puts the flag or variable name in front and
  // the rejected value behind.
  Setter set;
};

const std::vector<Option>& Options() {
  // Built on the first call and kept for the life of the process, so the pointers FindOption
  // returns stay valid. The order here is the order in the help text.
  static const std::vector<Option> options = {
      {"bind", "TESSALY_SERVER_BIND", "ADDR", "address to listen on (default 127.0.0.1; 0.0.0.0 for all)",
       TextSetter(&ServerConfig::bindAddress)},
      {"port", "TESSALY_SERVER_PORT", "N", "TCP port (default 8080; 0 picks a free one)",
       IntSetter(&ServerConfig::port, 0, 65535)},
      {"port-file", "TESSALY_SERVER_PORT_FILE", "FILE", "write the bound port to FILE once listening",
       TextSetter(&ServerConfig::portFile)},
      {"db", "TESSALY_SERVER_DB", "DB",
       "database: a SQLite file (PATH or sqlite:PATH, default tessaly-server.db) or a PostgreSQL URL "
       "(postgresql://...); prefer the environment variable or PGPASSWORD for passwords",
       TextSetter(&ServerConfig::database)},
      {"resources", "TESSALY_SERVER_RESOURCES", "DIR",
       "serve GET /<bucket>/<version>/<segment>/<file>.json from DIR (default: no resource store)",
       TextSetter(&ServerConfig::resourcesDir)},
      {"web", "TESSALY_SERVER_WEB", "DIR",
       "serve the browser build of the game from DIR on the same origin (default: no page)",
       TextSetter(&ServerConfig::webDir)},
      {"web-isolation", "TESSALY_SERVER_WEB_ISOLATION", nullptr,
       "send the cross-origin isolation headers with the page, which threads in the browser need",
       BoolSetter(&ServerConfig::webIsolation)},
      {"text-check-dir", "TESSALY_SERVER_TEXT_CHECK_DIR", "DIR",
       "folder holding words.txt, tlds.txt and names.txt (default: the repository's assets/text_check)",
       TextSetter(&ServerConfig::textCheckDir)},
      {"base-path", "TESSALY_SERVER_BASE_PATH", "PATH", "path of the level service, ending in /prod/levels",
       TextSetter(&ServerConfig::basePath)},
      {"region", "TESSALY_SERVER_REGION", "CODE", "region code in front of issued identity ids (default local)",
       TextSetter(&ServerConfig::region)},
      {"list-limit", "TESSALY_SERVER_LIST_LIMIT", "N", "most creations in one list answer (default 100)",
       IntSetter(&ServerConfig::listLimit, 1, static_cast<int>(wire::kMaxListItems))},
      {"flag-threshold", "TESSALY_SERVER_FLAG_THRESHOLD", "N",
       "distinct flags that take a creation off the lists (default 3)",
       IntSetter(&ServerConfig::flagThreshold, 1, 1000000)},
      {"max-bodies", "TESSALY_SERVER_MAX_BODIES", "N", "most bodies in an uploaded universe (default 500)",
       IntSetter(&ServerConfig::maxBodies, 0, static_cast<int>(wire::kMaxBodies))},
      {"threads", "TESSALY_SERVER_THREADS", "N", "requests run at once (default 8)",
       IntSetter(&ServerConfig::threads, 1, 1024)},
      {"io-threads", "TESSALY_SERVER_IO_THREADS", "N", "threads kept free to read and write connections while requests run (default 4)",
       IntSetter(&ServerConfig::ioThreads, 1, 64)},
      {"max-connections", "TESSALY_SERVER_MAX_CONNECTIONS", "N",
       "most connections open at once (default 10000; also bounded by the descriptor limit)",
       IntSetter(&ServerConfig::maxConnections, 1, 1000000)},
      {"max-connections-per-address", "TESSALY_SERVER_MAX_CONNECTIONS_PER_ADDRESS", "N",
       "most connections from one client address (default 256; 0 for no cap); a trusted proxy's count only "
       "towards --max-connections",
       IntSetter(&ServerConfig::maxConnectionsPerAddress, 0, 1000000)},
      {"keep-alive-ms", "TESSALY_SERVER_KEEP_ALIVE_MS", "N",
       "how long an idle connection is kept open, in milliseconds (default 5000)",
       IntSetter(&ServerConfig::keepAliveMillis, 100, 3600000)},
      {"header-timeout-ms", "TESSALY_SERVER_HEADER_TIMEOUT_MS", "N",
       "time for a request header to arrive once it has started, in milliseconds (default 10000)",
       IntSetter(&ServerConfig::headerTimeoutMillis, 100, 3600000)},
      {"body-timeout-ms", "TESSALY_SERVER_BODY_TIMEOUT_MS", "N",
       "time for a request body to arrive after its header, in milliseconds (default 30000)",
       IntSetter(&ServerConfig::bodyTimeoutMillis, 100, 3600000)},
      {"db-connections", "TESSALY_SERVER_DB_CONNECTIONS", "N", "database connections (default 4)",
       IntSetter(&ServerConfig::dbConnections, 1, 256)},
      {"list-cache-ms", "TESSALY_SERVER_LIST_CACHE_MS", "N",
       "how long this instance reuses a list answer, in milliseconds (default 2000; 0 off)",
       IntSetter(&ServerConfig::listCacheMillis, 0, 3600000)},
      {"flag-identity-age", "TESSALY_SERVER_FLAG_IDENTITY_AGE", "SECONDS",
       "how old an identity must be before its flags count towards hiding (default 3600)",
       IntSetter(&ServerConfig::flagIdentityAgeSeconds, 0, 86400 * 366)},
      {"trust-forwarded-for", "TESSALY_SERVER_TRUST_FORWARDED_FOR", nullptr,
       "take the client address from X-Forwarded-For when the connection comes from a trusted proxy",
       BoolSetter(&ServerConfig::trustForwardedFor)},
      {"trusted-proxies", "TESSALY_SERVER_TRUSTED_PROXIES", "LIST",
       "addresses or ADDR/BITS ranges of the proxies whose X-Forwarded-For is believed, comma-separated "
       "(default 127.0.0.0/8,::1: a proxy on this machine)",
       TextSetter(&ServerConfig::trustedProxies)},
      {"rate-upload", "TESSALY_SERVER_RATE_UPLOAD", "N/S", "uploads and deletes per identity (default 10/60)",
       RateSetter(&RateLimits::uploadPerIdentity)},
      {"rate-upload-address", "TESSALY_SERVER_RATE_UPLOAD_ADDRESS", "N/S",
       "uploads and deletes per client address (default 30/60)", RateSetter(&RateLimits::uploadPerAddress)},
      {"rate-favorite", "TESSALY_SERVER_RATE_FAVORITE", "N/S",
       "favourites and unfavourites per identity (default 60/60)", RateSetter(&RateLimits::favoritePerIdentity)},
      {"rate-favorite-address", "TESSALY_SERVER_RATE_FAVORITE_ADDRESS", "N/S",
       "favourites and unfavourites per client address (default 300/60)",
       RateSetter(&RateLimits::favoritePerAddress)},
      {"rate-flag", "TESSALY_SERVER_RATE_FLAG", "N/S", "flags per identity (default 20/60)",
       RateSetter(&RateLimits::flagPerIdentity)},
      {"rate-flag-address", "TESSALY_SERVER_RATE_FLAG_ADDRESS", "N/S", "flags per client address (default 60/60)",
       RateSetter(&RateLimits::flagPerAddress)},
      {"rate-identity-address", "TESSALY_SERVER_RATE_IDENTITY_ADDRESS", "N/S",
       "identities issued per client address (default 20/3600)", RateSetter(&RateLimits::identityPerAddress)},
  };
  return options;
}

// `flag` comes without its leading dashes and without any "=value" part; the match is exact, so
// abbreviations are not accepted.
const Option* FindOption(const std::string& flag) {
  for (const auto& o : Options())
    if (flag == o.flag) return &o;
  return nullptr;
}

// An empty result is not a failure in itself, since an empty file gives one too. Callers must look
// at `error`, which is set only when the file cannot be opened.
std::string ReadSecretFile(const std::string& path, std::string& error, const char* what = "token secret") {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::string("cannot read the ") + what + " file " + path;
    return "";
  }
  std::ostringstream text;
  text << in.rdbuf();
  // Line breaks at the end are removed, because editors and shell commands often add one and it
  // would change the key. Spaces and line breaks elsewhere remain part of the secret.
  std::string secret = text.str();
  while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r')) secret.pop_back();
  return secret;
}

// Checks what a single setter cannot, and runs on the merged result so that defaults, environment
// and flags are held to the same rules. Returns the first problem found, or an empty string.
std::string CheckConfig(const ServerConfig& c) {
  const std::string suffix = "/prod/levels";
  // The length test comes first: it keeps the subtraction from wrapping below zero and front()
  // from being called on an empty string. The bare suffix passes, and so does something like
  // "/v1/prod/levels".
  if (c.basePath.size() < suffix.size() || c.basePath.compare(c.basePath.size() - suffix.size(), suffix.size(), suffix) != 0 ||
      c.basePath.front() != '/')
    return "--base-path must start with / and end in /prod/levels";
  // The cast to unsigned char matters because std::isalnum is undefined for negative values, which
  // a plain char can hold for non-ASCII bytes.
  for (char ch : c.basePath)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '/' || ch == '-' || ch == '_' || ch == '.'))
      return "--base-path may hold only letters, digits and / - _ .";
  if (c.region.empty() || c.region.size() > 32) return "--region must hold 1 to 32 characters";
  for (char ch : c.region)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_'))
      return "--region may hold only letters, digits, - and _";
  if (c.bindAddress.empty()) return "--bind needs an address";
  std::string rangeError;
  // Parsed here only to report a bad list at startup; the ranges are thrown away and the config
  // keeps the text.
  if (!AddressRanges::Parse(c.trustedProxies, &rangeError)) return "--trusted-proxies: " + rangeError;
  if (c.database.empty()) return "--db needs a database";
  return "";
}

}  // namespace

// Keeps an unset variable apart from one set to an empty string: the first gives nothing, the
// second an empty value that is still applied.
std::optional<std::string> ProcessEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

std::optional<RateLimit> ParseRateLimit(const std::string& text) {
  // A count of 0 stands for no limit. The numeric form below demands at least 1, so "0/60" is
  // rejected and "off" or "0" is the way to get it.
  if (text == "off" || text == "0") return RateLimit{0, 1};
  auto slash = text.find('/');
  if (slash == std::string::npos) return std::nullopt;
  // "10/60" splits at the first slash into a count of 10 and a period of 60 seconds. The upper
  // bounds keep both numbers within an int.
  auto count = eng::ParseWholeNumber(text.substr(0, slash), 1, 100000000);
  auto seconds = eng::ParseWholeNumber(text.substr(slash + 1), 1, 86400 * 366);
  if (!count || !seconds) return std::nullopt;
  return RateLimit{static_cast<int>(*count), static_cast<int>(*seconds)};
}

// The environment comes in as a function, so callers can supply values other than the process's
// own. On failure only `error` is set, and on a help request only `helpRequested`; `config` is
// filled in the last step.
ConfigResult ParseServerConfig(const std::vector<std::string>& args, const EnvLookup& env) {
  ConfigResult result;
  ServerConfig config;
#ifdef TESSALY_TEXT_CHECK_DIR
  // Set before the environment and flags are read, so either can still replace the built-in
  // folder.
  config.textCheckDir = TESSALY_TEXT_CHECK_DIR;
#endif
  // A bad value in the environment ends parsing even if a flag would have replaced it, and even if
  // --help was given, because this pass runs before any argument is looked at.
  for (const auto& o : Options()) {
    if (!o.env) continue;
    auto value = env(o.env);
    if (!value) continue;
    std::string err = o.set(config, *value);
    if (!err.empty()) {
      result.error = std::string("environment variable ") + o.env + " " + err + " (got \"" + *value + "\")";
      return result;
    }
  }
  // Only the paths are remembered here; the files are opened after the arguments, so a path from
  // the environment that a flag replaces is never read.
  std::string secretFile, addressKeyFile;
  // The keys are read apart from the option table, so no flag takes a key directly and no "got
  // ..." error message can print one.
  if (auto secret = env("TESSALY_SERVER_TOKEN_SECRET")) config.tokenSecret = *secret;
  if (auto file = env("TESSALY_SERVER_TOKEN_SECRET_FILE")) secretFile = *file;
  if (auto key = env("TESSALY_SERVER_ADDRESS_KEY")) config.addressKey = *key;
  if (auto file = env("TESSALY_SERVER_ADDRESS_KEY_FILE")) addressKeyFile = *file;

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (arg == "-h" || arg == "--help") {
      result.helpRequested = true;
      return result;
    }
    // Apart from -h, arguments must begin with two dashes; values of earlier options were already
    // consumed by the loop index.
    if (arg.rfind("--", 0) != 0) {
      result.error = "unexpected argument \"" + arg + "\"";
      return result;
    }
    std::string name = arg.substr(2);
    std::optional<std::string> inlineValue;
    // Splits at the first "=", so a value may itself contain that sign, as database URLs can.
    // "--db=" gives an empty value, which differs from no value at all.
    if (auto eq = name.find('='); eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (name == "token-secret-file" || name == "address-key-file") {
      // The bounds check has to come before the `++i` below, which steps onto the next argument
      // and past it.
      if (!inlineValue && i + 1 >= args.size()) {
        result.error = "--" + name + " needs a FILE";
        return result;
      }
      (name == "token-secret-file" ? secretFile : addressKeyFile) = inlineValue ? *inlineValue : args[++i];
      continue;
    }
    const Option* o = FindOption(name);
    if (!o) {
      result.error = "unknown option --" + name + " (see --help)";
      return result;
    }
    std::string value;
    // A bare switch means true. Turning it off needs the joined form, as in
    // "--web-isolation=false"; with a space, "false" would be reported as an unexpected argument.
    if (!o->argName) {
      value = inlineValue ? *inlineValue : "true";
    } else if (inlineValue) {
      value = *inlineValue;
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like, even if it begins with dashes. If an
      // option is repeated, the last value stays.
      value = args[++i];
    } else {
      result.error = "--" + name + " needs a value " + o->argName;
      return result;
    }
    std::string err = o->set(config, value);
    if (!err.empty()) {
      result.error = "--" + name + " " + err + " (got \"" + value + "\")";
      return result;
    }
  }
  // A key file, whether named by flag or environment, overrides a key given directly in the
  // environment. An empty path means no file was asked for.
  if (!secretFile.empty()) {
    std::string err;
    config.tokenSecret = ReadSecretFile(secretFile, err);
    if (!err.empty()) {
      result.error = err;
      return result;
    }
  }
  if (!addressKeyFile.empty()) {
    std::string err;
    config.addressKey = ReadSecretFile(addressKeyFile, err, "address key");
    if (!err.empty()) {
      result.error = err;
      return result;
    }
  }
  // Runs last, so values that a later source replaced are not held against the user.
  if (std::string err = CheckConfig(config); !err.empty()) {
    result.error = err;
    return result;
  }
  result.config = config;
  return result;
}

std::string ServerUsage() {
  std::ostringstream out;
  out << "Usage: tessaly-server [OPTIONS]\n"
         "       tessaly-server moderate list|restore LEVEL_ID|remove LEVEL_ID [OPTIONS]\n\n"
         "The Tessaly level service, identity issuer and resource store.\n"
         "Every option can also be given by the environment variable shown; a flag wins over it.\n\n";
  for (const auto& o : Options()) {
    // The help column starts at 32 characters: "  --port N" is 10 long and gets 22 spaces. A
    // longer left part gets a single space, so its help text begins further right.
    std::string left = std::string("  --") + o.flag + (o.argName ? std::string(" ") + o.argName : "");
    out << left;
    out << std::string(left.size() < 32 ? 32 - left.size() : 1, ' ') << o.help << "\n";
    if (o.env) out << std::string(32, ' ') << "[" << o.env << "]\n";
  }
  // The key-file options and --help are not in the table, so their help is written by hand and
  // must be kept in step with ParseServerConfig.
  out << "  --token-secret-file FILE      read an extra key for the stored token hashes from FILE\n"
         "                                [TESSALY_SERVER_TOKEN_SECRET_FILE, or the key itself in\n"
         "                                 TESSALY_SERVER_TOKEN_SECRET]; keep it the same across restarts\n"
         "  --address-key-file FILE       read the key of the stored client-address hashes from FILE\n"
         "                                [TESSALY_SERVER_ADDRESS_KEY_FILE, or the key itself in\n"
         "                                 TESSALY_SERVER_ADDRESS_KEY]; default: the token secret; give\n"
         "                                 every instance on one database the same key\n"
         "  -h, --help                    show this text\n";
  return out.str();
}

}  // namespace srv
