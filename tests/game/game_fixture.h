#pragma once
// The real game scene on the headless platform, with its own data folder, after its first frame.
#include "tests/support/headless_game.h"

class GameTest : public HeadlessGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Launch()); }
};
