// Feeds arbitrary bytes to every record reader and the playability check. Beyond not crashing,
// each reader must explain a refusal and leave its output alone, and whatever it accepts must
// write a text that reads back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

#include "records/records.h"

namespace {

[[noreturn]] void Fail(const char* record, const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n%s\n", record, what, detail.c_str());
  std::abort();
}

template <typename T>
void Check(const char* name, std::string_view text) {
  T record;
  std::string error;
  if (!FromJsonText(text, record, &error)) {
    if (error.empty()) Fail(name, "refused without an error text", "");
    if (!(record == T{})) Fail(name, "refusal changed the output", error);
    return;
  }
  const std::string written = ToJsonText(record);
  T again;
  if (!FromJsonText(written, again, &error)) Fail(name, "its own text does not read back", error + "\n" + written);
  const std::string rewritten = ToJsonText(again);
  // Equal texts mean bit-identical floats: every float has a text of its own.
  if (rewritten != written) Fail(name, "reading back changed the record", written + "\n" + rewritten);
  if constexpr (std::is_same_v<T, BodyData> || std::is_same_v<T, UniverseData> || std::is_same_v<T, LevelData>) {
    if (!ValidateForPlay(record, &error) && error.empty()) Fail(name, "refused for play without an error text", "");
  }
  if constexpr (std::is_same_v<T, LevelsData>) {
    for (const LevelData& level : record.levels) {
      if (!ValidateForPlay(level, &error) && error.empty()) Fail(name, "refused for play without an error text", "");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Check<BodyData>("BodyData", text);
  Check<UniverseBoundaryData>("UniverseBoundaryData", text);
  Check<UniverseData>("UniverseData", text);
  Check<LevelData>("LevelData", text);
  Check<LevelsData>("LevelsData", text);
  Check<LevelIds>("LevelIds", text);
  return 0;
}
