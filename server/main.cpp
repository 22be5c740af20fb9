// tessaly-server: see ServerUsage() (server/config.cpp) or run with --help; "tessaly-server moderate"
// is the operator's command for flagged creations (server/moderate.h).
#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <string>
#include <vector>

#include "engine/log.h"
#include "server/config.h"
#include "server/level_server.h"
#include "server/moderate.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "moderate")
    return srv::RunModerate(std::vector<std::string>(args.begin() + 1, args.end()), std::cout, std::cerr);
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

  srv::LevelServer server(*parsed.config);
  std::string error;
  if (!server.Start(&error)) return 1;
  int received = 0;
  sigwait(&stopSignals, &received);
  eng::Log::info("tessaly-server stopping (signal {0})", received);
  server.Stop();
  return 0;
}
