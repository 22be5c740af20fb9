/*
 * Keeps identities, creations, favourites, flags and rate limits in SQLite or PostgreSQL through
 * one set of SQL statements. Each operation borrows a pooled connection: Run wraps a body in a
 * transaction, Read runs single statements without one, and both retry conflicts and report
 * storage faults as Unavailable. Uploads take another path: callers queue them and sleep while one
 * thread commits them in batches through Run. OpenStore builds the pool, checks the files, creates
 * the schema and makes a test write, in that order, before it hands out a store.
 */
#include "server/store.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/log.h"
#include "server/sql.h"

namespace srv {

// The switch has no default, so a compiler can warn when a new status is not named here; a value
// outside the enum gives "unknown".
const char* StoreStatusName(StoreStatus status) {
  switch (status) {
    case StoreStatus::Ok: return "ok";
    case StoreStatus::NotFound: return "not found";
    case StoreStatus::Duplicate: return "duplicate";
    case StoreStatus::Forbidden: return "forbidden";
    case StoreStatus::Failed: return "failed";
    case StoreStatus::Unavailable: return "unavailable";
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
    " num_flags BIGINT NOT NULL DEFAULT 0, kept INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS tessaly_levels_recent ON tessaly_levels (created_ms DESC, id DESC)",
    "CREATE INDEX IF NOT EXISTS tessaly_levels_popular ON tessaly_levels (num_favorites DESC, created_ms DESC, id DESC)",
    "CREATE TABLE IF NOT EXISTS tessaly_favorites ("
    " creation_id TEXT NOT NULL, user_id TEXT NOT NULL, created_ms BIGINT NOT NULL,"
    " PRIMARY KEY (creation_id, user_id))",
    "CREATE TABLE IF NOT EXISTS tessaly_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS tessaly_rate_limits (bucket TEXT PRIMARY KEY, tat_us BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS tessaly_flags ("
    " creation_id TEXT NOT NULL, user_id TEXT NOT NULL, created_ms BIGINT NOT NULL,"
    " address_hash TEXT NOT NULL DEFAULT '', counted INTEGER NOT NULL DEFAULT 1,"
    " PRIMARY KEY (creation_id, user_id))",
};

// Columns added after the first release, added to older databases at start-up. Flags stored before
// addresses were recorded keep counting as they did (they are in num_flags already).
struct AddedColumn {
  const char* table;
  const char* column;
  // Must carry a default along with NOT NULL, since rows already in the table need a value for the
  // new column.
  const char* definition;
};
const AddedColumn kAddedColumns[] = {
    {"tessaly_levels", "kept", "INTEGER NOT NULL DEFAULT 0"},
    {"tessaly_flags", "address_hash", "TEXT NOT NULL DEFAULT ''"},
    {"tessaly_flags", "counted", "INTEGER NOT NULL DEFAULT 1"},
};

// The order is tied to the row indexes in CreationFromRow; change both together.
constexpr const char* kLevelColumns =
    "id, owner_id, creation_type, visibility, creation_data, created_ms, num_favorites";

// Takes the creation's row lock first, so that a favourite or flag and a delete of the same creation
// run one after the other and no favourite or flag row outlives its creation.
constexpr const char* kLockLevel = "UPDATE tessaly_levels SET num_flags = num_flags WHERE id = $1";

// Empty text, which is how the SQLite connection returns NULL, gives 0.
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
    // The skipped result has no rows and affected 0, just like a statement that matched nothing. A
    // body must therefore test `failed` before it reads such a result as "not found", unless it
    // leaves the verdict to Run.
    if (failed) return {};
    SqlResult r = _conn.Exec(sql, params);
    if (!r.ok) {
      failed = true;
      retryable = r.retryable;
      storageFault = r.storageFault;
      error = r.error;
    }
    return r;
  }
  bool failed = false;
  bool retryable = false;
  bool storageFault = false;
  std::string error;

 private:
  SqlConnection& _conn;
};

