/*
 * Fills in log patterns and sends each line to stderr, an optional file and the registered sinks.
 * The outputs and their settings sit in one process-wide state, and Write holds its lock
 * throughout, so lines from different threads do not mix. LogCapture registers itself as a sink
 * and stores copies of the lines under a mutex of its own.
 */
#include "engine/log.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>

namespace eng {

namespace {
struct LogState {
  // Recursive: a sink may log or change the sinks while it is called.
  std::recursive_mutex mutex;
  std::ofstream file;
  LogLevel stderrLevel = LogLevel::Info;
  // Ordered by id, which means sinks are called in the order they were added.
  std::map<int, Log::Sink> sinks;
  int nextId = 1;
};

LogState& State() {
  // Built on first use, so code that logs during static initialization finds it ready.
  static LogState state;
  return state;
}
}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

namespace {
// {0}, {1}, ... of `pattern` replaced by arg(index) for index < count, appended to `out`.
template <typename Arg>
void AppendFormatted(std::string& out, std::string_view pattern, size_t count, Arg arg) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{') {
      size_t close = pattern.find('}', i + 1);
      // Takes one to three characters between the braces, which also keeps the index from
      // overflowing. "{12}" has its close 3 past the open and gives 1 * 10 + 2 = 12; "{}" is
      // copied as it stands.
      if (close != std::string_view::npos && close > i + 1 && close - i <= 4) {
        bool digits = true;
        size_t index = 0;
        for (size_t k = i + 1; k < close; ++k) {
          if (pattern[k] < '0' || pattern[k] > '9') { digits = false; break; }
          index = index * 10 + static_cast<size_t>(pattern[k] - '0');
        }
        if (digits && index < count) {
          out += arg(index);
          // Continues after the closing brace, so braces inside an inserted argument are not
          // expanded in turn.
          i = close;
          continue;
        }
      }
    }
    out += pattern[i];
  }
}
}  // namespace

std::string FormatText(std::string_view pattern, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(pattern.size() + 16);
  AppendFormatted(out, pattern, args.size(), [&args](size_t i) -> const std::string& { return args[i]; });
  return out;
}

void FormatTextInto(std::string& out, std::string_view pattern, const std::string_view* args, size_t count) {
  out.clear();
  AppendFormatted(out, pattern, count, [args](size_t i) { return args[i]; });
}

void Log::Write(LogLevel level, const std::string& message) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  // Relies on LogLevel being declared from least to most severe.
  if (static_cast<int>(level) >= static_cast<int>(s.stderrLevel)) {
    std::fprintf(stderr, "[%s] %s\n", LogLevelName(level), message.c_str());
  }
  if (s.file.is_open()) {
    s.file << '[' << LogLevelName(level) << "] " << message << '\n';
    // Flushed per line so that the last lines before a crash are in the file.
    s.file.flush();
  }
  // Copy so that a sink may add or remove sinks while being called.
  auto sinks = s.sinks;
  // A sink removed by another sink during this loop still receives the current line, because the
  // copy holds it.
  for (auto& [id, sink] : sinks) sink(level, message);
}

bool Log::SetFile(const std::string& path) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.file.is_open()) s.file.close();
  if (path.empty()) return true;
  s.file.open(path, std::ios::app);
  return s.file.is_open();
}

void Log::SetStderrLevel(LogLevel level) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.stderrLevel = level;
}

int Log::AddSink(Sink sink) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  // Ids are not reused, so removing an old id again cannot hit a newer sink.
  int id = s.nextId++;
  s.sinks[id] = std::move(sink);
  return id;
}

void Log::RemoveSink(int id) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.sinks.erase(id);
}

LogCapture::LogCapture() {
  _id = Log::AddSink([this](LogLevel level, const std::string& text) {
    std::lock_guard lock(_mutex);
    _lines.push_back({level, text});
  });
}

std::vector<LogCapture::Line> LogCapture::lines() const {
  std::lock_guard lock(_mutex);
  return _lines;
}

void LogCapture::Clear() {
  std::lock_guard lock(_mutex);
  _lines.clear();
}

// RemoveSink waits for the log's lock, so a line being written on another thread is finished
// before the members that the sink uses are destroyed.
LogCapture::~LogCapture() { Log::RemoveSink(_id); }

bool LogCapture::Contains(std::string_view text, LogLevel level) const {
  std::lock_guard lock(_mutex);
  for (const auto& l : _lines)
    if (l.level == level && l.text.find(text) != std::string::npos) return true;
  return false;
}

// Takes no lock itself: Count locks _mutex, which is not recursive.
bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }

int LogCapture::Count(std::string_view text) const {
  std::lock_guard lock(_mutex);
  int n = 0;
  for (const auto& l : _lines)
    if (l.text.find(text) != std::string::npos) ++n;
  return n;
}

}  // namespace eng
