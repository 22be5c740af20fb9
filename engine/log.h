#pragma once
// Debug log with {0}-style placeholders, to stderr and optionally a log file.
// Tests install a sink to read what was logged. Safe to call from any thread: a line is written
// whole, and sinks are called one line at a time.
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);

namespace detail {
template <typename T>
std::string ToLogText(const T& v) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(v));
  } else if constexpr (std::is_same_v<T, bool>) {
    return v ? "True" : "False";
  } else {
    std::ostringstream os;
    os << v;
    return os.str();
  }
}
}  // namespace detail

// Replaces {0}, {1}, ... in `pattern` with the given arguments; unknown indices stay as written.
std::string FormatText(std::string_view pattern, const std::vector<std::string>& args);
// The same written into `out`, which keeps its room: a text remade often costs no allocation.
void FormatTextInto(std::string& out, std::string_view pattern, const std::string_view* args, size_t count);

template <typename... Args>
std::string Format(std::string_view pattern, const Args&... args) {
  return FormatText(pattern, std::vector<std::string>{detail::ToLogText(args)...});
}

class Log {
 public:
  using Sink = std::function<void(LogLevel, const std::string&)>;

  template <typename... Args>
  static void info(std::string_view pattern, const Args&... args) { Write(LogLevel::Info, Format(pattern, args...)); }
  template <typename... Args>
  static void warn(std::string_view pattern, const Args&... args) { Write(LogLevel::Warning, Format(pattern, args...)); }
  template <typename... Args>
  static void error(std::string_view pattern, const Args&... args) { Write(LogLevel::Error, Format(pattern, args...)); }

  static void Write(LogLevel level, const std::string& message);

  // Opens (appends to) a log file; an empty path closes it. Returns false when it cannot be opened.
  static bool SetFile(const std::string& path);
  // Lines below this level are not written to stderr (the file and sinks get everything).
  static void SetStderrLevel(LogLevel level);
  // A sink receives every line; returns an id for RemoveSink.
  static int AddSink(Sink sink);
  static void RemoveSink(int id);
};

// Collects log lines while alive; for tests. Lines may arrive from any thread (a server's workers).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  struct Line {
    LogLevel level;
    std::string text;
  };
  // A copy, so that lines arriving meanwhile do not disturb the reader.
  std::vector<Line> lines() const;
  bool Contains(std::string_view text, LogLevel level) const;
  bool Contains(std::string_view text) const;
  int Count(std::string_view text) const;
  void Clear();

 private:
  mutable std::mutex _mutex;
  std::vector<Line> _lines;
  int _id;
};

}  // namespace eng