// Locks are taken in the order _writeMutex, then _mutex for the moment of taking or returning a
// connection, then _problemMutex. _batchMutex is released before a batch is committed, so it is
// not held while waiting for the database.
class SqlStore : public Store {
 public:
  SqlStore(const char* kind, std::vector<std::unique_ptr<SqlConnection>> connections, bool oneWriter)
      : _kind(kind), _oneWriter(oneWriter), _all(std::move(connections)) {
    // _free holds plain pointers to connections that _all owns; _all does not change after this,
    // so they stay valid for the store's life.
    for (auto& c : _all) _free.push_back(c.get());
    _batchWriter = std::thread([this] { WriteBatches(); });
  }
  ~SqlStore() override {
    {
      std::lock_guard lock(_batchMutex);
      // Set under the mutex so that the writer cannot check the flag, miss the change and then
      // sleep through the notification. The writer empties the queue before it returns, so uploads
      // already waiting still get their answer.
      _stopping = true;
    }
    _batchWork.notify_all();
    if (_batchWriter.joinable()) _batchWriter.join();
  }

  const char* kind() const override { return _kind; }

  // Outside an explicit transaction: some distributed engines limit schema changes inside one.
  bool CreateSchema(std::string* error) {
    Lease lease(*this);
    SqlConnection& conn = *lease;
    for (const char* sql : kSchema) {
      SqlResult r = conn.Exec(sql);
      if (!r.ok) {
        if (error) *error = std::string("cannot create the tables (") + _kind + "): " + r.error;
        return false;
      }
    }
    for (const AddedColumn& added : kAddedColumns) {
      SqlResult columns = conn.Exec(conn.ColumnsSql(), {SqlParam::Text(added.table)});
      if (!columns.ok) {
        if (error) *error = std::string("cannot read the columns of ") + added.table + " (" + _kind + "): " + columns.error;
        return false;
      }
      bool present = false;
      // A table just created above has the column already, so ALTER TABLE runs only on a table
      // made without it.
      for (const auto& row : columns.rows) present = present || (!row.empty() && row[0] == added.column);
      if (present) continue;
      SqlResult r = conn.Exec(std::string("ALTER TABLE ") + added.table + " ADD COLUMN " + added.column + " " +
                              added.definition);
      if (!r.ok) {
        if (error) *error = std::string("cannot add the column ") + added.table + "." + added.column + " (" + _kind +
                            "): " + r.error;
        return false;
      }
    }
    return true;
  }

  // A key or identity id that is already stored breaks a unique constraint, which fails the
  // transaction: the caller gets Failed, not Duplicate. The Ok below counts only if the insert
  // went through, because Run looks at the transaction first.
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
      // The LEFT JOIN keeps an identity that has no pending renewal; on SQLite its two renewal
      // columns then come back as empty strings.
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

  // The new token is stored beside the current one, which stays in tessaly_identities until
  // UseRenewedToken replaces it. A second renewal before that overwrites the first, so a key has
  // at most one pending.
  StoreStatus RenewToken(const std::string& key, const std::string& salt, const std::string& tokenHash,
                         long long nowMillis) override {
    return Run("renew token", [&](Tx& tx) {
      // The renewals table has no foreign key, so an unknown key has to be refused here.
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
      // When the same renewal is used twice, the second DELETE removes nothing and the identity is
      // left alone. The answer is Ok in both cases, so Ok does not prove that this call made the
      // change.
      if (taken.affected == 1)
        tx.Exec("UPDATE tessaly_identities SET salt = $2, token_hash = $3 WHERE key_id = $1",
                {SqlParam::Text(key), SqlParam::Text(salt), SqlParam::Text(tokenHash)});
      return StoreStatus::Ok;
    });
  }

  // Group commit: the upload waits while the batch writer stores it together with every other upload
  // that arrived meanwhile, in one transaction and so one flush to disk, and is answered only once
  // that transaction has committed.
  StoreStatus AddCreation(const StoredCreation& c) override {
    // Lives on this thread's stack while the queue holds a pointer to it, and itself points at the
    // caller's creation. That holds because the wait below does not end before the batch writer
    // has set `done`.
    PendingUpload pending{&c};
    std::unique_lock lock(_batchMutex);
    // Checked under the same mutex that guards the queue, so nothing is queued after the writer
    // has seen an empty queue and stopped.
    if (_stopping) return StoreStatus::Failed;
    _queue.push_back(&pending);
    _batchWork.notify_one();
    pending.wake.wait(lock, [&] { return pending.done; });
    return pending.status;
  }

