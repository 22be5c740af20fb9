/*
 * Runs SQL on one SQLite handle and watches that the files on disk stay the ones that handle
 * writes. Exec takes a cached statement from Prepare, binds, steps and resets it, while Fail turns
 * an error code into the flags that tell a conflict from a storage fault. FileProblem compares the
 * device and inode behind a name with the identity Inspect recorded earlier. The handle is opened
 * without SQLite's own mutex, so one thread at a time may use a connection.
 */
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <unordered_map>

#include "server/sql.h"

namespace srv {
namespace {

// Which file a name points at. A file deleted or replaced under a running server is still written
// through the descriptors SQLite holds, and all of it is gone at the next start; comparing the name's
// file with the one seen at open tells that apart without opening another descriptor (closing one
// would drop SQLite's locks on the file).
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;
};

enum class FileState { Ok, Absent, Gone, Replaced, Unwritable };

// The first successful look records the identity in `id`, and later looks compare with it. A name
// that does not exist is Gone if it was seen before or must exist, else Absent. Errors other than
// ENOENT also give Absent, which Describe turns into no problem.
FileState Inspect(const std::string& path, FileIdentity& id, bool mayBeAbsent) {
  struct statx sx {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE | STATX_INO, &sx) != 0)
    return (errno == ENOENT && (id.known || !mayBeAbsent)) ? FileState::Gone : FileState::Absent;
  // statx reports the device as two numbers; they are joined so that one comparison covers both.
  dev_t device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  if (!id.known) id = FileIdentity{device, sx.stx_ino, true};
  else if (id.device != device || id.inode != sx.stx_ino) return FileState::Replaced;
  // Mapped into memory, an immutable or append-only file ends the process at the next write.
  if (sx.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) return FileState::Unwritable;
  return FileState::Ok;
}

std::string Describe(FileState state, const char* what, const std::string& path) {
  switch (state) {
    case FileState::Ok:
    case FileState::Absent: return "";
    case FileState::Gone: return std::string("the SQLite ") + what + " " + path + " is gone (deleted or moved while in use)";
    case FileState::Replaced:
      return std::string("the SQLite ") + what + " " + path + " is another file than the one in use (replaced while in use)";
    case FileState::Unwritable:
      return std::string("the SQLite ") + what + " " + path + " cannot be written (immutable or append-only)";
  }
  return "";
}

class SqliteConnection : public SqlConnection {
 public:
  explicit SqliteConnection(sqlite3* db) : _db(db) {
    const char* name = sqlite3_db_filename(db, "main");
    _path = name ? name : "";  // empty for a database in memory
    // Recorded right at open, so that later checks compare with the file this handle was opened
    // on.
    if (!_path.empty()) Inspect(_path, _main, false);
  }
  ~SqliteConnection() override {
    // Statements must be finalized first: sqlite3_close refuses to close a handle that still has
    // some.
    for (auto& [sql, stmt] : _statements) sqlite3_finalize(stmt);
    sqlite3_close(_db);
  }

