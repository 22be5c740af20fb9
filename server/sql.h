#pragma once
// The small SQL surface the shared store needs from each back end.
#include <memory>
#include <string>
#include <vector>

namespace srv {

struct SqlParam {
  std::string text;
  bool integer = false;

  static SqlParam Text(std::string t) { return {std::move(t), false}; }
  static SqlParam Int(long long v) { return {std::to_string(v), true}; }
};

struct SqlResult {
  bool ok = false;
  bool retryable = false;   // a conflict or lost connection: the whole transaction may be run again
  bool storageFault = false;  // the storage refused (read-only, full, an input/output error) or cannot be reached
  std::string error;
  long long affected = 0;   // rows changed by INSERT, UPDATE or DELETE
  std::vector<std::vector<std::string>> rows;
};

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;
  // Parameters are written $1, $2, ... in the SQL text on both back ends.
  virtual SqlResult Exec(const std::string& sql, const std::vector<SqlParam>& params = {}) = 0;
  // The statement that opens a read-write transaction.
  virtual const char* BeginSql() const = 0;
  // A query with one parameter, a table name, whose rows are that table's column names.
  virtual const char* ColumnsSql() const = 0;
  // Empty while the files this connection writes are still the ones the database's name points at
  // and can be written; otherwise what is wrong, naming the file. At start also a file that this
  // process could not open for writing counts. Back ends without files answer empty.
  virtual std::string FileProblem(bool atStart) { (void)atStart; return ""; }
};

// `create`: make the file when it does not exist.
std::unique_ptr<SqlConnection> OpenSqliteConnection(const std::string& path, bool create, std::string* error);
std::unique_ptr<SqlConnection> OpenPostgresConnection(const std::string& conninfo, std::string* error);

}  // namespace srv
