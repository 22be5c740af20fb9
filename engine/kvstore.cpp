/*
 * Keeps text values in one SQLite table keyed by dataset and key, and separately works out the
 * folder for the player's data. Open checks the file, sets its journal, creates the table and
 * compiles the statements, in that order; until it succeeds the other calls report failure. Each
 * operation fetches its compiled statement through Prepared, guards it with StatementUse, binds
 * its texts and steps it, while Check turns SQLite codes into a bool and a log line. Writes end in
 * Committed, which tells the process-wide listener.
 */
#include "engine/kvstore.h"

#include "engine/log.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace eng {

namespace {

// Indexed by KeyValueStore::Statement, so the order here must match the enum: kSet is the insert,
// kKeys the key listing. A new statement needs its enumerator at the same position, before
// kStatementCount.
const char* const kStatementSql[] = {
    ("INSERT INTO entries(dataset, key, value) VALUES(?1, ?2, ?3) "
     "ON CONFLICT(dataset, key) DO UPDATE SET value = excluded.value"),
    "SELECT value FROM entries WHERE dataset = ?1 AND key = ?2",
    "DELETE FROM entries WHERE dataset = ?1 AND key = ?2",
    "DELETE FROM entries WHERE dataset = ?1",
    "SELECT key FROM entries WHERE dataset = ?1 ORDER BY key",
};

// Leaves a statement ready for its next use however the current one ends.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt* statement) : _statement(statement) {}
  ~StatementUse() {
    if (_statement) {
      // A SELECT left on a row, as in Get, keeps its read transaction open until the reset.
      // Clearing the bindings then drops the pointers into the caller's strings.
      sqlite3_reset(_statement);
      sqlite3_clear_bindings(_statement);
    }
  }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;

 private:
  sqlite3_stmt* _statement;
};

// The values are bound without copying; each statement is stepped and reset before they go away.
int BindText(sqlite3_stmt* statement, int index, const std::string& text) {
  // The explicit size lets text with zero bytes through whole. An empty string still has a
  // non-null data(), so it is bound as empty text and not as NULL, which the table's NOT NULL
  // columns would refuse.
  return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
  // The text is fetched before its size, because fetching may convert the value and change its
  // byte count. The result is a copy, since SQLite's pointer dies with the next step, reset or
  // finalize.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  int bytes = sqlite3_column_bytes(statement, column);
  return text ? std::string(text, static_cast<std::size_t>(bytes)) : std::string();
}

KeyValueStore::CommitListener& Listener() {
  static KeyValueStore::CommitListener listener = nullptr;
  return listener;
}

}  // namespace

void KeyValueStore::SetCommitListener(CommitListener listener) { Listener() = listener; }

KeyValueStore::~KeyValueStore() { Close(); }

// Also cleans up after an Open that stopped halfway: finalizing a null statement does nothing, and
// the nulled pointers make a second call harmless. Statements go first because sqlite3_close
// refuses a connection that still has some. _path is kept.
void KeyValueStore::Close() {
  for (auto*& statement : _statements) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
  if (_db) {
    if (sqlite3_close(_db) != SQLITE_OK) Log::error("Key-value store {0}: close failed: {1}", _path, sqlite3_errmsg(_db));
    _db = nullptr;
  }
}

// Row and done count as success, so a step result can be passed straight in. Call it right after
// the failing call and before Close or a finalize, since the message is read from the connection's
// latest error.
bool KeyValueStore::Check(int rc, const char* action) {
  if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return true;
  Log::error("Key-value store {0}: cannot {1}: {2} (code {3})", _path, action,
             _db ? sqlite3_errmsg(_db) : sqlite3_errstr(rc), rc);
  return false;
}

