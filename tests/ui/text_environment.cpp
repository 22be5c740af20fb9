// Fonts are opened once for the whole program and closed at its end, so that leak checks see a
// clean exit.
#include <gtest/gtest.h>

#include "engine/text.h"

namespace {

class TextEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { eng::InitText(); }
  void TearDown() override { eng::ShutdownText(); }
};

const auto* const kTextEnvironment = ::testing::AddGlobalTestEnvironment(new TextEnvironment);

}  // namespace
