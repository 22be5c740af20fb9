/*
 * Makes 1000 ids, matches them against the version 4 layout, then sorts them so that two equal ids
 * would stand side by side for adjacent_find.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/uuid.h"

namespace {

TEST(NewUuid, IsAFreshVersion4GuidInLowercaseHex) {
  std::vector<std::string> ids;
  for (int i = 0; i < 1000; ++i) ids.push_back(eng::NewUuid());
  for (const std::string& id : ids) {
    EXPECT_THAT(id, testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

}  // namespace