bool KeyValueStore::Open(const std::string& path) {
  Close();
  _path = path;
  // SQLite takes the name as a C string, so a zero byte inside it would cut it short and open a
  // different file.
  if (path.empty() || path.find('\0') != std::string::npos) {
    Log::error("Key-value store: invalid file name \"{0}\"", path);
    return false;
  }
  int rc = sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still hands back a connection: it supplies the message here and must
    // then be released by Close.
    Check(rc, "open the file");
    Close();
    return false;
  }
  // Makes logged codes specific: a failed read shows as 266 (10 + 1 * 256) and not just the
  // general I/O error 10.
  sqlite3_extended_result_codes(_db, 1);
  // Another process holding the file briefly (a second instance, a backup) should delay, not fail.
  sqlite3_busy_timeout(_db, 2000);
  // The file is outside input: its schema may not run functions or triggers with side effects.
  sqlite3_db_config(_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);

  // Returns the first column of the first row of a constant statement, nullopt on failure.
  auto firstValue = [this](const char* sql, const char* action) -> std::optional<std::string> {
    sqlite3_stmt* statement = nullptr;
    if (!Check(sqlite3_prepare_v2(_db, sql, -1, &statement, nullptr), action)) return std::nullopt;
    int step = sqlite3_step(statement);
    std::optional<std::string> value;
    // A statement that finishes without a row gives an empty string, which keeps it apart from the
    // nullopt of a failure. The value is copied out before the finalize frees it.
    if (Check(step, action)) value = step == SQLITE_ROW ? ColumnText(statement, 0) : std::string();
    sqlite3_finalize(statement);
    return value;
  };

  // A damaged file is found now rather than on some later read, and is left as it is for the caller
  // to decide about: nothing below writes to it until it has been checked.
  std::optional<std::string> integrity = firstValue("PRAGMA quick_check", "read the file");
  if (!integrity) {
    Close();
    return false;
  }
  // An intact file yields the single row "ok". Getting here with other text means the check ran
  // and found damage, while the branch above handles a check that could not run at all.
  if (*integrity != "ok") {
    // The check lists every bad page; the first few lines say enough.
    std::string summary = integrity->substr(0, 240);
    for (char& c : summary) {
      if (c == '\n') c = ' ';
    }
    Log::error("Key-value store {0}: the file is damaged: {1}", _path, summary);
    Close();
    return false;
  }
  std::optional<std::string> journal = firstValue("PRAGMA journal_mode=WAL", "switch to write-ahead logging");
  if (!journal) {
    Close();
    return false;
  }
  if (*journal != "wal") {
    Log::warn("Key-value store {0}: write-ahead logging unavailable, journal mode is {1}", _path, *journal);
  }
  // The synchronous setting belongs to the connection and not to the file, so each Open sets it
  // again.
  if (!Check(sqlite3_exec(_db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr), "set synchronous writes") ||
      !Check(sqlite3_exec(_db,
                          "CREATE TABLE IF NOT EXISTS entries(dataset TEXT NOT NULL, key TEXT NOT NULL, "
                          "value TEXT NOT NULL, PRIMARY KEY(dataset, key)) WITHOUT ROWID",
                          nullptr, nullptr, nullptr),
             "create the table")) {
    Close();
    return false;
  }
  // Compiling needs the entries table to exist, hence after its creation. If one statement fails,
  // Close finalizes those already made.
  for (int i = 0; i < kStatementCount; ++i) {
    if (!Check(sqlite3_prepare_v3(_db, kStatementSql[i], -1, SQLITE_PREPARE_PERSISTENT, &_statements[i], nullptr),
               "prepare its statements")) {
      Close();
      return false;
    }
  }
  return true;
}

// No explicit transaction is opened in this class, so a write statement that steps to done has
// committed by itself, and the listener may be told at once.
bool KeyValueStore::Committed(bool ok) {
  if (ok && Listener() != nullptr) Listener()(_path);
  return ok;
}

// Each call for the same operation gets the same shared statement, so callers wrap it in
// StatementUse to hand it back reset.
sqlite3_stmt* KeyValueStore::Prepared(Statement which, const char* action) {
  if (!_db) {
    Log::error("Key-value store: cannot {0}: the store is not open", action);
    return nullptr;
  }
  return _statements[which];
}

bool KeyValueStore::Set(const std::string& dataset, const std::string& key, const std::string& value) {
  const char* action = "write a value";
  sqlite3_stmt* s = Prepared(kSet, action);
  if (!s) return false;
  StatementUse use(s);
  // The && chain stops at the first failure, so the statement is not run with a parameter missing.
  return Committed(Check(BindText(s, 1, dataset), action) && Check(BindText(s, 2, key), action) &&
                   Check(BindText(s, 3, value), action) && Check(sqlite3_step(s), action));
}

std::optional<std::string> KeyValueStore::Get(const std::string& dataset, const std::string& key) {
  const char* action = "read a value";
  sqlite3_stmt* s = Prepared(kGet, action);
  if (!s) return std::nullopt;
  StatementUse use(s);
  if (!Check(BindText(s, 1, dataset), action) || !Check(BindText(s, 2, key), action)) return std::nullopt;
  int rc = sqlite3_step(s);
  // The returned string is built before `use` resets the statement. A stored empty value comes
  // back as an empty string, distinct from nullopt.
  if (rc == SQLITE_ROW) return ColumnText(s, 0);
  // Done means the key is absent and passes silently; an error is logged here. Both return
  // nullopt.
  Check(rc, action);
  return std::nullopt;
}