  StoreStatus DeleteCreation(const std::string& id, const std::string& ownerId) override {
    return Run("delete creation", [&](Tx& tx) {
      // The owner is part of the condition, so check and delete are one step. Only when nothing
      // was deleted does a second query tell a creation of another owner from one that does not
      // exist.
      SqlResult r = tx.Exec("DELETE FROM tessaly_levels WHERE id = $1 AND owner_id = $2",
                            {SqlParam::Text(id), SqlParam::Text(ownerId)});
      if (tx.failed) return StoreStatus::Failed;
      if (r.affected == 0) {
        SqlResult found = tx.Exec("SELECT owner_id FROM tessaly_levels WHERE id = $1", {SqlParam::Text(id)});
        return found.rows.empty() ? StoreStatus::NotFound : StoreStatus::Forbidden;
      }
      DeleteMarks(tx, id);
      return StoreStatus::Ok;
    });
  }

  // Deletes whoever the owner is, so the caller must have settled that this is allowed.
  StoreStatus RemoveCreation(const std::string& id) override {
    return Run("remove creation", [&](Tx& tx) {
      SqlResult r = tx.Exec("DELETE FROM tessaly_levels WHERE id = $1", {SqlParam::Text(id)});
      if (tx.failed) return StoreStatus::Failed;
      if (r.affected == 0) return StoreStatus::NotFound;
      DeleteMarks(tx, id);
      return StoreStatus::Ok;
    });
  }

  // A kept creation stays in List however many flags it has. Repeating the call still matches the
  // row and answers Ok.
  StoreStatus KeepCreation(const std::string& id) override {
    return Run("keep creation", [&](Tx& tx) {
      SqlResult r = tx.Exec("UPDATE tessaly_levels SET kept = 1 WHERE id = $1", {SqlParam::Text(id)});
      if (tx.failed) return StoreStatus::Failed;
      return r.affected == 0 ? StoreStatus::NotFound : StoreStatus::Ok;
    });
  }

  StoreStatus ListFlagged(std::vector<FlaggedCreation>* out) override {
    return Read("list flagged", [&](SqlConnection& conn, SqlResult& r) {
      // The inner join leaves out creations without a flag row. COUNT(*) counts all flag rows
      // while num_flags counts addresses: three counting flags from one address give flags 3 and
      // countingAddresses 1.
      r = conn.Exec(
          "SELECT l.id, l.owner_id, l.creation_data, l.created_ms, l.num_flags, l.kept, COUNT(*)"
          " FROM tessaly_levels l JOIN tessaly_flags f ON f.creation_id = l.id"
          " GROUP BY l.id, l.owner_id, l.creation_data, l.created_ms, l.num_flags, l.kept"
          " ORDER BY l.num_flags DESC, l.created_ms DESC, l.id DESC");
      if (!r.ok) return StoreStatus::Failed;
      // Cleared only after the query has succeeded, so a failure leaves the caller's list as it
      // was.
      out->clear();
      for (const auto& row : r.rows) {
        FlaggedCreation f;
        f.id = row[0];
        f.ownerId = row[1];
        f.creationData = row[2];
        f.createdMillis = ToInt(row[3]);
        f.countingAddresses = ToInt(row[4]);
        f.kept = ToInt(row[5]) != 0;
        f.flags = ToInt(row[6]);
        out->push_back(std::move(f));
      }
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
      // The counter moves only when a row really came or went. Favouriting twice inserts once, so
      // the count goes from 0 to 1 and stays 1, and both calls answer Ok.
      if (change.affected == 1)
        tx.Exec(favorite ? "UPDATE tessaly_levels SET num_favorites = num_favorites + 1 WHERE id = $1"
                         : "UPDATE tessaly_levels SET num_favorites = num_favorites - 1 WHERE id = $1",
                {SqlParam::Text(creationId)});
      SqlResult count = tx.Exec("SELECT num_favorites FROM tessaly_levels WHERE id = $1", {SqlParam::Text(creationId)});
      // Read inside the transaction, so it includes this change. It is written before the commit,
      // so the caller may use it only when the status is Ok.
      if (numFavorites && !count.rows.empty()) *numFavorites = ToInt(count.rows[0][0]);
      return StoreStatus::Ok;
    });
  }

