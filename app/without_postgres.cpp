// The PostgreSQL back end of the game, which has none: its level service keeps its database in the
// player's data folder, and a PostgreSQL setting is refused at start with the reason.
#include "server/sql.h"

namespace srv {

std::unique_ptr<SqlConnection> OpenPostgresConnection(const std::string& conninfo, std::string* error) {
  (void)conninfo;
  if (error) *error = "this program has no PostgreSQL support; its level service keeps its database in an SQLite file";
  return nullptr;
}

}  // namespace srv
