#pragma once
// The game's one client of the level service, and the one door to the creation lists kept on the
// device (the player's saved creations, published creations and favourites).
//
// Every operation reports through its callback, never by throwing. Service operations call back from
// the HTTP client's poll on the main thread; device-only operations, and service operations that
// cannot be sent at all (no service configured, no identity yet), call back before they return.
//
// Writes to the service carry "Authorization: Bearer <identity token>": the service accepts a
// favourite, unfavourite or flag only for the token's own user, and a delete only from the uploader.
// The token is never logged; the request logs show the URL and the body only.
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/behavior.h"
#include "engine/http.h"
#include "services/http_request.h"
#include "records/level_wire.h"
#include "services/level_service_link.h"
#include "records/records.h"

class NetworkManager : public Singleton<NetworkManager>, public LevelServiceLink {
 public:
  // The upload body and the list answer, as the level service's wire module writes and reads them.
  using RequestData = wire::RequestData;
  using ResponseItemAttributesData = wire::ResponseItemAttributesData;
  using ResponseItemData = wire::ResponseItemData;
  using QueryResponseData = wire::QueryResponseData;
  using ResponseTableData = wire::ResponseTableData;
  using BatchGetResponseData = wire::BatchGetResponseData;

  using ResultCallback = LevelServiceLink::ResultCallback;
  // The records, or nothing when the request or the reading of its answer failed.
  using LevelsCallback = std::function<void(std::optional<LevelsData> levels)>;

  // Settings, read in Awake.
  // Level service base URL, ending in "/prod/levels", no trailing slash; empty: there is no service
  // and every service operation fails at once (logged once per operation, no error).
  std::string apiUrl;
  // Client for the requests; null uses the scene's shared client, polled every frame.
  eng::HttpClient* http = nullptr;
  // A number in [0, 1) per favourite change; null draws from a generator seeded at random.
  std::function<double()> random;

  // Seconds between 1970-01-01 08:00:00 UTC and 1970-01-01 00:00:00 UTC, taken off the upload time.
  static constexpr std::int64_t kTimestampEpochOffset = 8 * 60 * 60;

  void Awake() override;

  // Service operations.
  void UploadLevel(const LevelData& levelData, ResultCallback callback) override;
  // Deletes by the record's id (the level controller passes its current record).
  void DeletePublishedLevel(const LevelData& level, ResultCallback callback);
  void FavoriteLevel(const LevelData& levelData, ResultCallback callback);
  void UnfavoriteLevel(const LevelData& levelData, ResultCallback callback);
  void FlagLevel(const LevelData& level, ResultCallback callback);
  void GetRecentPublicLevels(LevelsCallback callback);
  void GetPopularPublicLevels(LevelsCallback callback);
  void GetPublicLevels(const std::string& url, LevelsCallback callback);

  // Device-only operations; each calls back before it returns.
  void SaveLevel(LevelData levelData, bool inPlace, ResultCallback callback, bool keepUniverseData) override;
  void DeletePrivateLevel(const LevelData& level, ResultCallback callback);
  // Private creations are removed from the device; any other is deleted on the service.
  void DeleteLevel(const LevelData& level, ResultCallback callback);
  // Changes the local favourites at once; only a `favorite_post_probability` share of the changes is
  // sent to the service (the callback then gets the service's answer, otherwise true at once).
  void ToggleFavoriteLevel(bool favorite, const LevelData& levelData, ResultCallback callback);
  void GetUserLevels(const LevelsCallback& callback);
  void GetUserPublicLevels(const LevelsCallback& callback);
  void GetUserFavoriteLevels(const LevelsCallback& callback);

  // URLs of the requests, with every path segment percent-encoded so that an id can only ever name
  // one segment.
  std::string GetFavoriteUrl(const LevelData& levelData) const;
  std::string GetFlagUrl(const LevelData& level) const;
  std::string GetDeleteUrl(const LevelData& level) const;

  // The upload body: {"creationData":…,"userId":…,"timestamp":…}.
  static std::string ToJsonText(const RequestData& request);
  // Whole seconds since 1970-01-01 08:00:00 UTC, fractions cut off.
  static int CurrentTimestamp();

  // Reads a list answer under the wire limits; false (with the reason) when it is not one. Missing
  // members read as empty; a member of the wrong type is an error.
  static bool ReadQueryResponse(std::string_view text, QueryResponseData& out, std::string* error);
  // The records of the items in order, with numFavorites and createdTimestamp from the attributes.
  // Nothing (with the reason) when any item's record or number cannot be read: a list with holes
  // would hide that the answer was bad. Whether a record can be played is for the loader to check,
  // so that one odd creation does not empty the list for everyone.
  static std::optional<LevelsData> GetLevelsData(const std::vector<ResponseItemData>& items, std::string* error);

  // A path segment with everything but unreserved characters and ':' percent-encoded.
  static std::string EncodePathSegment(std::string_view segment);

 private:
  // The Authorization header, or nothing (logged, with a new identity request) when there is none.
  std::optional<eng::HttpHeaders> AuthHeaders(const char* operation);
  bool ServiceAvailable(const char* operation) const;
  void SendWrite(const char* operation, const char* method, const std::string& url,
                 const std::optional<std::string>& body, std::function<void()> onSuccess, ResultCallback callback);
  double NextRandom();

  eng::HttpClient* _http = nullptr;
  std::mt19937_64 _generator{std::random_device{}()};
};
