#pragma once
// The level service inside the game: with no service URL set, a fresh install still publishes,
// browses, favourites and deletes, against the same service on a free loopback port with its
// database in the player's data folder.
#include <memory>
#include <string>

#include "server/config.h"

namespace srv {
class LevelServer;
}

// The service's settings on this device: reachable from this device only, its database in the data
// folder, and threads for one player. The game's tests against the service in their process run
// with the same threads, so what a player's start meets is what they meet.
srv::ServerConfig EmbeddedServiceConfig(const std::string& dataDir, const std::string& assetsDir);

class EmbeddedLevelService {
 public:
  EmbeddedLevelService();
  ~EmbeddedLevelService();
  EmbeddedLevelService(const EmbeddedLevelService&) = delete;
  EmbeddedLevelService& operator=(const EmbeddedLevelService&) = delete;

  // Starts serving; false (with the reason) when the folder, the word lists or a port cannot be had.
  bool Start(const std::string& dataDir, const std::string& assetsDir, std::string* error);
  // "http://127.0.0.1:PORT": the root the game's settings expect.
  const std::string& rootUrl() const { return _rootUrl; }

 private:
  std::unique_ptr<srv::LevelServer> _server;
  std::string _rootUrl;
};
