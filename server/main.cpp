// tessaly-server: see ServerUsage() (server/config.cpp) or run with --help; "tessaly-server moderate"
// is the operator's command for flagged creations (server/moderate.h).
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sys/resource.h>
#include <string>
#include <vector>

#include "engine/log.h"
#include "server/config.h"
#include "server/level_server.h"
#include "server/moderate.h"

namespace {

// The only memory-mapped file the server writes is SQLite's shared-memory file; when the file can no
// longer be written (made immutable, or no disk space for a new page) the next write to it is a bus
// error. The process cannot go on safely, so it says why and ends with status 1 instead of dying
// silently. The text is made before any request, so the handler only writes it.
char gBusErrorText[1024];
std::size_t gBusErrorLength = 0;

void OnBusError(int) {
  if (write(STDERR_FILENO, gBusErrorText, gBusErrorLength) < 0) {
    // Nothing else can be done inside the handler.
  }
  _exit(1);
}

void CatchBusErrors(const std::string& database) {
  std::string path = database.rfind("sqlite:", 0) == 0 ? database.substr(7) : database;
  bool sqlite = database.find("://") == std::string::npos && database.rfind("postgresql:", 0) != 0;
  std::string text = "[error] tessaly-server stops: a memory-mapped file could not be written (bus error)";
  if (sqlite) text += "; that is the SQLite shared-memory file " + path + "-shm (made unwritable, or the disk is full)";
  text += "\n";
  gBusErrorLength = std::min(text.size(), sizeof gBusErrorText);
  std::memcpy(gBusErrorText, text.data(), gBusErrorLength);
  struct sigaction action {};
  action.sa_handler = OnBusError;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, nullptr);
}

}  // namespace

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

  CatchBusErrors(config.database);
  srv::LevelServer server(config);
  std::string error;
  if (!server.Start(&error)) return 1;
  int received = 0;
  sigwait(&stopSignals, &received);
  eng::Log::info("tessaly-server stopping (signal {0})", received);
  server.Stop();
  return 0;
}
