#pragma once
// tessaly-server moderate: an operator's look at flagged creations, straight on the database.
//
//   tessaly-server moderate list [OPTIONS]         every flagged creation, hidden ones first
//   tessaly-server moderate restore ID [OPTIONS]   keep ID on the lists whatever flags it has or gets
//   tessaly-server moderate remove ID [OPTIONS]    delete ID with its favourites and flags
//
// OPTIONS are the server's own (--db and --flag-threshold matter here; the environment works too).
// A running server shows the change within its list cache time.
#include <ostream>
#include <string>
#include <vector>

namespace srv {

// `args` follow the word "moderate". Returns the exit status: 0 done, 1 the database could not be
// used or no creation has the id, 2 bad usage.
int RunModerate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string ModerateUsage();

}  // namespace srv
