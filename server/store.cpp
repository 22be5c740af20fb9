#include "server/store.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/log.h"
#include "server/sql.h"

namespace srv {

const char* StoreStatusName(StoreStatus status) {
  switch (status) {
    case StoreStatus::Ok: return "ok";
    case StoreStatus::NotFound: return "not found";
    case StoreStatus::Duplicate: return "duplicate";
    case StoreStatus::Forbidden: return "forbidden";
    case StoreStatus::Failed: return "failed";
  }
  return "unknown";
}

namespace {

// One schema for both back ends. Every statement is idempotent so that instances may start together.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS tessaly_identities ("
    " key_id TEXT PRIMARY KEY, identity_id TEXT NOT NULL, salt TEXT NOT NULL, token_hash TEXT NOT NULL,"
    " created_ms BIGINT NOT NULL)",
    "CREATE UNIQUE INDEX IF NOT EXISTS tessaly_identities_identity ON tessaly_identities (identity_id)",
    // A table of its own rather than new columns, so that databases made before it need no change.
    "CREATE TABLE IF NOT EXISTS tessaly_identity_renewals ("
    " key_id TEXT PRIMARY KEY, salt TEXT NOT NULL, token_hash TEXT NOT NULL, created_ms BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS tessaly_levels ("
    " id TEXT PRIMARY KEY, owner_id TEXT NOT NULL, creation_type INTEGER NOT NULL, visibility INTEGER NOT NULL,"
    " creation_data TEXT NOT NULL, created_ms BIGINT NOT NULL, num_favorites BIGINT NOT NULL DEFAULT 0,"
    " num_flags BIGINT NOT NULL DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS tessaly_levels_recent ON tessaly_levels (created_ms DESC, id DESC)",
    "CREATE INDEX IF NOT EXISTS tessaly_levels_popular ON tessaly_levels (num_favorites DESC, created_ms DESC, id DESC)",
    "CREATE TABLE IF NOT EXISTS tessaly_favorites ("
    " creation_id TEXT NOT NULL, user_id TEXT NOT NULL, created_ms BIGINT NOT NULL,"
    " PRIMARY KEY (creation_id, user_id))",
    "CREATE TABLE IF NOT EXISTS tessaly_flags ("
    " creation_id TEXT NOT NULL, user_id TEXT NOT NULL, created_ms BIGINT NOT NULL,"
    " PRIMARY KEY (creation_id, user_id))",
};

constexpr const char* kLevelColumns =
    "id, owner_id, creation_type, visibility, creation_data, created_ms, num_favorites";

// Takes the creation's row lock first, so that a favourite or flag and a delete of the same creation
// run one after the other and no favourite or flag row outlives its creation.
constexpr const char* kLockLevel = "UPDATE tessaly_levels SET num_flags = num_flags WHERE id = $1";

long long ToInt(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

StoredCreation CreationFromRow(const std::vector<std::string>& row) {
  StoredCreation c;
  c.id = row[0];
  c.ownerId = row[1];
  c.creationType = static_cast<int>(ToInt(row[2]));
  c.visibility = static_cast<int>(ToInt(row[3]));
  c.creationData = row[4];
  c.createdMillis = ToInt(row[5]);
  c.numFavorites = ToInt(row[6]);
  return c;
}

// A transaction's view of its connection: the first failed statement is remembered and every later
// one is skipped, so the body can be written as straight-line code.
class Tx {
 public:
  explicit Tx(SqlConnection& conn) : _conn(conn) {}
  SqlResult Exec(const std::string& sql, const std::vector<SqlParam>& params = {}) {
    if (failed) return {};
    SqlResult r = _conn.Exec(sql, params);
    if (!r.ok) {
      failed = true;
      retryable = r.retryable;
      error = r.error;
    }
    return r;
  }
  bool failed = false;
  bool retryable = false;
  std::string error;

 private:
  SqlConnection& _conn;
};

class SqlStore : public Store {
 public:
  SqlStore(const char* kind, std::vector<std::unique_ptr<SqlConnection>> connections)
      : _kind(kind), _all(std::move(connections)) {
    for (auto& c : _all) _free.push_back(c.get());
  }

  const char* kind() const override { return _kind; }

  // Outside an explicit transaction: some distributed engines limit schema changes inside one.
  bool CreateSchema(std::string* error) {
    Lease lease(*this);
    for (const char* sql : kSchema) {
      SqlResult r = (*lease).Exec(sql);
      if (!r.ok) {
        if (error) *error = std::string("cannot create the tables (") + _kind + "): " + r.error;
        return false;
      }
    }
    return true;
  }

  StoreStatus AddIdentity(const StoredIdentity& id) override {
    return Run("add identity", [&](Tx& tx) {
      tx.Exec("INSERT INTO tessaly_identities (key_id, identity_id, salt, token_hash, created_ms) "
              "VALUES ($1, $2, $3, $4, $5)",
              {SqlParam::Text(id.key), SqlParam::Text(id.identityId), SqlParam::Text(id.salt),
               SqlParam::Text(id.tokenHash), SqlParam::Int(id.createdMillis)});
      return StoreStatus::Ok;
    });
  }

  StoreStatus FindIdentity(const std::string& key, StoredIdentity* out) override {
    return Read("find identity", [&](SqlConnection& conn, SqlResult& r) {
      r = conn.Exec("SELECT i.identity_id, i.salt, i.token_hash, i.created_ms, r.salt, r.token_hash"
                    " FROM tessaly_identities i LEFT JOIN tessaly_identity_renewals r ON r.key_id = i.key_id"
                    " WHERE i.key_id = $1",
                    {SqlParam::Text(key)});
      if (!r.ok) return StoreStatus::Failed;
      if (r.rows.empty()) return StoreStatus::NotFound;
      out->key = key;
      out->identityId = r.rows[0][0];
      out->salt = r.rows[0][1];
      out->tokenHash = r.rows[0][2];
      out->createdMillis = ToInt(r.rows[0][3]);
      out->renewedSalt = r.rows[0][4];
      out->renewedTokenHash = r.rows[0][5];
      return StoreStatus::Ok;
    });
  }

  StoreStatus RenewToken(const std::string& key, const std::string& salt, const std::string& tokenHash,
                         long long nowMillis) override {
    return Run("renew token", [&](Tx& tx) {
      SqlResult found = tx.Exec("SELECT key_id FROM tessaly_identities WHERE key_id = $1", {SqlParam::Text(key)});
      if (tx.failed) return StoreStatus::Failed;
      if (found.rows.empty()) return StoreStatus::NotFound;
      tx.Exec("INSERT INTO tessaly_identity_renewals (key_id, salt, token_hash, created_ms) VALUES ($1, $2, $3, $4)"
              " ON CONFLICT (key_id) DO UPDATE SET salt = excluded.salt, token_hash = excluded.token_hash,"
              " created_ms = excluded.created_ms",
              {SqlParam::Text(key), SqlParam::Text(salt), SqlParam::Text(tokenHash), SqlParam::Int(nowMillis)});
      return StoreStatus::Ok;
    });
  }

  StoreStatus UseRenewedToken(const std::string& key, const std::string& salt,
                              const std::string& tokenHash) override {
    return Run("use renewed token", [&](Tx& tx) {
      // Only while that renewal is still the one kept: a later renewal is left for its own first use.
      SqlResult taken = tx.Exec("DELETE FROM tessaly_identity_renewals WHERE key_id = $1 AND token_hash = $2",
                                {SqlParam::Text(key), SqlParam::Text(tokenHash)});
      if (taken.affected == 1)
        tx.Exec("UPDATE tessaly_identities SET salt = $2, token_hash = $3 WHERE key_id = $1",
                {SqlParam::Text(key), SqlParam::Text(salt), SqlParam::Text(tokenHash)});
      return StoreStatus::Ok;
    });
  }

  StoreStatus AddCreation(const StoredCreation& c) override {
    return Run("add creation", [&](Tx& tx) {
      SqlResult r = tx.Exec(
          "INSERT INTO tessaly_levels (id, owner_id, creation_type, visibility, creation_data, created_ms,"
          " num_favorites, num_flags) VALUES ($1, $2, $3, $4, $5, $6, 0, 0) ON CONFLICT (id) DO NOTHING",
          {SqlParam::Text(c.id), SqlParam::Text(c.ownerId), SqlParam::Int(c.creationType),
           SqlParam::Int(c.visibility), SqlParam::Text(c.creationData), SqlParam::Int(c.createdMillis)});
      return r.affected == 1 ? StoreStatus::Ok : StoreStatus::Duplicate;
    });
  }

  StoreStatus DeleteCreation(const std::string& id, const std::string& ownerId) override {
    return Run("delete creation", [&](Tx& tx) {
      SqlResult r = tx.Exec("DELETE FROM tessaly_levels WHERE id = $1 AND owner_id = $2",
                            {SqlParam::Text(id), SqlParam::Text(ownerId)});
      if (tx.failed) return StoreStatus::Failed;
      if (r.affected == 0) {
        SqlResult found = tx.Exec("SELECT owner_id FROM tessaly_levels WHERE id = $1", {SqlParam::Text(id)});
        return found.rows.empty() ? StoreStatus::NotFound : StoreStatus::Forbidden;
      }
      tx.Exec("DELETE FROM tessaly_favorites WHERE creation_id = $1", {SqlParam::Text(id)});
      tx.Exec("DELETE FROM tessaly_flags WHERE creation_id = $1", {SqlParam::Text(id)});
      return StoreStatus::Ok;
    });
  }

  StoreStatus SetFavorite(const std::string& creationId, const std::string& userId, bool favorite,
                          long long nowMillis, long long* numFavorites) override {
    return Run(favorite ? "favorite" : "unfavorite", [&](Tx& tx) {
      SqlResult lock = tx.Exec(kLockLevel, {SqlParam::Text(creationId)});
      if (tx.failed) return StoreStatus::Failed;
      if (lock.affected == 0) return StoreStatus::NotFound;
      SqlResult change =
          favorite ? tx.Exec("INSERT INTO tessaly_favorites (creation_id, user_id, created_ms) VALUES ($1, $2, $3)"
                             " ON CONFLICT (creation_id, user_id) DO NOTHING",
                             {SqlParam::Text(creationId), SqlParam::Text(userId), SqlParam::Int(nowMillis)})
                   : tx.Exec("DELETE FROM tessaly_favorites WHERE creation_id = $1 AND user_id = $2",
                             {SqlParam::Text(creationId), SqlParam::Text(userId)});
      if (change.affected == 1)
        tx.Exec(favorite ? "UPDATE tessaly_levels SET num_favorites = num_favorites + 1 WHERE id = $1"
                         : "UPDATE tessaly_levels SET num_favorites = num_favorites - 1 WHERE id = $1",
                {SqlParam::Text(creationId)});
      SqlResult count = tx.Exec("SELECT num_favorites FROM tessaly_levels WHERE id = $1", {SqlParam::Text(creationId)});
      if (numFavorites && !count.rows.empty()) *numFavorites = ToInt(count.rows[0][0]);
      return StoreStatus::Ok;
    });
  }

  StoreStatus AddFlag(const std::string& creationId, const std::string& userId, long long nowMillis) override {
    return Run("flag", [&](Tx& tx) {
      SqlResult lock = tx.Exec(kLockLevel, {SqlParam::Text(creationId)});
      if (tx.failed) return StoreStatus::Failed;
      if (lock.affected == 0) return StoreStatus::NotFound;
      SqlResult added = tx.Exec("INSERT INTO tessaly_flags (creation_id, user_id, created_ms) VALUES ($1, $2, $3)"
                                " ON CONFLICT (creation_id, user_id) DO NOTHING",
                                {SqlParam::Text(creationId), SqlParam::Text(userId), SqlParam::Int(nowMillis)});
      if (added.affected == 1)
        tx.Exec("UPDATE tessaly_levels SET num_flags = num_flags + 1 WHERE id = $1", {SqlParam::Text(creationId)});
      return StoreStatus::Ok;
    });
  }

  StoreStatus List(ListOrder order, int limit, int flagThreshold, std::vector<StoredCreation>* out) override {
    std::string sql = std::string("SELECT ") + kLevelColumns + " FROM tessaly_levels WHERE num_flags < $1 ORDER BY " +
                      (order == ListOrder::Recent ? "created_ms DESC, id DESC"
                                                  : "num_favorites DESC, created_ms DESC, id DESC") +
                      " LIMIT $2";
    return Read("list", [&](SqlConnection& conn, SqlResult& r) {
      r = conn.Exec(sql, {SqlParam::Int(flagThreshold), SqlParam::Int(limit)});
      if (!r.ok) return StoreStatus::Failed;
      out->clear();
      out->reserve(r.rows.size());
      for (const auto& row : r.rows) out->push_back(CreationFromRow(row));
      return StoreStatus::Ok;
    });
  }

  bool Ping() override {
    return Read("ping", [](SqlConnection& conn, SqlResult& r) {
             r = conn.Exec("SELECT 1");
             return r.ok ? StoreStatus::Ok : StoreStatus::Failed;
           }) == StoreStatus::Ok;
  }

 private:
  static constexpr int kAttempts = 5;

  class Lease {
   public:
    explicit Lease(SqlStore& store) : _store(store) {
      std::unique_lock lock(store._mutex);
      store._available.wait(lock, [&] { return !store._free.empty(); });
      _conn = store._free.back();
      store._free.pop_back();
    }
    ~Lease() {
      {
        std::lock_guard lock(_store._mutex);
        _store._free.push_back(_conn);
      }
      _store._available.notify_one();
    }
    SqlConnection& operator*() { return *_conn; }

   private:
    SqlStore& _store;
    SqlConnection* _conn;
  };

  static void Backoff(int attempt) { std::this_thread::sleep_for(std::chrono::milliseconds(5 << attempt)); }

  // Runs `body` in a transaction, again after a conflict or a lost connection.
  StoreStatus Run(const char* what, const std::function<StoreStatus(Tx&)>& body) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      Lease lease(*this);
      SqlConnection& conn = *lease;
      Tx tx(conn);
      tx.Exec(conn.BeginSql());
      StoreStatus status = tx.failed ? StoreStatus::Failed : body(tx);
      if (!tx.failed) tx.Exec(status == StoreStatus::Ok ? "COMMIT" : "ROLLBACK");
      if (!tx.failed) return status;
      conn.Exec("ROLLBACK");
      if (!tx.retryable) {
        eng::Log::error("Database {0} failed ({1}): {2}", what, _kind, tx.error);
        return StoreStatus::Failed;
      }
      eng::Log::warn("Database {0} conflicted ({1}), trying again: {2}", what, _kind, tx.error);
      Backoff(attempt);
    }
    eng::Log::error("Database {0} failed ({1}) after {2} attempts", what, _kind, kAttempts);
    return StoreStatus::Failed;
  }

