#pragma once
// Storage of tessaly-server behind one interface. Both back ends run the same SQL text, kept to what
// PostgreSQL-compatible distributed engines accept as well (no sequences, triggers, procedures,
// advisory locks or engine-specific functions), so several stateless instances can share a database.
#include <memory>
#include <string>
#include <vector>

namespace srv {

enum class StoreStatus { Ok, NotFound, Duplicate, Forbidden, Failed };

const char* StoreStatusName(StoreStatus status);

struct StoredIdentity {
  std::string key;        // lookup part of the token
  std::string identityId;
  std::string salt;
  std::string tokenHash;
  long long createdMillis = 0;
  // A renewed token that has not been used yet (empty when there is none). Until it is used the
  // current one stays valid: the installation may never have received it.
  std::string renewedSalt;
  std::string renewedTokenHash;
};

struct StoredCreation {
  std::string id;
  std::string ownerId;
  int creationType = 0;
  int visibility = 0;
  std::string creationData;  // the level record's JSON text
  long long createdMillis = 0;
  long long numFavorites = 0;
};

enum class ListOrder { Recent, Popular };

class Store {
 public:
  virtual ~Store() = default;
  virtual const char* kind() const = 0;  // "sqlite" or "postgresql"

  virtual StoreStatus AddIdentity(const StoredIdentity& identity) = 0;
  virtual StoreStatus FindIdentity(const std::string& key, StoredIdentity* out) = 0;
  // Keeps a renewed token beside the current one, in place of any earlier renewed token. NotFound
  // when no identity has the key.
  virtual StoreStatus RenewToken(const std::string& key, const std::string& salt, const std::string& tokenHash,
                                 long long nowMillis) = 0;
  // The renewed token with this hash becomes the current one; the one it replaces stops working.
  // Ok also when another request did it first.
  virtual StoreStatus UseRenewedToken(const std::string& key, const std::string& salt,
                                      const std::string& tokenHash) = 0;

  // Duplicate when a creation with that id is stored.
  virtual StoreStatus AddCreation(const StoredCreation& creation) = 0;
  // NotFound when no creation has the id, Forbidden when another identity owns it.
  virtual StoreStatus DeleteCreation(const std::string& id, const std::string& ownerId) = 0;
  // Marks or unmarks one user's favourite; repeating either is harmless. `numFavorites` receives the
  // creation's count of distinct users afterwards. NotFound when no creation has the id.
  virtual StoreStatus SetFavorite(const std::string& creationId, const std::string& userId, bool favorite,
                                  long long nowMillis, long long* numFavorites) = 0;
  // One flag per user and creation; NotFound when no creation has the id.
  virtual StoreStatus AddFlag(const std::string& creationId, const std::string& userId, long long nowMillis) = 0;
  // Creations with fewer than `flagThreshold` distinct flags, at most `limit`, in the order asked.
  virtual StoreStatus List(ListOrder order, int limit, int flagThreshold, std::vector<StoredCreation>* out) = 0;
  // A cheap round trip to the database.
  virtual bool Ping() = 0;
};

// "postgresql://...", "postgres://..." or "postgresql:KEY=VALUE ..." open PostgreSQL; "sqlite:PATH" or
// any other text opens (creating when needed) the SQLite file PATH. Nothing on failure, with `error` set.
std::unique_ptr<Store> OpenStore(const std::string& database, int connections, std::string* error);

}  // namespace srv
