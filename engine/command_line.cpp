/*
 * Turns an argument list into calls on the flags a program has declared. Declaring methods append
 * to one flag list, most of them by wrapping a typed parser in a callback that stores the value
 * through a captured reference, so those targets must outlive the parsing. Read walks the
 * arguments from left to right, gathers the values of each flag and hands them to its callback,
 * whose non-empty answer becomes the error line. Usage is built from the same list, and Parse adds
 * the printing.
 */
#include "engine/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <utility>

#include "engine/number_text.h"
#include "engine/platform.h"

namespace eng {

namespace {

constexpr const char* kHelpFlag = "--help";
constexpr const char* kHelpShort = "-h";

// Stream formatting drops trailing zeros, so a bound of 0.5 reads "0.5" where std::to_string would
// give "0.500000".
std::string NumberText(double value) {
  std::ostringstream s;
  s << value;
  return s.str();
}

std::string Join(const std::vector<std::string>& values) {
  std::string text;
  for (const std::string& v : values) {
    if (!text.empty()) text += ' ';
    text += v;
  }
  return text;
}

}  // namespace

std::optional<long long> ParseWholeNumber(std::string_view text, long long lo, long long hi) {
  long long value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars skips no spaces and takes no leading plus. It stops at the first character it
  // cannot use, so "12x" leaves `ptr` short of `end`, and a number too large for long long comes
  // back as an error in `ec`.
  if (text.empty() || ec != std::errc() || ptr != end || value < lo || value > hi) return std::nullopt;
  return value;
}

std::optional<double> ParseNumber(std::string_view text, double lo, double hi) {
  const std::optional<double> value = ParseDouble(text);
  if (!value || !std::isfinite(*value) || !(*value >= lo && *value <= hi)) return std::nullopt;
  return *value;
}

CommandLine::CommandLine(std::string program, std::string synopsis)
    : program_(std::move(program)), synopsis_(std::move(synopsis)) {}

CommandLine& CommandLine::Switch(const std::string& flag, const std::string& help, bool& out) {
  return Switch(flag, help, [&out] { out = true; });
}

CommandLine& CommandLine::Switch(const std::string& flag, const std::string& help, std::function<void()> seen) {
  // A count of 0 marks a switch: Read then refuses an inline value and calls this with an empty
  // list. The empty string it returns means success.
  flags_.push_back({flag, "", 0, help, [seen = std::move(seen)](const std::vector<std::string>&) {
                      seen();
                      return std::string();
                    }});
  return *this;
}

CommandLine& CommandLine::Values(const std::string& flag, const std::string& valueNames, int count,
                                 const std::string& help, Take take) {
  // Counts below 1 are raised to 1, because 0 would make Read treat the flag as a switch and never
  // collect its values.
  flags_.push_back({flag, valueNames, count < 1 ? 1 : count, help, std::move(take)});
  return *this;
}

CommandLine& CommandLine::Text(const std::string& flag, const std::string& valueName, const std::string& help,
                               std::string& out) {
  return Values(flag, valueName, 1, help, [&out](const std::vector<std::string>& v) {
    out = v[0];
    return std::string();
  });
}

CommandLine& CommandLine::WholeNumber(const std::string& flag, const std::string& valueName, const std::string& help,
                                      long long lo, long long hi, std::function<void(long long)> store) {
  return Values(flag, valueName, 1, help, [lo, hi, store = std::move(store)](const std::vector<std::string>& v) {
    auto n = ParseWholeNumber(v[0], lo, hi);
    // Only the middle of the message: Read puts the flag before it and the given text after it, as
    // in: --n wants a whole number from 1 to 5, got "9".
    if (!n) return "wants a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    store(*n);
    return std::string();
  });
}

CommandLine& CommandLine::WholeNumber(const std::string& flag, const std::string& valueName, const std::string& help,
                                      int lo, int hi, int& out) {
  // The bounds are ints and are checked before the store runs, so the cast back to int cannot lose
  // anything.
  return WholeNumber(flag, valueName, help, static_cast<long long>(lo), static_cast<long long>(hi),
                     [&out](long long n) { out = static_cast<int>(n); });
}

CommandLine& CommandLine::WholeNumber(const std::string& flag, const std::string& valueName, const std::string& help,
                                      int lo, int hi, std::optional<int>& out) {
  return WholeNumber(flag, valueName, help, static_cast<long long>(lo), static_cast<long long>(hi),
                     [&out](long long n) { out = static_cast<int>(n); });
}

CommandLine& CommandLine::Number(const std::string& flag, const std::string& valueName, const std::string& help,
                                 double lo, double hi, double& out) {
  return Values(flag, valueName, 1, help, [lo, hi, &out](const std::vector<std::string>& v) {
    auto n = ParseNumber(v[0], lo, hi);
    if (!n) return "wants a number from " + NumberText(lo) + " to " + NumberText(hi);
    out = *n;
    return std::string();
  });
}

CommandLine& CommandLine::WindowSize(const std::string& flag, const std::string& help, int& width, int& height) {
  return Values(flag, "WxH", 1, help, [&width, &height](const std::vector<std::string>& v) {
    if (!ParseWindowSize(v[0], width, height)) {
      return "wants WIDTHxHEIGHT with sides from " + std::to_string(kMinWindowSide) + " to " +
             std::to_string(kMaxWindowSide) + ", for example 540x960";
    }
    return std::string();
  });
}

std::string CommandLine::Usage() const {
  std::vector<std::pair<std::string, std::string>> lines;
  for (const Flag& f : flags_) lines.emplace_back(f.valueNames.empty() ? f.name : f.name + " " + f.valueNames, f.help);
  lines.emplace_back(kHelpFlag, "show this text");
  // The help texts line up two spaces after the longest left part. With "--size WxH" (10
  // characters) as the longest, "--help" (6) is padded with 10 + 2 - 6 = 6 spaces.
  size_t column = 0;
  for (const auto& line : lines) column = std::max(column, line.first.size());
  std::string text = "usage: " + synopsis_ + "\n";
  for (const auto& [left, help] : lines) text += "  " + left + std::string(column + 2 - left.size(), ' ') + help + "\n";
  return text;
}

// Names must match exactly, and the first declared wins if two are the same. The pointer leads
// into `flags_`, so declaring another flag may invalidate it.
const CommandLine::Flag* CommandLine::Find(std::string_view name) const {
  for (const Flag& f : flags_)
    if (f.name == name) return &f;
  return nullptr;
}

// Values are stored as the walk goes, so flags ahead of a bad argument or a help request have
// already taken effect when this returns.
CommandLine::Outcome CommandLine::Read(const std::vector<std::string>& args) const {
  Outcome outcome;
  auto fail = [&](const std::string& line, bool withUsage) {
    outcome.exitCode = 2;
    outcome.err = program_ + ": " + line + "\n" + (withUsage ? Usage() : std::string());
    return outcome;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == kHelpFlag || arg == kHelpShort) {
      outcome.exitCode = 0;
      outcome.out = Usage();
      return outcome;
    }
    std::string_view name = arg;
    std::optional<std::string> inlineValue;
    // Only arguments starting with "--" are split, and at the first '=' only: "--title=a=b" gives
    // the name "--title" and the value "a=b". "--title=" gives an empty value, which still counts
    // as one.
    if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = std::string_view(arg).substr(0, eq);
      inlineValue = arg.substr(eq + 1);
    }
    const Flag* flag = Find(name);
    if (flag == nullptr) return fail("unknown option \"" + arg + "\"", true);
    std::vector<std::string> values;
    if (flag->count == 0) {
      if (inlineValue) return fail(flag->name + " takes no value, got \"" + arg + "\"", false);
    } else {
      // An inline value is the first of the set and the rest come from the arguments that follow,
      // so "--move=1 2" fills a flag of two values.
      if (inlineValue) values.push_back(*inlineValue);
      // A flag where its value should be means the value was left out, not that it is the value.
      while (static_cast<int>(values.size()) < flag->count && i + 1 < args.size() && !Find(args[i + 1]) &&
             args[i + 1] != kHelpFlag) {
        // Moving `i` along here keeps the outer loop from reading a consumed value as an option.
        values.push_back(args[++i]);
      }
      if (static_cast<int>(values.size()) < flag->count) {
        if (flag->count == 1) return fail(flag->name + " needs a value", true);
        return fail(flag->name + " needs " + std::to_string(flag->count) + " values: " + flag->valueNames, true);
      }
    }
    if (std::string wants = flag->take(values); !wants.empty())
      return fail(flag->name + " " + wants + ", got \"" + Join(values) + "\"", false);
  }
  return outcome;
}

std::optional<int> CommandLine::Parse(int argc, const char* const* argv) const {
  std::vector<std::string> args;
  // Starts at 1 to leave out the program name.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  Outcome outcome = Read(args);
  if (!outcome.out.empty()) std::fputs(outcome.out.c_str(), stdout);
  if (!outcome.err.empty()) std::fputs(outcome.err.c_str(), stderr);
  return outcome.exitCode;
}

}  // namespace eng
