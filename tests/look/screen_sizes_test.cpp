// What the screens look like at a phone's and a tablet's size, upright and on their side, reached by
// taps as a player reaches them.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/draw_list.h"
#include "sandbox/sandbox_panel.h"
#include "sandbox/sandbox_panels.h"
#include "tests/support/sandbox_game.h"
#include "ui/theme.h"

namespace {

using Size = std::pair<int, int>;

std::string SizeName(const ::testing::TestParamInfo<Size>& info) {
  return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
}

const Size kSizes[] = {{540, 960}, {960, 540}, {1200, 1600}, {1600, 1200}};

class SandboxAtSize : public SandboxGame, public ::testing::WithParamInterface<Size> {
 protected:
  SandboxAtSize() { platform.setWindowSize(GetParam().first, GetParam().second); }
};

// The toolbar's round add button rises out of the middle of the sheet's top edge, where a sheet's
// grip sits: nothing of the sheet may peek out from under the button.
TEST_P(SandboxAtSize, NothingOfTheToolbarPeeksOutUnderItsAddButton) {
  RunFor(0.6f);
  const ui::Control* add = game.sandbox.panels->customizeIcon.get();
  ASSERT_TRUE(add->visible);
  const float margin = game.uiRoot->context().px(6);
  const eng::Rect around{add->rect().x - margin, add->rect().y - margin, add->rect().width + 2 * margin,
                         add->rect().height + 2 * margin};
  for (const eng::RectCmd& r : platform.lastFrame().rects()) {
    if (r.color != ui::colors::kDivider || r.strokeWidth > 0.0f) continue;
    const eng::Rect overlap = eng::Rect::Intersect(r.rect, around);
    EXPECT_FALSE(overlap.width > 0.0f && overlap.height > 0.0f)
        << "a " << r.rect.width << "x" << r.rect.height << " bar at " << r.rect.x << "," << r.rect.y
        << " next to the add button at " << add->rect().x << "," << add->rect().y;
  }
  // The other panels keep their grip: the time panel has nothing in the middle of its top edge.
  Tap(MainButton("schedule"));
  RunFor(0.6f);
  const eng::Rect sheet = game.sandbox.panels->time->sheet();
  bool grip = false;
  for (const eng::RectCmd& r : platform.lastFrame().rects())
    if (r.color == ui::colors::kDivider && r.strokeWidth == 0.0f && sheet.Contains(r.rect.center()) &&
        r.rect.y < sheet.y + game.uiRoot->context().px(12))
      grip = true;
  EXPECT_TRUE(grip) << "the time panel's grip";
}

INSTANTIATE_TEST_SUITE_P(PhoneAndTablet, SandboxAtSize, ::testing::ValuesIn(kSizes), SizeName);

}  // namespace
