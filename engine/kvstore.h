#pragma once
// The device's key-value store: named datasets of text values in one SQLite file, and the folder that
// holds the player's data.
//
// Every write is committed (and synced, WAL journal with synchronous=FULL) before it returns, so a
// killed process or a power cut never loses a write that returned and never leaves half a value.
// Failures are logged and reported as false / nullopt / an empty list; nothing throws.
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace eng {

class KeyValueStore {
 public:
  KeyValueStore() = default;
  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  // Opens or creates the store file (its folder must exist). A file that is not a readable store is
  // left untouched and reported as false. Opening again closes the previous file first.
  bool Open(const std::string& path);
  void Close();
  bool isOpen() const { return _db != nullptr; }
  const std::string& path() const { return _path; }

  // Inserts or replaces the value.
  bool Set(const std::string& dataset, const std::string& key, const std::string& value);
  // nullopt when the key is absent or the store cannot be read (the latter is logged).
  std::optional<std::string> Get(const std::string& dataset, const std::string& key);
  // True when the key is now absent, whether or not it was there before.
  bool Remove(const std::string& dataset, const std::string& key);
  // Removes every key of the dataset.
  bool Clear(const std::string& dataset);
  // The dataset's keys in byte order.
  std::vector<std::string> Keys(const std::string& dataset);

  // Called after every write that committed (Set, Remove, Clear) with the store's file. Where files
  // live in memory until copied to lasting storage (the browser's), the copy starts here. One for
  // the process; null for none.
  using CommitListener = void (*)(const std::string& path);
  static void SetCommitListener(CommitListener listener);

 private:
  enum Statement { kSet, kGet, kRemove, kClear, kKeys, kStatementCount };

  sqlite3_stmt* Prepared(Statement which, const char* action);
  bool Check(int rc, const char* action);
  // Tells the commit listener about a write that succeeded; returns `ok`.
  bool Committed(bool ok);

  sqlite3* _db = nullptr;
  sqlite3_stmt* _statements[kStatementCount] = {};
  std::string _path;
};

class DataFolder {
 public:
  // The data folder: the --data-dir flag when given, else $TESSALY_DATA_DIR, else a per-user folder
  // ($XDG_DATA_HOME/tessaly, or ~/.local/share/tessaly). The folder is created when missing. Returns
  // its absolute path, or an empty string (logged) when it cannot be created or is not a folder.
  static std::string Resolve(std::optional<std::string> flag);
};

}  // namespace eng
