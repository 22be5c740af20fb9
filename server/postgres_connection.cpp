#include <libpq-fe.h>

#include <cstring>
#include <unordered_map>

#include "server/sql.h"

namespace srv {
namespace {

// libpq's messages end in a line break and may hold several lines ("...failed: Connection refused\n\t
// Is the server running..."); the log takes one line per event.
std::string OneLine(const char* message) {
  std::string out;
  for (const char* c = message ? message : ""; *c; ++c) {
    if (*c == '\n' || *c == '\t' || *c == '\r') {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(*c);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

class PostgresConnection : public SqlConnection {
 public:
  explicit PostgresConnection(PGconn* conn) : _conn(conn) {}
  ~PostgresConnection() override { PQfinish(_conn); }

  SqlResult Exec(const std::string& sql, const std::vector<SqlParam>& params) override {
    SqlResult r;
    if (PQstatus(_conn) != CONNECTION_OK) {
      // A dropped connection loses its prepared statements; the caller runs its transaction again.
      PQreset(_conn);
      _prepared.clear();
      if (PQstatus(_conn) != CONNECTION_OK) {
        // The database server cannot be reached: the whole service is down until it is back, and
        // the next request tries to connect again.
        r.error = OneLine(PQerrorMessage(_conn));
        r.storageFault = true;
        return r;
      }
    }
    PGresult* res = nullptr;
    if (params.empty()) {
      // Transaction control and schema statements run as plain statements; they carry no input.
      res = PQexec(_conn, sql.c_str());
    } else {
      const std::string* name = Prepare(sql, static_cast<int>(params.size()), r);
      if (!name) return r;
      std::vector<const char*> values(params.size());
      for (std::size_t i = 0; i < params.size(); ++i) values[i] = params[i].text.c_str();
      res = PQexecPrepared(_conn, name->c_str(), static_cast<int>(params.size()), values.data(), nullptr, nullptr, 0);
    }
    ExecStatusType status = PQresultStatus(res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      Fail(r, res);
      PQclear(res);
      return r;
    }
    int rows = PQntuples(res), columns = PQnfields(res);
    r.rows.reserve(rows);
    for (int i = 0; i < rows; ++i) {
      std::vector<std::string> row(columns);
      for (int c = 0; c < columns; ++c) row[c].assign(PQgetvalue(res, i, c), PQgetlength(res, i, c));
      r.rows.push_back(std::move(row));
    }
    const char* tuples = PQcmdTuples(res);
    r.affected = (tuples && *tuples) ? std::strtoll(tuples, nullptr, 10) : 0;
    PQclear(res);
    r.ok = true;
    return r;
  }

  const char* BeginSql() const override { return "BEGIN"; }
  const char* ColumnsSql() const override {
    return "SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() AND table_name = $1";
  }

 private:
  const std::string* Prepare(const std::string& sql, int nParams, SqlResult& r) {
    if (auto it = _prepared.find(sql); it != _prepared.end()) return &it->second;
    std::string name = "s" + std::to_string(_nextId++);
    PGresult* res = PQprepare(_conn, name.c_str(), sql.c_str(), nParams, nullptr);
    if (PQresultStatus(res) != PGRES_COMMAND_OK) {
      Fail(r, res);
      PQclear(res);
      return nullptr;
    }
    PQclear(res);
    return &_prepared.emplace(sql, name).first->second;
  }

  void Fail(SqlResult& r, PGresult* res) {
    const char* message = res ? PQresultErrorMessage(res) : nullptr;
    r.error = OneLine((message && *message) ? message : PQerrorMessage(_conn));
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    // Serialization failures and deadlocks are resolved by running the transaction again; so is a
    // connection that dropped in the middle.
    r.retryable = (state && (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0)) ||
                  PQstatus(_conn) != CONNECTION_OK;
  }

  PGconn* _conn;
  std::unordered_map<std::string, std::string> _prepared;
  int _nextId = 0;
};

}  // namespace

std::unique_ptr<SqlConnection> OpenPostgresConnection(const std::string& conninfo, std::string* error) {
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    if (error) {
      *error = "cannot connect to PostgreSQL: " + (conn ? OneLine(PQerrorMessage(conn)) : std::string("out of memory"));
    }
    PQfinish(conn);
    return nullptr;
  }
  // "already exists, skipping" and other notices are not worth a line on stderr each start.
  PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
  return std::make_unique<PostgresConnection>(conn);
}

}  // namespace srv
