#include "services/network_manager.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <utility>

#include "engine/log.h"
#include "services/data_manager.h"
#include "services/resource_manager.h"
#include "services/scene_http.h"

namespace {

std::string Quoted(const std::string& body) {
  if (body.size() <= HTTP::kLoggedBodyBytes) return body;
  return body.substr(0, HTTP::kLoggedBodyBytes) + "...";
}

void Send(eng::HttpClient& client, HTTP::Request request, const eng::HttpHeaders& headers, bool withBody,
          HTTP::Callback callback) {
  auto done = [request, callback = std::move(callback)](const eng::HttpResponse& response) {
    HTTP::HandleResponse(request, response, callback);
  };
  if (request.method == "POST") {
    client.Post(request.url, headers, withBody ? request.body : std::string(), std::move(done));
  } else if (request.method == "DELETE") {
    client.Delete(request.url, headers, std::move(done));
  } else {
    client.Get(request.url, headers, std::move(done));
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// HTTP

void HTTP::Post(eng::HttpClient& client, const std::string& url, const std::optional<std::string>& data,
                const eng::HttpHeaders& extraHeaders, Callback callback) {
  Request request{"POST", url, data.value_or("")};
  if (debug) eng::Log::info("Making HTTP POST request. Url: {0}\nData: {1}", url, request.body);
  eng::HttpHeaders headers{{"Content-Type", kJsonContentType}};
  headers.insert(headers.end(), extraHeaders.begin(), extraHeaders.end());
  Send(client, std::move(request), headers, data.has_value(), std::move(callback));
}

void HTTP::Get(eng::HttpClient& client, const std::string& url, Callback callback) {
  if (debug) eng::Log::info("Making HTTP GET request. Url: {0}", url);
  Send(client, Request{"GET", url, ""}, {}, false, std::move(callback));
}

void HTTP::Delete(eng::HttpClient& client, const std::string& url, const eng::HttpHeaders& extraHeaders,
                  Callback callback) {
  if (debug) eng::Log::info("Making HTTP DELETE request. Url: {0}", url);
  Send(client, Request{"DELETE", url, ""}, extraHeaders, false, std::move(callback));
}

bool HTTP::HandleResponse(const Request& request, const eng::HttpResponse& response, const Callback& callback) {
  bool success = response.ok && response.status == 200;
  if (!success) {
    std::string exception = response.error;
    if (exception.empty() && response.ok) exception = "status " + std::to_string(response.status);
    eng::Log::error("HTTP Request failed.\nUrl:{0}\nResponse data: {1}\nException: {2}", request.url,
                    Quoted(response.body), exception);
  } else if (debug) {
    eng::Log::info("HTTP Request succeeded.\nUrl: {0}", request.url);
  }
  if (callback) callback(success, request, response);
  return success;
}

// ---------------------------------------------------------------------------------------------------
// NetworkManager: conversions

std::string NetworkManager::EncodePathSegment(std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size());
  for (unsigned char c : segment) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_' || c == '.' || c == '~' || c == ':';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  // "." and ".." would be read as path steps, not as names.
  if (out == "." || out == "..") {
    std::string dots;
    for (std::size_t i = 0; i < out.size(); ++i) dots += "%2E";
    return dots;
  }
  return out;
}

std::string NetworkManager::ToJsonText(const RequestData& request) { return wire::WriteUpload(request); }

int NetworkManager::CurrentTimestamp() {
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  std::int64_t t = static_cast<std::int64_t>(now.count()) - kTimestampEpochOffset;
  if (t > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (t < 0) return 0;
  return static_cast<int>(t);
}

bool NetworkManager::ReadQueryResponse(std::string_view text, QueryResponseData& out, std::string* error) {
  return wire::ReadListAnswer(text, out, error);
}

std::optional<LevelsData> NetworkManager::GetLevelsData(const std::vector<ResponseItemData>& items,
                                                        std::string* error) {
  return wire::LevelsFromItems(items, error);
}

// ---------------------------------------------------------------------------------------------------
// NetworkManager: service operations

void NetworkManager::Awake() { _http = http ? http : &SceneHttpClient(scene()); }

double NetworkManager::NextRandom() {
  if (random) return random();
  return std::uniform_real_distribution<double>(0.0, 1.0)(_generator);
}

bool NetworkManager::ServiceAvailable(const char* operation) const {
  if (!apiUrl.empty() && _http != nullptr) return true;
  eng::Log::info("No level service is set; {0} is not sent", operation);
  return false;
}

std::optional<eng::HttpHeaders> NetworkManager::AuthHeaders(const char* operation) {
  DataManager* data = DataManager::instance();
  std::optional<std::string> token = data ? data->identityToken() : std::nullopt;
  if (!token) {
    eng::Log::warn("{0} needs this installation's identity at the level service, which it does not have yet",
                   operation);
    if (data) data->SyncUser();
    return std::nullopt;
  }
  return eng::HttpHeaders{{"Authorization", "Bearer " + *token}};
}

std::string NetworkManager::GetFavoriteUrl(const LevelData& levelData) const {
  DataManager* data = DataManager::instance();
  std::string user = data ? data->userId().value_or("") : "";
  return eng::Format("{0}/favorite/{1}/{2}", apiUrl, EncodePathSegment(user), EncodePathSegment(levelData.id));
}

std::string NetworkManager::GetFlagUrl(const LevelData& level) const {
  DataManager* data = DataManager::instance();
  std::string user = data ? data->userId().value_or("") : "";
  return eng::Format("{0}/flag/{1}/{2}", apiUrl, EncodePathSegment(user), EncodePathSegment(level.id));
}

std::string NetworkManager::GetDeleteUrl(const LevelData& level) const {
  return eng::Format("{0}/{1}", apiUrl, EncodePathSegment(level.id));
}

void NetworkManager::SendWrite(const char* operation, const char* method, const std::string& url,
                               const std::optional<std::string>& body, std::function<void()> onSuccess,
                               ResultCallback callback) {
  auto report = [&callback](bool ok) {
    if (callback) callback(ok);
  };
  if (!ServiceAvailable(operation)) return report(false);
  std::optional<eng::HttpHeaders> auth = AuthHeaders(operation);
  if (!auth) return report(false);
  std::weak_ptr<int> alive = life();
  auto done = [alive, onSuccess = std::move(onSuccess), callback = std::move(callback)](
                  bool success, const HTTP::Request&, const eng::HttpResponse&) {
    if (alive.expired()) return;
    if (success && onSuccess) onSuccess();
    if (callback) callback(success);
  };
  if (std::string_view(method) == "POST") {
    HTTP::Post(*_http, url, body, *auth, std::move(done));
  } else {
    HTTP::Delete(*_http, url, *auth, std::move(done));
  }
}

void NetworkManager::UploadLevel(const LevelData& levelData, ResultCallback callback) {
  DataManager* data = DataManager::instance();
  RequestData request{levelData, data ? data->userId().value_or("") : "", CurrentTimestamp()};
  SendWrite("UploadLevel", "POST", apiUrl, ToJsonText(request),
            [levelData] {
              DataManager* d = DataManager::instance();
              if (!d) return;
              LevelsData published = d->userPublicLevels();
              published.levels.push_back(levelData);
              d->setUserPublicLevels(published);
            },
            std::move(callback));
}

void NetworkManager::DeletePublishedLevel(const LevelData& level, ResultCallback callback) {
  std::string id = level.id;
  SendWrite("DeletePublishedLevel", "DELETE", GetDeleteUrl(level), std::nullopt,
            [id] {
              DataManager* d = DataManager::instance();
              if (!d) return;
              LevelsData published = d->userPublicLevels();
              auto& v = published.levels;
              auto it = std::find_if(v.begin(), v.end(), [&id](const LevelData& l) { return l.id == id; });
              if (it == v.end()) return;
              v.erase(it);
              d->setUserPublicLevels(published);
            },
            std::move(callback));
}

void NetworkManager::FavoriteLevel(const LevelData& levelData, ResultCallback callback) {
  SendWrite("FavoriteLevel", "POST", GetFavoriteUrl(levelData), std::nullopt, nullptr, std::move(callback));
}

void NetworkManager::UnfavoriteLevel(const LevelData& levelData, ResultCallback callback) {
  SendWrite("UnfavoriteLevel", "DELETE", GetFavoriteUrl(levelData), std::nullopt, nullptr, std::move(callback));
}

void NetworkManager::FlagLevel(const LevelData& level, ResultCallback callback) {
  SendWrite("FlagLevel", "POST", GetFlagUrl(level), std::nullopt, nullptr, std::move(callback));
}

void NetworkManager::GetRecentPublicLevels(LevelsCallback callback) {
  GetPublicLevels(eng::Format("{0}/recent", apiUrl), std::move(callback));
}

void NetworkManager::GetPopularPublicLevels(LevelsCallback callback) {
  GetPublicLevels(eng::Format("{0}/popular", apiUrl), std::move(callback));
}

void NetworkManager::GetPublicLevels(const std::string& url, LevelsCallback callback) {
  if (!ServiceAvailable("GetPublicLevels")) {
    if (callback) callback(std::nullopt);
    return;
  }
  std::weak_ptr<int> alive = life();
  HTTP::Get(*_http, url,
            [alive, callback = std::move(callback)](bool success, const HTTP::Request& request,
                                                    const eng::HttpResponse& response) {
              if (alive.expired()) return;
              std::optional<LevelsData> levels;
              if (success) {
                QueryResponseData answer;
                std::string error;
                if (!ReadQueryResponse(response.body, answer, &error)) {
                  eng::Log::error("The level list from {0} is not a list answer: {1}", request.url, error);
                } else if (!(levels = GetLevelsData(answer.Items, &error))) {
                  eng::Log::error("The level list from {0} has an unreadable item: {1}", request.url, error);
                }
              }
              if (callback) callback(std::move(levels));
            });
}

// ---------------------------------------------------------------------------------------------------
// NetworkManager: device-only operations

void NetworkManager::SaveLevel(LevelData levelData, bool inPlace, ResultCallback callback, bool keepUniverseData) {
  DataManager* data = DataManager::instance();
  bool ok = false;
  if (data) {
    LevelsData created = data->userCreatedLevels();
    if (!inPlace) {
      created.levels.push_back(levelData);
    } else {
      for (LevelData& stored : created.levels) {
        if (stored.id != levelData.id) continue;
        if (keepUniverseData) levelData.universe = stored.universe;
        stored = levelData;
      }
    }
    ok = data->setUserCreatedLevels(created);
  }
  // The store logs its own failure; the caller is told that the creation was not kept.
  if (callback) callback(ok);
}

void NetworkManager::DeletePrivateLevel(const LevelData& level, ResultCallback callback) {
  DataManager* data = DataManager::instance();
  bool removed = false;
  if (data) {
    LevelsData created = data->userCreatedLevels();
    auto& v = created.levels;
    auto it = std::find_if(v.begin(), v.end(), [&level](const LevelData& l) { return l.id == level.id; });
    if (it != v.end()) {
      v.erase(it);
      removed = data->setUserCreatedLevels(created);
    }
  }
  if (callback) callback(removed);
}

void NetworkManager::DeleteLevel(const LevelData& level, ResultCallback callback) {
  if (level.visibility == LevelVisibility::Private) {
    DeletePrivateLevel(level, std::move(callback));
  } else {
    DeletePublishedLevel(level, std::move(callback));
  }
}

void NetworkManager::ToggleFavoriteLevel(bool favorite, const LevelData& levelData, ResultCallback callback) {
  DataManager* data = DataManager::instance();
  if (data) {
    LevelsData favorites = data->favoriteLevels();
    auto& v = favorites.levels;
    if (favorite) {
      v.push_back(levelData);
    } else {
      auto it = std::find_if(v.begin(), v.end(), [&levelData](const LevelData& l) { return l.id == levelData.id; });
      if (it != v.end()) v.erase(it);
    }
    data->setFavoriteLevels(favorites);
  }
  ResourceManager* resources = ResourceManager::instance();
  double probability = resources ? resources->constants().favorite_post_probability : 0.0;
  if (NextRandom() < probability) {
    if (favorite) {
      FavoriteLevel(levelData, std::move(callback));
    } else {
      UnfavoriteLevel(levelData, std::move(callback));
    }
    return;
  }
  if (callback) callback(true);
}

void NetworkManager::GetUserLevels(const LevelsCallback& callback) {
  DataManager* data = DataManager::instance();
  if (callback) callback(data ? std::optional<LevelsData>(data->userCreatedLevels()) : std::nullopt);
}

void NetworkManager::GetUserPublicLevels(const LevelsCallback& callback) {
  DataManager* data = DataManager::instance();
  if (callback) callback(data ? std::optional<LevelsData>(data->userPublicLevels()) : std::nullopt);
}

void NetworkManager::GetUserFavoriteLevels(const LevelsCallback& callback) {
  DataManager* data = DataManager::instance();
  if (callback) callback(data ? std::optional<LevelsData>(data->favoriteLevels()) : std::nullopt);
}
