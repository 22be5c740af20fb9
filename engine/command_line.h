#pragma once
// Flags of the game and its tools: "--flag", "--flag value" and "--flag=value". Each program declares
// every flag with the line --help shows for it, so the usage cannot leave one out, and a bad command
// line always ends in one line naming the flag and the text it did not take.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// A whole number in [lo, hi] and nothing else: no sign-only, no spaces, no trailing "x".
std::optional<long long> ParseWholeNumber(std::string_view text, long long lo, long long hi);

// A finite decimal number in [lo, hi] and nothing else.
std::optional<double> ParseNumber(std::string_view text, double lo, double hi);

class CommandLine {
 public:
  // Checks and stores a flag's values; returns "" when they are taken, otherwise what the flag wants
  // ("wants an http(s) URL"), which the error line completes with the flag and the values given.
  using Take = std::function<std::string(const std::vector<std::string>& values)>;

  // What Read decided: nothing in `exitCode` means go on; 0 after --help (the usage is in `out`);
  // 2 for a bad command line (the message is in `err`).
  struct Outcome {
    std::optional<int> exitCode;
    std::string out;
    std::string err;
  };

  // `synopsis` is the usage line without "usage: ", e.g. "tessaly [options]".
  CommandLine(std::string program, std::string synopsis);

  CommandLine& Switch(const std::string& flag, const std::string& help, bool& out);
  CommandLine& Switch(const std::string& flag, const std::string& help, std::function<void()> seen);
  // A flag followed by `count` values, shown in the usage as `valueNames` ("X Y DX DY").
  CommandLine& Values(const std::string& flag, const std::string& valueNames, int count, const std::string& help,
                      Take take);
  CommandLine& Text(const std::string& flag, const std::string& valueName, const std::string& help,
                    std::string& out);
  CommandLine& WholeNumber(const std::string& flag, const std::string& valueName, const std::string& help,
                           long long lo, long long hi, std::function<void(long long)> store);
  CommandLine& WholeNumber(const std::string& flag, const std::string& valueName, const std::string& help,
                           int lo, int hi, int& out);
  CommandLine& WholeNumber(const std::string& flag, const std::string& valueName, const std::string& help,
                           int lo, int hi, std::optional<int>& out);
  CommandLine& Number(const std::string& flag, const std::string& valueName, const std::string& help, double lo,
                      double hi, double& out);
  // WIDTHxHEIGHT as ParseWindowSize reads it.
  CommandLine& WindowSize(const std::string& flag, const std::string& help, int& width, int& height);

  std::string Usage() const;

  // `args` excludes the program name. Later flags win over earlier ones.
  Outcome Read(const std::vector<std::string>& args) const;

  // Read on argv, printing the usage to stdout and errors to stderr. Returns the exit code to stop
  // with, or nothing to go on.
  std::optional<int> Parse(int argc, const char* const* argv) const;

 private:
  struct Flag {
    std::string name;
    std::string valueNames;
    int count = 0;
    std::string help;
    Take take;
  };

  const Flag* Find(std::string_view name) const;

  std::string program_;
  std::string synopsis_;
  std::vector<Flag> flags_;
};

}  // namespace eng
