/*
 * Runs an AnalyticsManager over a throwaway folder, so that tests can send events and read back
 * the lines each service wrote. AnalyticsScene hands folder, settings, user and dependency answer
 * to the manager before the first tick, and ticks again after waiting for the check. Tests then
 * call the manager and parse its files through Records.
 */
#pragma once
// A scene holding an AnalyticsManager that writes into a fresh temporary data folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine/scene.h"
#include "reporting/analytics_manager.h"

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-analytics-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in the buffer itself, hence the writable string; on failure it
    // returns null and the path stays empty.
    if (char* made = mkdtemp(pattern.data())) _path = made;
  }
  ~TempFolder() {
    // With an error code remove_all reports a failure instead of throwing out of the destructor.
    std::error_code ec;
    if (!_path.empty()) std::filesystem::remove_all(_path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return _path; }

 private:
  std::string _path;
};

// The records a service wrote; empty when it wrote nothing.
inline std::vector<nlohmann::ordered_json> ReadRecords(const std::string& folder, const std::string& file) {
  std::vector<nlohmann::ordered_json> out;
  std::ifstream in(std::filesystem::path(folder) / "analytics" / file);
  std::string line;
  while (std::getline(in, line)) out.push_back(nlohmann::ordered_json::parse(line));
  return out;
}

class AnalyticsScene {
 public:
  explicit AnalyticsScene(AnalyticsDependencyStatus appStatus = AnalyticsDependencyStatus::Available,
                          AnalyticsSettings settings = {}) {
    scene.MakeCurrent();
    analytics = scene.CreateObject("Analytics")->AddComponent<AnalyticsManager>();
    analytics->setDataFolder(folder.path());
    analytics->setSettings(std::move(settings));
    // Reads the member at each call, so a test can change the user midway.
    analytics->setUserSource([this] { return user; });
    analytics->setDependencyCheck([appStatus](const std::string&) { return appStatus; });
    scene.Tick(0.0f);
    // The check answers on its own thread; wait for it (bounded) so tests see a settled service.
    for (int i = 0; i < 5000 && !analytics->dependencyCheckAnswered(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    scene.Tick(0.0f);
  }

  std::vector<nlohmann::ordered_json> Records(const std::string& file) const {
    return ReadRecords(folder.path(), file);
  }

  // Declared before the scene, so it is destroyed after it and the folder outlasts the manager
  // that writes there.
  TempFolder folder;
  AnalyticsUser user{5, 3, "A", ""};
  eng::Scene scene;
  AnalyticsManager* analytics = nullptr;
};