  StoreStatus Read(const char* what, const std::function<StoreStatus(SqlConnection&, SqlResult&)>& body) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      SqlResult r;
      StoreStatus status;
      {
        Lease lease(*this);
        status = body(*lease, r);
      }
      if (r.ok) return status;
      if (!r.retryable) {
        eng::Log::error("Database {0} failed ({1}): {2}", what, _kind, r.error);
        return StoreStatus::Failed;
      }
      Backoff(attempt);
    }
    eng::Log::error("Database {0} failed ({1}) after {2} attempts", what, _kind, kAttempts);
    return StoreStatus::Failed;
  }

  const char* _kind;
  std::vector<std::unique_ptr<SqlConnection>> _all;
  std::vector<SqlConnection*> _free;
  std::mutex _mutex;
  std::condition_variable _available;
};

}  // namespace

std::unique_ptr<Store> OpenStore(const std::string& database, int connections, std::string* error) {
  bool postgres = database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0 ||
                  database.rfind("postgresql:", 0) == 0;
  std::string target = database;
  if (!postgres && target.rfind("sqlite:", 0) == 0) target = target.substr(7);
  else if (postgres && target.rfind("postgresql:", 0) == 0 && target.rfind("postgresql://", 0) != 0)
    target = target.substr(11);
  if (target.empty()) {
    if (error) *error = "the database setting names no database";
    return nullptr;
  }
  // One in-memory SQLite database exists per connection, so it must stay a single connection.
  if (!postgres && (target == ":memory:" || target.rfind("file::memory:", 0) == 0)) connections = 1;
  std::vector<std::unique_ptr<SqlConnection>> pool;
  for (int i = 0; i < std::max(1, connections); ++i) {
    auto conn = postgres ? OpenPostgresConnection(target, error) : OpenSqliteConnection(target, error);
    if (!conn) return nullptr;
    pool.push_back(std::move(conn));
  }
  auto store = std::make_unique<SqlStore>(postgres ? "postgresql" : "sqlite", std::move(pool));
  // Instances starting side by side may race on creating the tables; the loser tries once more.
  if (!store->CreateSchema(nullptr) && !store->CreateSchema(error)) return nullptr;
  return store;
}

}  // namespace srv