  // num_flags counts the distinct addresses with a counting flag. The creation's row lock, taken
  // first, orders all flags of one creation, so the look-up and the change below cannot interleave.
  StoreStatus AddFlag(const FlagVote& vote) override {
    return Run("flag", [&](Tx& tx) {
      const SqlParam id = SqlParam::Text(vote.creationId), user = SqlParam::Text(vote.userId),
                     address = SqlParam::Text(vote.addressHash);
      SqlResult lock = tx.Exec(kLockLevel, {id});
      if (tx.failed) return StoreStatus::Failed;
      if (lock.affected == 0) return StoreStatus::NotFound;
      SqlResult mine = tx.Exec("SELECT counted FROM tessaly_flags WHERE creation_id = $1 AND user_id = $2", {id, user});
      if (tx.failed) return StoreStatus::Failed;
      bool stored = !mine.rows.empty();
      // Nothing to do if this user's flag already counts, or if neither the stored flag nor this
      // vote does. What goes on with a stored flag is a non-counting one that now becomes
      // counting.
      if (stored && (ToInt(mine.rows[0][0]) != 0 || !vote.counts)) return StoreStatus::Ok;
      bool newAddress = false;
      if (vote.counts) {
        // Must run before the flag is written, or it would find this vote's own row and the
        // address would never look new. With counting votes from users A and B at one address and
        // C at another, num_flags goes 1, 1, 2.
        SqlResult seen = tx.Exec(
            "SELECT user_id FROM tessaly_flags WHERE creation_id = $1 AND address_hash = $2 AND counted = 1 LIMIT 1",
            {id, address});
        newAddress = seen.rows.empty();
      }
      if (stored) {
        // The address moves to that of this vote, because it is the one just compared and counted.
        tx.Exec("UPDATE tessaly_flags SET counted = 1, address_hash = $3, created_ms = $4"
                " WHERE creation_id = $1 AND user_id = $2",
                {id, user, address, SqlParam::Int(vote.nowMillis)});
      } else {
        tx.Exec("INSERT INTO tessaly_flags (creation_id, user_id, created_ms, address_hash, counted)"
                " VALUES ($1, $2, $3, $4, $5)",
                {id, user, SqlParam::Int(vote.nowMillis), address, SqlParam::Int(vote.counts ? 1 : 0)});
      }
      if (newAddress) tx.Exec("UPDATE tessaly_levels SET num_flags = num_flags + 1 WHERE id = $1", {id});
      return tx.failed ? StoreStatus::Failed : StoreStatus::Ok;
    });
  }

