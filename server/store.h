#pragma once
// Storage of tessaly-server behind one interface. Both back ends run the same SQL text, kept to what
// PostgreSQL-compatible distributed engines accept as well (no sequences, triggers, procedures,
// advisory locks or engine-specific functions), so several stateless instances can share a database.
#include <memory>
#include <string>
#include <vector>

namespace srv {

// Unavailable: the storage itself refuses (its file is gone, replaced or read-only, the disk is full),
// so nothing can be written until an operator steps in; Failed: this request failed.
enum class StoreStatus { Ok, NotFound, Duplicate, Forbidden, Failed, Unavailable };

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

// One identity's flag of one creation. A creation leaves the lists when the flags that count come
// from enough distinct addresses; `addressHash` is the keyed hash of the sender's address group.
struct FlagVote {
  std::string creationId;
  std::string userId;
  std::string addressHash;
  bool counts = false;  // the identity was old enough to be believed
  long long nowMillis = 0;
};

// A creation with flags, for the operator.
struct FlaggedCreation {
  std::string id;
  std::string ownerId;
  std::string creationData;
  long long createdMillis = 0;
  long long countingAddresses = 0;  // distinct addresses whose flags count
  long long flags = 0;              // every identity's flag, counting or not
  bool kept = false;                // an operator looked and kept it listed
};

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
  // One flag per user and creation, repeating it is harmless; it counts towards hiding once per
  // address, and only when `counts` (a user's flag that did not count does once it is repeated with
  // `counts`). NotFound when no creation has the id.
  virtual StoreStatus AddFlag(const FlagVote& vote) = 0;
  // Creations with flags from fewer than `flagThreshold` distinct counting addresses, or kept by an
  // operator, at most `limit`, in the order asked.
  virtual StoreStatus List(ListOrder order, int limit, int flagThreshold, std::vector<StoredCreation>* out) = 0;

  // Operator work. Every creation with at least one flag, most counting addresses first.
  virtual StoreStatus ListFlagged(std::vector<FlaggedCreation>* out) = 0;
  // Keeps a creation on the lists whatever flags it has or gets; NotFound when no creation has the id.
  virtual StoreStatus KeepCreation(const std::string& id) = 0;
  // Deletes a creation with its favourites and flags, whoever owns it; NotFound when none has the id.
  virtual StoreStatus RemoveCreation(const std::string& id) = 0;
  // One event of a rate limit kept in the database (see SharedRateLimiter): the bucket's arrival time
  // moves on by `intervalMicros` if it then stays within `spanMicros` of now. Ok when the event is
  // allowed; Forbidden when not, with `retryAfterMicros` until the next one would be.
  virtual StoreStatus TakeRateEvent(const std::string& bucket, long long nowMicros, long long intervalMicros,
                                    long long spanMicros, long long* retryAfterMicros) = 0;
  // Drops buckets whose allowance is whole again: they hold nothing a later event needs.
  virtual StoreStatus PruneRateEvents(long long nowMicros) = 0;

  // A cheap round trip to the database, and (SQLite) its files still the ones in use and writable.
  virtual bool Ping() = 0;
};

// "postgresql://...", "postgres://..." or "postgresql:KEY=VALUE ..." open PostgreSQL; "sqlite:PATH" or
// any other text opens (creating when needed) the SQLite file PATH. A database that cannot be written
// is refused. A SQLite file is made when missing only with `create`. Nothing on failure, with `error` set.
std::unique_ptr<Store> OpenStore(const std::string& database, int connections, std::string* error, bool create = true);

}  // namespace srv
