#include <sqlite3.h>

#include <cstdlib>
#include <unordered_map>

#include "server/sql.h"

namespace srv {
namespace {

class SqliteConnection : public SqlConnection {
 public:
  explicit SqliteConnection(sqlite3* db) : _db(db) {}
  ~SqliteConnection() override {
    for (auto& [sql, stmt] : _statements) sqlite3_finalize(stmt);
    sqlite3_close(_db);
  }

  SqlResult Exec(const std::string& sql, const std::vector<SqlParam>& params) override {
    SqlResult r;
    sqlite3_stmt* stmt = Prepare(sql, r);
    if (!stmt) return r;
    for (std::size_t i = 0; i < params.size(); ++i) {
      std::string name = "$" + std::to_string(i + 1);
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
        if (text) row[c].assign(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, c));
      }
      r.rows.push_back(std::move(row));
    }
    r.affected = sqlite3_changes(_db);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    r.ok = true;
    return r;
  }

  const char* BeginSql() const override { return "BEGIN IMMEDIATE"; }
  const char* ColumnsSql() const override { return "SELECT name FROM pragma_table_info($1)"; }

 private:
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
    int primary = rc & 0xFF;
    r.retryable = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    r.rows.clear();
    return r;
  }

  sqlite3* _db;
  std::unordered_map<std::string, sqlite3_stmt*> _statements;
};

}  // namespace

std::unique_ptr<SqlConnection> OpenSqliteConnection(const std::string& path, std::string* error) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    if (error) *error = "cannot open the SQLite database " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return nullptr;
  }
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