  StoreStatus List(ListOrder order, int limit, int flagThreshold, std::vector<StoredCreation>* out) override {
    // With a threshold of 3, a creation with 2 counting addresses is listed and one with 3 is
    // hidden unless kept. Both orders end in the id, so creations with equal times and counts keep
    // a fixed order.
    std::string sql = std::string("SELECT ") + kLevelColumns +
                      " FROM tessaly_levels WHERE (num_flags < $1 OR kept = 1) ORDER BY " +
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

  // A new bucket is inserted without a check. Otherwise the row moves only if its next time stays
  // within the span. With interval 20, span 60 and now 100, three events move the time to 120, 140
  // and 160; a fourth would reach 180, which is 80 ahead, and is refused with a wait of 160 + 20 -
  // 100 - 60 = 20.
  StoreStatus TakeRateEvent(const std::string& bucket, long long nowMicros, long long intervalMicros,
                            long long spanMicros, long long* retryAfterMicros) override {
    // The arrival time after this event: the later of the stored one and now, plus one interval.
    constexpr const char* kNext =
        "(CASE WHEN tessaly_rate_limits.tat_us > CAST($2 AS BIGINT) THEN tessaly_rate_limits.tat_us"
        " ELSE CAST($2 AS BIGINT) END) + CAST($3 AS BIGINT)";
    // The step and the check are one statement, so two instances cannot both take the last event.
    // In SET and in WHERE the column means the stored value, hence the same expression in both.
    // When WHERE is false the row stays as it is and no row counts as affected.
    static const std::string take = std::string(
        "INSERT INTO tessaly_rate_limits (bucket, tat_us) VALUES ($1, CAST($2 AS BIGINT) + CAST($3 AS BIGINT))"
        " ON CONFLICT (bucket) DO UPDATE SET tat_us = ") + kNext + " WHERE " + kNext +
        " - CAST($2 AS BIGINT) <= CAST($4 AS BIGINT)";
    const std::vector<SqlParam> params = {SqlParam::Text(bucket), SqlParam::Int(nowMicros), SqlParam::Int(intervalMicros),
                                          SqlParam::Int(spanMicros)};
    long long affected = 0;
    StoreStatus status = Read("rate limit", [&](SqlConnection& conn, SqlResult& r) {
      r = conn.Exec(take, params);
      affected = r.affected;
      return r.ok ? StoreStatus::Ok : StoreStatus::Failed;
    });
    if (status != StoreStatus::Ok || affected == 1) return status;
    // Stays at now if the row has been pruned since the refusal.
    long long arrival = nowMicros;
    status = Read("rate limit", [&](SqlConnection& conn, SqlResult& r) {
      r = conn.Exec("SELECT tat_us FROM tessaly_rate_limits WHERE bucket = $1", {SqlParam::Text(bucket)});
      if (r.ok && !r.rows.empty()) arrival = ToInt(r.rows[0][0]);
      return r.ok ? StoreStatus::Ok : StoreStatus::Failed;
    });
    if (status != StoreStatus::Ok) return status;
    // The stored time may have changed since the refusal, so the difference can fall below zero;
    // it is then reported as 0.
    if (retryAfterMicros) *retryAfterMicros = std::max(0LL, arrival + intervalMicros - nowMicros - spanMicros);
    return StoreStatus::Forbidden;
  }

  StoreStatus PruneRateEvents(long long nowMicros) override {
    return Read("rate limit pruning", [&](SqlConnection& conn, SqlResult& r) {
      // A time before now gives the same answer as no row at all, since TakeRateEvent takes the
      // later of the two. Deleting such rows therefore changes no limit.
      r = conn.Exec("DELETE FROM tessaly_rate_limits WHERE tat_us < $1", {SqlParam::Int(nowMicros)});
      return r.ok ? StoreStatus::Ok : StoreStatus::Failed;
    });
  }

  bool Ping() override {
    return Read("ping", [](SqlConnection& conn, SqlResult& r) {
             r = conn.Exec("SELECT 1");
             return r.ok ? StoreStatus::Ok : StoreStatus::Failed;
           }) == StoreStatus::Ok;
  }

  // Before anything is served: the files can be written, and a write goes through. Every connection
  // then knows the files it writes, so a later loss is seen on any of them.
  bool CheckFiles(std::string* error) {
    Lease lease(*this);
    std::string problem = (*lease).FileProblem(true);
    if (!problem.empty() && error) *error = "the " + std::string(_kind) + " database cannot be written: " + problem;
    return problem.empty();
  }

  bool CheckWritable(std::string* error) {
    auto fail = [&](const std::string& why) {
      if (error) *error = "the " + std::string(_kind) + " database cannot be written: " + why;
      return false;
    };
    SqlResult written;
    StoreStatus status = Run("write check", [&](Tx& tx) {
      // One fixed name, so repeated starts overwrite a single row. The value is the current time.
      written = tx.Exec("INSERT INTO tessaly_meta (name, value) VALUES ('write_check', $1)"
                        " ON CONFLICT (name) DO UPDATE SET value = excluded.value",
                        {SqlParam::Text(std::to_string(std::chrono::system_clock::now().time_since_epoch().count()))});
      return tx.failed ? StoreStatus::Failed : StoreStatus::Ok;
    });
    if (status != StoreStatus::Ok) return fail(_lastProblem.empty() ? "a test write failed" : _lastProblem);
    // Walks over the connections without a Lease, so it must run before other threads use the
    // store. It follows the test write so that SQLite's log file exists when each connection looks
    // for it.
    for (auto& conn : _all)
      if (std::string problem = conn->FileProblem(true); !problem.empty()) return fail(problem);
    return true;
  }

 private:
  // Counts the first try too.
  static constexpr int kAttempts = 5;

  // Holds one pooled connection for the length of a scope and returns it on each way out, early
  // returns included. The wait has no time limit, so a thread that holds one must not ask for a
  // second: with a pool of one it would wait for itself.
  class Lease {
   public:
    explicit Lease(SqlStore& store) : _store(store) {
      std::unique_lock lock(store._mutex);
      store._available.wait(lock, [&] { return !store._free.empty(); });
      // Taken from the back, where returned connections go, so the one used last, with its
      // statements already prepared, is used again first.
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

  // Called in the transaction that has just deleted the creation's row. A favourite or flag that
  // waited for that row's lock then finds no row and stores nothing.
  static void DeleteMarks(Tx& tx, const std::string& id) {
    tx.Exec("DELETE FROM tessaly_favorites WHERE creation_id = $1", {SqlParam::Text(id)});
    tx.Exec("DELETE FROM tessaly_flags WHERE creation_id = $1", {SqlParam::Text(id)});
  }

  // Pauses 5, 10, 20, 40 and 80 ms for attempts 0 to 4.
  static void Backoff(int attempt) { std::this_thread::sleep_for(std::chrono::milliseconds(5 << attempt)); }

  // `done` is read and written under _batchMutex. The writer sets `status` without the lock during
  // the commit, which works because the waiting thread reads it only after it has seen `done`.
  struct PendingUpload {
    const StoredCreation* creation;
    StoreStatus status = StoreStatus::Failed;
    bool done = false;
    std::condition_variable wake;  // its own, so a commit wakes only the uploads it holds
  };
  static constexpr std::size_t kMaxBatch = 256;
  // Tested before the next upload is added, so a batch may pass it by one upload: after 7 MiB, one
  // of 3 MiB is still taken, and the batch closes at 10 MiB.
  static constexpr std::size_t kMaxBatchBytes = 8u << 20;

  // An id that exists already affects no row instead of failing the statement, so the transaction
  // stays usable and the caller can tell a duplicate by affected being 0.
  static SqlResult InsertCreation(Tx& tx, const StoredCreation& c) {
    return tx.Exec(
        "INSERT INTO tessaly_levels (id, owner_id, creation_type, visibility, creation_data, created_ms,"
        " num_favorites, num_flags) VALUES ($1, $2, $3, $4, $5, $6, 0, 0) ON CONFLICT (id) DO NOTHING",
        {SqlParam::Text(c.id), SqlParam::Text(c.ownerId), SqlParam::Int(c.creationType), SqlParam::Int(c.visibility),
         SqlParam::Text(c.creationData), SqlParam::Int(c.createdMillis)});
  }

  void WriteBatches() {
    std::vector<PendingUpload*> batch;
    std::unique_lock lock(_batchMutex);
    while (true) {
      _batchWork.wait(lock, [&] { return _stopping || !_queue.empty(); });
      if (_queue.empty()) return;  // stopping, and every upload answered
      std::size_t bytes = 0;
      while (!_queue.empty() && batch.size() < kMaxBatch && (batch.empty() || bytes < kMaxBatchBytes)) {
        bytes += _queue.front()->creation->creationData.size();
        batch.push_back(_queue.front());
        _queue.pop_front();
      }
      // Released for the length of the commit, so that new uploads can queue; they form the next
      // batch.
      lock.unlock();
      CommitBatch(batch);
      lock.lock();
      for (PendingUpload* p : batch) {
        p->done = true;
        // Notified with the mutex held. Once it is released, the woken thread can return and
        // destroy this object together with its condition variable, so touching it later would
        // reach into a dead stack frame.
        p->wake.notify_one();
      }
      batch.clear();
    }
  }

  // Duplicates within the batch or against the table are each one's own answer and do not undo the
  // rest. Should the transaction fail for another reason, each upload is tried on its own, so that one
  // bad row fails alone.
  void CommitBatch(const std::vector<PendingUpload*>& batch) {
    StoreStatus status = Run("add creations", [&](Tx& tx) {
      for (PendingUpload* p : batch) {
        SqlResult r = InsertCreation(tx, *p->creation);
        if (tx.failed) return StoreStatus::Failed;
        // Ids a, b, a in one batch give Ok, Ok, Duplicate. A retry of the transaction sets these
        // again, so the answers are those of the attempt that committed.
        p->status = r.affected == 1 ? StoreStatus::Ok : StoreStatus::Duplicate;
      }
      return StoreStatus::Ok;
    });
    if (status == StoreStatus::Ok) return;
    // Trying one by one would not help when the storage refuses writes, and a batch of one has
    // already been tried alone.
    if (status == StoreStatus::Unavailable || batch.size() == 1) {
      for (PendingUpload* p : batch) p->status = status;
      return;
    }
    for (PendingUpload* p : batch) {
      p->status = Run("add creation", [&](Tx& tx) {
        SqlResult r = InsertCreation(tx, *p->creation);
        if (tx.failed) return StoreStatus::Failed;
        return r.affected == 1 ? StoreStatus::Ok : StoreStatus::Duplicate;
      });
    }
  }

  // A storage fault is logged when it first shows and when it changes, not on every request.
  StoreStatus Unavailable(const char* what, const std::string& problem) {
    std::lock_guard lock(_problemMutex);
    // Compares with the last problem text, so the same fault on a thousand requests is logged
    // once.
    if (problem != _lastProblem) eng::Log::error("Database {0} refused ({1}): {2}", what, _kind, problem);
    _lastProblem = problem;
    _problemSeen = true;
    return StoreStatus::Unavailable;
  }
  void Healthy() {
    // The flag spares the usual case, with no problem pending, from taking the mutex on each
    // request.
    if (!_problemSeen.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(_problemMutex);
    if (!_lastProblem.empty()) eng::Log::info("Database ({0}) usable again", _kind);
    _lastProblem.clear();
    _problemSeen = false;
  }

  // Runs `body` in a transaction, again after a conflict or a lost connection. The files are checked
  // before, and after the commit too: a commit into a file that has just been deleted is lost.
  StoreStatus Run(const char* what, const std::function<StoreStatus(Tx&)>& body) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      // SQLite has one writer at a time; waiting here in turn is quicker than its busy retries. Taken
      // before the connection, so that waiting writers leave the connections to the readers.
      std::unique_lock<std::mutex> writing;
      // Declared before the lease and so released after it: the connection is back in the pool
      // when the next writer starts. For PostgreSQL the lock stays empty and writers run side by
      // side.
      if (_oneWriter) writing = std::unique_lock(_writeMutex);
      Lease lease(*this);
      SqlConnection& conn = *lease;
      if (std::string problem = conn.FileProblem(false); !problem.empty()) return Unavailable(what, problem);
      Tx tx(conn);
      tx.Exec(conn.BeginSql());
      StoreStatus status = tx.failed ? StoreStatus::Failed : body(tx);
      if (!tx.failed) tx.Exec(status == StoreStatus::Ok ? "COMMIT" : "ROLLBACK");
      // Asked again because the COMMIT itself can fail, and that counts as a failure of the whole
      // attempt.
      if (!tx.failed) {
        if (std::string problem = conn.FileProblem(false); !problem.empty()) return Unavailable(what, problem);
        Healthy();
        return status;
      }
      // Sent on the connection itself, since the failed Tx would skip it. The result is ignored:
      // if BEGIN was what failed, there is nothing to roll back. Without this, the connection
      // could return to the pool with a transaction still open.
      conn.Exec("ROLLBACK");
      if (tx.storageFault) return Unavailable(what, tx.error);
      if (!tx.retryable) {
        eng::Log::error("Database {0} failed ({1}): {2}", what, _kind, tx.error);
        return StoreStatus::Failed;
      }
      eng::Log::warn("Database {0} did not finish ({1}), trying again: {2}", what, _kind, tx.error);
      Backoff(attempt);
    }
    eng::Log::error("Database {0} failed ({1}) after {2} attempts", what, _kind, kAttempts);
    return StoreStatus::Failed;
  }

  // For bodies of one statement, which commits by itself; the rate limits write through here too.
  // Success is judged by `r.ok` and not by the status, so the body must leave its result in `r`,
  // and NotFound with a good result is returned without a retry.
  StoreStatus Read(const char* what, const std::function<StoreStatus(SqlConnection&, SqlResult&)>& body) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      SqlResult r;
      StoreStatus status;
      {
        Lease lease(*this);
        if (std::string problem = (*lease).FileProblem(false); !problem.empty()) return Unavailable(what, problem);
        // The lease ends with this block, so the connection serves others during the pause before
        // a retry.
        status = body(*lease, r);
      }
      if (r.ok) {
        Healthy();
        return status;
      }
      if (r.storageFault) return Unavailable(what, r.error);
      if (!r.retryable) {
        eng::Log::error("Database {0} failed ({1}): {2}", what, _kind, r.error);
        return StoreStatus::Failed;
      }
      Backoff(attempt);
    }
    eng::Log::error("Database {0} failed ({1}) after {2} attempts", what, _kind, kAttempts);
    return StoreStatus::Failed;
  }