  SqlResult Exec(const std::string& sql, const std::vector<SqlParam>& params) override {
    SqlResult r;
    sqlite3_stmt* stmt = Prepare(sql, r);
    if (!stmt) return r;
    for (std::size_t i = 0; i < params.size(); ++i) {
      std::string name = "$" + std::to_string(i + 1);
      // SQLite treats "$1" as a name, so one bind serves every place it appears in the text. Index
      // 0 means the statement does not use that parameter.
      int index = sqlite3_bind_parameter_index(stmt, name.c_str());
      if (index == 0) continue;
      const SqlParam& p = params[i];
      int rc = p.integer ? sqlite3_bind_int64(stmt, index, std::strtoll(p.text.c_str(), nullptr, 10))
                         : sqlite3_bind_text(stmt, index, p.text.data(), static_cast<int>(p.text.size()), SQLITE_TRANSIENT);
      if (rc != SQLITE_OK) return Fail(r, rc, stmt);
    }
    while (true) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return Fail(r, rc, stmt);
      int columns = sqlite3_column_count(stmt);
      std::vector<std::string> row(columns);
      for (int c = 0; c < columns; ++c) {
        const unsigned char* text = sqlite3_column_text(stmt, c);
        // NULL becomes an empty string. The length is asked for after the text, so it counts the
        // bytes of that same UTF-8 form.
        if (text) row[c].assign(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, c));
      }
      r.rows.push_back(std::move(row));
    }
    // SQLite keeps this count from the last INSERT, UPDATE or DELETE, so after a SELECT it says
    // nothing about the statement just run.
    r.affected = sqlite3_changes(_db);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    r.ok = true;
    return r;
  }

  // Takes the write lock at the start, so a transaction that reads before it writes cannot lose
  // the lock to another writer in between.
  const char* BeginSql() const override { return "BEGIN IMMEDIATE"; }
  const char* ColumnsSql() const override { return "SELECT name FROM pragma_table_info($1)"; }

  std::string FileProblem(bool atStart) override {
    if (_path.empty()) return "";
    if (std::string p = Describe(Inspect(_path, _main, false), "database file", _path); !p.empty()) return p;
    const std::string wal = _path + "-wal", shm = _path + "-shm";
    if (std::string p = Describe(Inspect(wal, _wal, true), "write-ahead log", wal); !p.empty()) return p;
    // A fresh identity on each call means that the shared-memory file is never reported as gone or
    // replaced, only as unwritable.
    FileIdentity anyShm;
    if (std::string p = Describe(Inspect(shm, anyShm, true), "shared-memory file", shm); !p.empty()) return p;
    if (atStart) {
      if (sqlite3_db_readonly(_db, "main") == 1)
        return "the SQLite database file " + _path + " cannot be written (a read-only file, folder or file system)";
      for (const std::string& f : {wal, shm})
        if (access(f.c_str(), F_OK) == 0 && access(f.c_str(), W_OK) != 0)
          return "the SQLite file " + f + " cannot be written (no permission)";
    }
    return "";
  }

 private:
  // Statements are cached by their exact text for the life of the connection, so values belong in
  // parameters: building them into the text would grow the cache with each new value.
  sqlite3_stmt* Prepare(const std::string& sql, SqlResult& r) {
    if (auto it = _statements.find(sql); it != _statements.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
      r.error = sqlite3_errmsg(_db);
      r.retryable = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
      sqlite3_finalize(stmt);
      return nullptr;
    }
    _statements.emplace(sql, stmt);
    return stmt;
  }

  SqlResult& Fail(SqlResult& r, int rc, sqlite3_stmt* stmt) {
    r.error = sqlite3_errmsg(_db);
    // The low byte is the primary code: SQLITE_IOERR_READ is 266, and 266 & 0xFF is 10,
    // SQLITE_IOERR.
    int primary = rc & 0xFF;
    r.retryable = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    r.storageFault = primary == SQLITE_READONLY || primary == SQLITE_IOERR || primary == SQLITE_FULL ||
                     primary == SQLITE_CANTOPEN || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
    // A cached statement must be reset even after an error, or its next use would start in the
    // middle of this one. The message is read before that, and rows already collected are dropped
    // so that no partial result gets out.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    r.rows.clear();
    return r;
  }

  sqlite3* _db;
  std::string _path;
  FileIdentity _main, _wal;
  std::unordered_map<std::string, sqlite3_stmt*> _statements;
};

}  // namespace

std::unique_ptr<SqlConnection> OpenSqliteConnection(const std::string& path, bool create, std::string* error) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db,
                           SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails; it holds the message and must
    // still be closed. Without one, the text comes from the code alone.
    if (error) *error = "cannot open the SQLite database " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return nullptr;
  }
  // A locked database is waited for up to 5000 ms before a statement fails as busy.
  sqlite3_busy_timeout(db, 5000);
  auto conn = std::make_unique<SqliteConnection>(db);
  // WAL lets readers run beside the one writer; FULL makes every answered write survive a power cut,
  // not only a killed process.
  for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL"}) {
    SqlResult r = conn->Exec(pragma, {});
    if (!r.ok) {
      if (error) *error = "cannot set up the SQLite database " + path + ": " + r.error;
      return nullptr;
    }
  }
  return conn;
}

}  // namespace srv
