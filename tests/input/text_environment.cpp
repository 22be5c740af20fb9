// The fonts the scene opens are process-wide; they are closed once every test has run.
#include <gtest/gtest.h>

#include "engine/text.h"

namespace {

class TextEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { eng::ShutdownText(); }
};

[[maybe_unused]] ::testing::Environment* const kTextEnvironment =
    ::testing::AddGlobalTestEnvironment(new TextEnvironment);

}  // namespace
