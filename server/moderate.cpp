/*
 * Lists flagged creations for an operator and restores or removes a single one, working on the
 * store directly instead of through a running server. RunModerate checks the action, the options
 * and the form of the id first and opens the store only after that, so a usage error never touches
 * the database. A listing turns each stored record into one line: the title is dug out of the
 * creation's JSON, the time is formatted as UTC, and owner and title are escaped before they reach
 * the terminal.
 */
#include "server/moderate.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "engine/utf8.h"
#include "records/outside_json.h"
#include "server/config.h"
#include "server/store.h"
#include "server/upload.h"

namespace srv {
namespace {

// Titles are players' text: control characters and characters that reorder or hide text are shown
// as escapes, so that nothing a player typed can rewrite the operator's terminal.
std::string Printable(const std::string& text) {
  std::string out;
  uint32_t cp = 0;
  std::size_t len = 1;
  for (std::size_t i = 0; i < text.size(); i += len) {
    // A malformed byte is shown by its value.
    if (!eng::DecodeUtf8(text, i, cp, len)) cp = static_cast<unsigned char>(text[i]);
    bool hidden = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
                  (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF ||
                  (cp >= 0xE0000 && cp <= 0xE007F) || (len == 1 && cp >= 0x80);
    if (hidden) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%X}", static_cast<unsigned>(cp));
      out += buf;
    } else {
      out.append(text, i, len);
    }
  }
  return out;
}

// Gives an empty title when the record cannot be parsed, has no title or has one that is not a
// string, so one bad record does not stop the listing.
std::string Title(const std::string& creationData) {
  nlohmann::ordered_json record;
  std::string unreadable;
  if (!ParseJsonObject(creationData, record, &unreadable)) return "";
  auto title = record.find("title");
  return title != record.end() && title->is_string() ? title->get<std::string>() : "";
}

// Drops the milliseconds: 1500 gives "1970-01-01 00:00:01". gmtime_r fills the local tm instead of
// a buffer shared by the process.
std::string UtcTime(long long millis) {
  std::time_t seconds = static_cast<std::time_t>(millis / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

}  // namespace

std::string ModerateUsage() {
  return "Usage: tessaly-server moderate list [OPTIONS]\n"
         "       tessaly-server moderate restore LEVEL_ID [OPTIONS]\n"
         "       tessaly-server moderate remove LEVEL_ID [OPTIONS]\n\n"
         "list     every flagged creation: its state (hidden, listed or kept), the distinct addresses\n"
         "         whose flags count against the threshold, all flags, the upload time, owner and title\n"
         "restore  keep the creation on the lists whatever flags it has or gets\n"
         "remove   delete the creation with its favourites and flags\n\n"
         "OPTIONS are tessaly-server's (see tessaly-server --help); --db and --flag-threshold are used.\n";
}

int RunModerate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    (args.empty() ? err : out) << ModerateUsage();
    return args.empty() ? 2 : 0;
  }
  const std::string action = args[0];
  // Where the server's options begin in args: at 1 for list, at 2 when a LEVEL_ID comes first.
  std::size_t optionsFrom = 1;
  std::string id;
  if (action == "restore" || action == "remove") {
    // Without the "--" test, "remove --db FILE" would take --db for the id.
    if (args.size() < 2 || args[1].rfind("--", 0) == 0) {
      err << "tessaly-server moderate " << action << " needs a LEVEL_ID\n" << ModerateUsage();
      return 2;
    }
    id = args[1];
    optionsFrom = 2;
  } else if (action != "list") {
    err << "tessaly-server moderate: unknown action \"" << action << "\"\n" << ModerateUsage();
    return 2;
  }
  ConfigResult parsed = ParseServerConfig(std::vector<std::string>(args.begin() + static_cast<long>(optionsFrom), args.end()));
  if (parsed.helpRequested) {
    out << ModerateUsage();
    return 0;
  }
  if (!parsed.config) {
    err << "tessaly-server moderate: " << parsed.error << "\n";
    return 2;
  }
  // list leaves id empty and skips this check. The rejected text is escaped because it may hold
  // anything.
  if (!id.empty() && !IsLevelId(id)) {
    err << "tessaly-server moderate: \"" << Printable(id) << "\" is not a level id\n";
    return 2;
  }
  std::string why;
  // A mistyped path must not leave a new, empty database behind that then has "no flagged creations".
  auto store = OpenStore(parsed.config->database, 1, &why, false);
  if (!store) {
    err << "tessaly-server moderate: " << why << "\n";
    return 1;
  }

  if (action == "list") {
    std::vector<FlaggedCreation> flagged;
    if (store->ListFlagged(&flagged) != StoreStatus::Ok) {
      err << "tessaly-server moderate: the flagged creations could not be read\n";
      return 1;
    }
    const long long threshold = parsed.config->flagThreshold;
    out << flagged.size() << " flagged creation" << (flagged.size() == 1 ? "" : "s") << " (hidden at " << threshold
        << " counting addresses)\n";
    for (const FlaggedCreation& f : flagged) {
      // An operator's decision outranks the count. With a threshold of 3, two counting addresses
      // give "listed" and three give "hidden", but a kept creation stays "kept" at ten.
      const char* state = f.kept ? "kept" : f.countingAddresses >= threshold ? "hidden" : "listed";
      out << f.id << "  " << state << "  " << f.countingAddresses << " counting address"
          << (f.countingAddresses == 1 ? "" : "es") << ", " << f.flags << " flag" << (f.flags == 1 ? "" : "s") << "  "
          << UtcTime(f.createdMillis) << " UTC  " << Printable(f.ownerId) << "  \"" << Printable(Title(f.creationData))
          << "\"\n";
    }
    return 0;
  }

  // list has returned by now, so an action other than restore can only be remove.
  StoreStatus status = action == "restore" ? store->KeepCreation(id) : store->RemoveCreation(id);
  if (status == StoreStatus::NotFound) {
    err << "tessaly-server moderate: no creation has the id " << id << "\n";
    return 1;
  }
  if (status != StoreStatus::Ok) {
    err << "tessaly-server moderate: the database refused the change (" << StoreStatusName(status) << ")\n";
    return 1;
  }
  out << (action == "restore" ? "kept on the lists: " : "removed: ") << id << "\n";
  return 0;
}

}  // namespace srv
