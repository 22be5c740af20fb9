// tessaly-server: see ServerUsage() (server/config.cpp) or run with --help.
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sys/resource.h>
#include <string>
#include <vector>

#include "engine/log.h"
#include "server/config.h"
#include "server/level_server.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  srv::ConfigResult parsed = srv::ParseServerConfig(args);
  if (parsed.helpRequested) {
    std::fputs(srv::ServerUsage().c_str(), stdout);
    return 0;
  }
  if (!parsed.config) {
    std::fprintf(stderr, "tessaly-server: %s\n", parsed.error.c_str());
    std::fprintf(stderr, "Run tessaly-server --help for the options.\n");
    return 2;
  }

  // Every thread started from here on inherits the blocked set, so only sigwait below sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  // Every connection holds a descriptor: take what the system allows, and keep the connection cap
  // below it so that the database and the log always find one.
  srv::ServerConfig config = *parsed.config;
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    if (files.rlim_cur < files.rlim_max) {
      files.rlim_cur = files.rlim_max;
      setrlimit(RLIMIT_NOFILE, &files);
      getrlimit(RLIMIT_NOFILE, &files);
    }
    constexpr rlim_t kReserved = 64;
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur > kReserved &&
        static_cast<rlim_t>(config.maxConnections) > files.rlim_cur - kReserved) {
      config.maxConnections = static_cast<int>(files.rlim_cur - kReserved);
      eng::Log::warn("tessaly-server takes at most {0} connections: the descriptor limit is {1}", config.maxConnections,
                     static_cast<unsigned long long>(files.rlim_cur));
    }
  }

  srv::LevelServer server(config);
  std::string error;
  if (!server.Start(&error)) return 1;
  int received = 0;
  sigwait(&stopSignals, &received);
  eng::Log::info("tessaly-server stopping (signal {0})", received);
  server.Stop();
  return 0;
}