  // Not copied, so it must outlive the store; OpenStore passes a string literal.
  const char* _kind;
  const bool _oneWriter;
  std::mutex _writeMutex;
  std::vector<std::unique_ptr<SqlConnection>> _all;
  // Guarded by _mutex, as _available waits on it.
  std::vector<SqlConnection*> _free;
  std::mutex _mutex;
  std::condition_variable _available;
  std::mutex _problemMutex;
  // Guarded by _problemMutex; empty while the storage works.
  std::string _lastProblem;
  std::atomic<bool> _problemSeen{false};
  std::mutex _batchMutex;
  std::condition_variable _batchWork;
  // Guarded by _batchMutex, like _stopping. The entries belong to the threads waiting in
  // AddCreation.
  std::deque<PendingUpload*> _queue;
  bool _stopping = false;
  std::thread _batchWriter;  // last: started when everything above exists, joined first
};

}  // namespace

std::unique_ptr<Store> OpenStore(const std::string& database, int connections, std::string* error, bool create) {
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
  // Zero or a negative count still opens one connection, since an empty pool would leave each
  // Lease waiting forever.
  for (int i = 0; i < std::max(1, connections); ++i) {
    auto conn = postgres ? OpenPostgresConnection(target, error) : OpenSqliteConnection(target, create, error);
    if (!conn) return nullptr;
    pool.push_back(std::move(conn));
  }
  auto store = std::make_unique<SqlStore>(postgres ? "postgresql" : "sqlite", std::move(pool), !postgres);
  // A read-only database would take the tables as they are and fail every write later.
  {
    std::string why;
    if (!store->CheckFiles(&why)) {
      if (error) *error = why;
      return nullptr;
    }
  }
  // Instances starting side by side may race on creating the tables (PostgreSQL can refuse the
  // loser's CREATE ... IF NOT EXISTS); the loser tries again after a short, random pause.
  for (int attempt = 1;; ++attempt) {
    // The first four tries pass no error target, so a lost race leaves no message behind when a
    // later try succeeds; the fifth reports its reason. The pauses run from 20-69 ms after the
    // first try to 80-129 ms after the fourth.
    if (store->CreateSchema(attempt < 5 ? nullptr : error)) break;
    if (attempt == 5) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt + std::rand() % 50));
  }
  // Comes after the schema because it writes to tessaly_meta, which must exist by then.
  if (!store->CheckWritable(error)) return nullptr;
  return store;
}

}  // namespace srv
