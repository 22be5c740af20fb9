/*
 * Talks to the level service: writes go through SendWrite, list reads through GetPublicLevels. A
 * write leaves the device only when there is a service and an identity token; otherwise its
 * callback gets false at once. After a successful upload or delete the player's published list in
 * the data manager is changed first, and the caller is told afterwards. Awake has to run before
 * the first request, because it chooses the client.
 */
#include "services/network_manager.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/log.h"
#include "services/data_manager.h"
#include "services/resource_manager.h"
#include "services/scene_http.h"

// `http` is looked at only here, so a client set later has no effect. Before this call `_http` is
// null and ServiceAvailable refuses every operation.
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

// Without a token the operation is not queued: SyncUser is asked for an identity, the caller gets
// nothing, and the operation has to be started again once the token is there.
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

// The same URL serves adding and removing a favourite; only the method differs. User "u1" and id
// "a/b" give apiUrl + "/favorite/u1/a%2Fb".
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

// Common path of the service writes. `onSuccess` is the local follow-up to an accepted write and
// may be null, as may `callback`.
void NetworkManager::SendWrite(const char* operation, const char* method, const std::string& url,
                               const std::optional<std::string>& body, std::function<void()> onSuccess,
                               ResultCallback callback) {
  // Holds `callback` by reference, so it can be used only for the early returns, before `callback`
  // is moved into the completion handler.
  auto report = [&callback](bool ok) {
    if (callback) callback(ok);
  };
  if (!ServiceAvailable(operation)) return report(false);
  std::optional<eng::HttpHeaders> auth = AuthHeaders(operation);
  if (!auth) return report(false);
  auto done = eng::WhileAlive(*this, [onSuccess = std::move(onSuccess), callback = std::move(callback)](
                                         bool success, const HTTP::Request&, const eng::HttpResponse&) {
    // The local lists are updated before the caller hears of the success, so a callback that reads
    // them finds the new state.
    if (success && onSuccess) onSuccess();
    if (callback) callback(success);
  });
  // Compared as a string_view because == on two char pointers would compare addresses, not text.
  if (std::string_view(method) == "POST") {
    HTTP::Post(*_http, url, body, *auth, std::move(done));
  } else {
    HTTP::Delete(*_http, url, *auth, std::move(done));
  }
}

void NetworkManager::UploadLevel(const LevelData& levelData, ResultCallback callback) {
  DataManager* data = DataManager::instance();
  RequestData request{levelData, data ? data->userId().value_or("") : "", CurrentTimestamp()};
  // The record is captured by value: the answer can arrive after the caller's `levelData` is gone.
  SendWrite("UploadLevel", "POST", apiUrl, ToJsonText(request),
            [levelData] {
              DataManager* d = DataManager::instance();
              if (!d) return;
              // The list is read when the answer arrives, not when the request is sent, so changes
              // made to it in between are not overwritten.
              LevelsData published = d->userPublicLevels();
              published.levels.push_back(levelData);
              d->setUserPublicLevels(published);
            },
            std::move(callback));
}

// The service decides the result. When the id is not in the local published list, nothing is
// written there and the caller still gets true for an accepted delete.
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

// No local follow-up here or in UnfavoriteLevel: ToggleFavoriteLevel has already changed the
// favourites on the device before it calls either.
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

// Needs a service but no identity, since no Authorization header is sent. The callback gets
// nothing in three cases: no service, a failed request, or an answer that cannot be read.
void NetworkManager::GetPublicLevels(const std::string& url, LevelsCallback callback) {
  if (!ServiceAvailable("GetPublicLevels")) {
    if (callback) callback(std::nullopt);
    return;
  }
  HTTP::Get(*_http, url,
            eng::WhileAlive(*this, [callback = std::move(callback)](bool success, const HTTP::Request& request,
                                                                    const eng::HttpResponse& response) {
              std::optional<LevelsData> levels;
              if (success) {
                QueryResponseData answer;
                std::string error;
                // `levels` stays empty unless both steps succeed. The second condition stores the
                // records and tests them in one go, so its branch runs only when an item was
                // unreadable.
                if (!ReadQueryResponse(response.body, answer, &error)) {
                  eng::Log::error("The level list from {0} is not a list answer: {1}", request.url, error);
                } else if (!(levels = GetLevelsData(answer.Items, &error))) {
                  eng::Log::error("The level list from {0} has an unreadable item: {1}", request.url, error);
                }
              }
              if (callback) callback(std::move(levels));
            }));
}