bool KeyValueStore::Remove(const std::string& dataset, const std::string& key) {
  const char* action = "remove a value";
  sqlite3_stmt* s = Prepared(kRemove, action);
  if (!s) return false;
  StatementUse use(s);
  return Committed(Check(BindText(s, 1, dataset), action) && Check(BindText(s, 2, key), action) &&
                   Check(sqlite3_step(s), action));
}

bool KeyValueStore::Clear(const std::string& dataset) {
  const char* action = "clear a dataset";
  sqlite3_stmt* s = Prepared(kClear, action);
  if (!s) return false;
  StatementUse use(s);
  // Deleting nothing also ends in done, so clearing an empty dataset succeeds and still notifies
  // the listener.
  return Committed(Check(BindText(s, 1, dataset), action) && Check(sqlite3_step(s), action));
}

std::vector<std::string> KeyValueStore::Keys(const std::string& dataset) {
  const char* action = "list keys";
  std::vector<std::string> keys;
  sqlite3_stmt* s = Prepared(kKeys, action);
  if (!s) return keys;
  StatementUse use(s);
  if (!Check(BindText(s, 1, dataset), action)) return keys;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) keys.push_back(ColumnText(s, 0));
  // The loop ends on done or on an error; after an error the keys read so far are dropped, so a
  // partial list is not mistaken for the full one.
  if (!Check(rc, action)) keys.clear();
  return keys;
}

namespace {

// Unset and empty variables both come back as an empty string, so callers need one test.
std::string NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string HomeFolder() {
  std::string home = NonEmptyEnv("HOME");
  if (!home.empty()) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may return -1 when there is no fixed limit, and 16384 bytes are used then. The entry's
  // strings live in this buffer, so pw_dir is copied into the result before it goes away.
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384u, '\0');
  passwd entry{};
  passwd* found = nullptr;
  // The lookup can return 0 without a matching user; `found` is null then.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
    return found->pw_dir;
  }
  return {};
}

}  // namespace

std::string DataFolder::Resolve(std::optional<std::string> flag) {
  namespace fs = std::filesystem;
  fs::path chosen;
  if (flag && !flag->empty()) {
    chosen = *flag;
  } else {
    if (flag) Log::warn("Data folder: --data-dir is empty, ignoring it");
    std::string fromEnv = NonEmptyEnv("TESSALY_DATA_DIR");
    std::string xdg = NonEmptyEnv("XDG_DATA_HOME");
    if (!fromEnv.empty()) {
      chosen = fromEnv;
    } else if (!xdg.empty() && fs::path(xdg).is_absolute()) {
      // A relative XDG_DATA_HOME is invalid by its own rules and would depend on the working folder.
      chosen = fs::path(xdg) / "tessaly";
    } else {
      std::string home = HomeFolder();
      if (home.empty()) {
        Log::error("Data folder: no --data-dir, TESSALY_DATA_DIR or home folder to put it in");
        return {};
      }
      chosen = fs::path(home) / ".local" / "share" / "tessaly";
    }
  }

  std::error_code ec;
  fs::path absolute = fs::absolute(chosen, ec);
  if (ec) {
    Log::error("Data folder {0}: {1}", chosen.string(), ec.message());
    return {};
  }
  absolute = absolute.lexically_normal();
  // Drops a trailing slash: from /srv, "saves/../data/" normalizes to "/srv/data/", which has no
  // file name, and becomes "/srv/data". The root has no relative path and stays "/".
  if (absolute.has_relative_path() && !absolute.has_filename()) absolute = absolute.parent_path();
  // True when this call made the folder; an existing one gives false without an error and keeps
  // the permissions it has.
  bool created = fs::create_directories(absolute, ec);
  if (ec) {
    Log::error("Data folder {0} cannot be created: {1}", absolute.string(), ec.message());
    return {};
  }
  if (!fs::is_directory(absolute, ec)) {
    Log::error("Data folder {0} is not a folder", absolute.string());
    return {};
  }
  // The folder holds the player's progress and identity; nobody else on the device needs to read it.
  if (created) fs::permissions(absolute, fs::perms::owner_all, fs::perm_options::replace, ec);
  return absolute.string();
}

}  // namespace eng
