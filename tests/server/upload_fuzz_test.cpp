// A short, seeded mutation run of the upload reader: every mutant must be answered, never crash.
#include <random>

#include "records/text_check.h"
#include "server/upload.h"
#include "server/upload_fuzz.h"
#include "server_harness.h"

namespace srvtest {
namespace {

// Damages copies of a few seed bodies with one to four random edits, then gives each mutant to the
// fuzz entry and to the upload reader, both using one text check loaded at the start. The
// generator's seed is fixed, so a failing mutant comes up again on the next run of the same build.
TEST(UploadFuzz, MutatedBodiesAreAnsweredWithoutCrashing) {
  std::string error;
  auto check = TextCheck::LoadFromDirectory(TESSALY_TEXT_CHECK_DIR, &error);
  ASSERT_TRUE(check) << error;
  std::vector<std::string> seeds = {UploadBody(LevelRecord(LevelId(1)), "local:x"),
                                    UploadBody(LevelRecord(LevelId(2), "T", 2), ""),
                                    R"({"creationData":{"id":"","universe":{"bodies":[[],{}]}}})", "{}", "[1e400]"};
  const std::string tokens[] = {"{", "}", "[", "]", ",", ":", "\"", "\\u0000", "\\ud800", "1e309", "-0", "null",
                                "true", "1.5", "18446744073709551616", "\xC3", "\xFF", "\"creationData\"", "NaN"};
  std::mt19937 rng(20240501);
  int accepted = 0;
  constexpr int kRuns = 12000;
  for (int run = 0; run < kRuns; ++run) {
    std::string body = seeds[rng() % seeds.size()];
    int edits = 1 + static_cast<int>(rng() % 4);
    // An erase can empty the body, and the modulo by its size would then divide by zero, so
    // editing stops there.
    for (int e = 0; e < edits && !body.empty(); ++e) {
      std::size_t at = rng() % body.size();
      switch (rng() % 4) {
        // The count may reach past the end: erase cuts it to what is left, as substr does below.
        case 0: body.erase(at, 1 + rng() % 8); break;
        case 1: body.insert(at, tokens[rng() % std::size(tokens)]); break;
        case 2: body[at] = static_cast<char>(rng() % 256); break;
        default: body.insert(at, body.substr(rng() % body.size(), rng() % 32)); break;
      }
    }
    auto bytes = reinterpret_cast<const std::uint8_t*>(body.data());
    ASSERT_TRUE(srv::FuzzUploadOnce(bytes, body.size(), *check)) << "broken promise for: " << body;
    if (srv::ReadUpload(body, {}, *check).ok) ++accepted;
  }
  // The mutations keep some bodies valid, so the accepting path is exercised too.
  EXPECT_GT(accepted, 0);
  // The upper bound shows that some mutants were refused as well.
  EXPECT_LT(accepted, kRuns);
}

}  // namespace
}  // namespace srvtest
