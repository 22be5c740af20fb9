// Settings from flags and environment variables, and what the program says about bad ones.
#include "server/config.h"
#include "server_harness.h"

namespace srvtest {
namespace {

// Turns a map into the lookup that ParseServerConfig takes, so a test supplies variables without
// setting them in the process. The lambda holds its own copy, because the parameter is gone once
// this returns. A name not in the map gives nullopt, which differs from a variable set to an empty
// string.
srv::EnvLookup Env(std::map<std::string, std::string> vars) {
  return [vars](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(ServerConfig, FlagsWinOverEnvironmentWhichWinsOverDefaults) {
  // The port comes from both sources, so 9000 rather than 8000 shows the flag winning. The
  // database and token secret come only from the environment. Values are given both as a separate
  // argument and after "=", and the last flag stands alone as a switch.
  auto r = srv::ParseServerConfig({"--port", "9000", "--list-limit=7", "--rate-flag", "5/30", "--trust-forwarded-for"},
                                  Env({{"TESSALY_SERVER_PORT", "8000"},
                                       {"TESSALY_SERVER_DB", "postgresql://db/levels"},
                                       {"TESSALY_SERVER_TOKEN_SECRET", "k3y"}}));
  ASSERT_TRUE(r.config) << r.error;
  EXPECT_EQ(r.config->port, 9000);
  EXPECT_EQ(r.config->database, "postgresql://db/levels");
  EXPECT_EQ(r.config->listLimit, 7);
  // Neither a flag nor a variable sets this, so 3 is the default; the base path, identity age,
  // proxies and address key below are defaults too.
  EXPECT_EQ(r.config->flagThreshold, 3);
  // "5/30" is split at the slash into a count of 5 and a window of 30 seconds.
  EXPECT_EQ(r.config->rateLimits.flagPerIdentity.count, 5);
  EXPECT_EQ(r.config->rateLimits.flagPerIdentity.seconds, 30);
  EXPECT_TRUE(r.config->trustForwardedFor);
  EXPECT_EQ(r.config->tokenSecret, "k3y");
  EXPECT_EQ(r.config->basePath, "/prod/levels");
  EXPECT_EQ(r.config->flagIdentityAgeSeconds, 3600);
  EXPECT_EQ(r.config->trustedProxies, "127.0.0.0/8,::1");
  EXPECT_EQ(r.config->addressKey, "");

  // Sets what the first parse left at its defaults. The proxy list comes back as typed, with the
  // space after its comma.
  auto keyed = srv::ParseServerConfig({"--flag-identity-age", "60", "--trusted-proxies", "10.1.0.0/16, fd00::/8"},
                                      Env({{"TESSALY_SERVER_ADDRESS_KEY", "addr-k3y"}}));
  ASSERT_TRUE(keyed.config) << keyed.error;
  EXPECT_EQ(keyed.config->flagIdentityAgeSeconds, 60);
  EXPECT_EQ(keyed.config->trustedProxies, "10.1.0.0/16, fd00::/8");
  EXPECT_EQ(keyed.config->addressKey, "addr-k3y");
}

TEST(ServerConfig, BadSettingsGiveAnErrorNamingThem) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    // A fragment the error must contain: usually the flag's name, but the variable's name when the
    // bad value came from the environment.
    const char* errorPart;
  };
  // Several values sit just past a limit: 70000 is above the highest port, 65535, and a /40 prefix
  // is longer than the 32 bits of an IPv4 address.
  const Case cases[] = {
      {{"--port", "70000"}, {}, "--port"},
      {{"--port", "80x"}, {}, "--port"},
      {{"--port"}, {}, "--port needs a value"},
      {{"--list-limit", "0"}, {}, "--list-limit"},
      {{"--flag-threshold", "-1"}, {}, "--flag-threshold"},
      {{"--rate-upload", "ten"}, {}, "--rate-upload"},
      {{"--rate-upload", "10/0"}, {}, "--rate-upload"},
      {{"--base-path", "/levels"}, {}, "/prod/levels"},
      {{"--base-path", "/a b/prod/levels"}, {}, "--base-path"},
      {{"--region", "eu west"}, {}, "--region"},
      {{"--trust-forwarded-for=maybe"}, {}, "--trust-forwarded-for"},
      {{"--no-such-flag"}, {}, "unknown option --no-such-flag"},
      {{"stray"}, {}, "unexpected argument"},
      {{"--token-secret-file", "/nonexistent/secret"}, {}, "token secret file"},
      {{"--address-key-file", "/nonexistent/key"}, {}, "address key file"},
      {{"--trusted-proxies", "10.0.0.0/40"}, {}, "--trusted-proxies"},
      {{"--trusted-proxies", "proxy.example"}, {}, "--trusted-proxies"},
      {{"--flag-identity-age", "-1"}, {}, "--flag-identity-age"},
      {{}, {{"TESSALY_SERVER_LIST_LIMIT", "lots"}}, "TESSALY_SERVER_LIST_LIMIT"},
  };
  for (const auto& c : cases) {
    auto r = srv::ParseServerConfig(c.args, Env(c.env));
    EXPECT_FALSE(r.config) << c.errorPart;
    EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
  }
}

TEST(ServerProgram, ExitsWithAClearMessageOnBadFlagsOrAnUnusableSetting) {
  std::string out;
  // Exit status 2 means the command line could not be parsed; 1, below, means the settings parsed
  // but could not be used.
  EXPECT_EQ(RunServerToEnd({"--list-limit", "none"}, &out), 2);
  EXPECT_NE(out.find("--list-limit expects a whole number"), std::string::npos) << out;
  EXPECT_NE(out.find("--help"), std::string::npos) << out;

  // Port 0 lets the system pick a free port, so a port already in use cannot be what makes the
  // start fail.
  EXPECT_EQ(RunServerToEnd({"--port", "0", "--db", "sqlite:/nonexistent/dir/levels.db"}, &out), 1);
  EXPECT_NE(out.find("cannot open the SQLite database"), std::string::npos) << out;

  EXPECT_EQ(RunServerToEnd({"--port", "0", "--resources", "/nonexistent/resources"}, &out), 1);
  EXPECT_NE(out.find("resource folder"), std::string::npos) << out;

  EXPECT_EQ(RunServerToEnd({"--help"}, &out), 0);
  EXPECT_NE(out.find("--flag-threshold"), std::string::npos);
}

}  // namespace
}  // namespace srvtest
