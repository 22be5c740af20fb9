#include "app/embedded_service.h"

#include <filesystem>

#include "server/level_server.h"

srv::ServerConfig EmbeddedServiceConfig(const std::string& dataDir, const std::string& assetsDir) {
  srv::ServerConfig config;
  config.bindAddress = "127.0.0.1";  // only this device can reach it
  config.port = 0;
  config.database = (std::filesystem::path(dataDir) / "levels-service.sqlite").string();
  config.textCheckDir = (std::filesystem::path(assetsDir) / "text_check").string();
  // A connection the game's client keeps alive holds no thread; two requests at once serve one
  // player, and one thread stays free for the connections.
  config.threads = 2;
  config.ioThreads = 1;
  config.dbConnections = 2;
  return config;
}

EmbeddedLevelService::EmbeddedLevelService() = default;

EmbeddedLevelService::~EmbeddedLevelService() {
  if (_server) _server->Stop();
}

bool EmbeddedLevelService::Start(const std::string& dataDir, const std::string& assetsDir, std::string* error) {
  if (dataDir.empty()) {
    if (error) *error = "no data folder for the service's database";
    return false;
  }
  _server = std::make_unique<srv::LevelServer>(EmbeddedServiceConfig(dataDir, assetsDir));
  if (!_server->Start(error)) {
    _server.reset();
    return false;
  }
  _rootUrl = "http://127.0.0.1:" + std::to_string(_server->port());
  return true;
}
