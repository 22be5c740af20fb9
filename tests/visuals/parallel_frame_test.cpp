// The previews and the field display run as frame jobs over a worker pool: what they draw must not
// depend on the number of threads, and the lines are complete when the frame ends.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/frame_jobs.h"
#include "tests/support/sandbox_game.h"

namespace {

using eng::Vec2;

struct Drawn {
  std::vector<std::vector<Vec2>> previews;
  std::vector<std::vector<eng::Color>> colors;
  std::vector<Vec2> field;
};

std::vector<std::uint32_t> Bits(const std::vector<Vec2>& points) {
  std::vector<std::uint32_t> out;
  for (Vec2 p : points) {
    out.push_back(std::bit_cast<std::uint32_t>(p.x));
    out.push_back(std::bit_cast<std::uint32_t>(p.y));
  }
  return out;
}

class ParallelFrameTest : public SandboxGame {
 protected:
  // Moving, pulling planets round a black hole, four fingers each holding and aiming a new planet,
  // and the field on.
  void SetUp() override {
    SandboxGame::SetUp();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-5.0f, 5.0f), vel(-0.5f, 0.5f), mass(0.1f, 2.0f);
    std::vector<BodyData> bodies;
    for (int i = 0; i < 80; ++i) {
      Vec2 p{pos(rng), pos(rng)};
      if (p.y < -3.0f) p.y += 3.0f;  // the fingers' row stays clear
      bodies.push_back(Planet(p, {vel(rng), vel(rng)}, mass(rng), 1.0f));
    }
    bodies.push_back(BlackHole({0.5f, 0.5f}, 8.0f));
    Load(bodies);
    TapViewSwitch(game.sandbox.panels->fieldSwitch.get());
    for (int finger = 0; finger < 4; ++finger) {
      const Vec2 at{-3.0f + 2.0f * static_cast<float>(finger), -4.0f};
      Body* held = Hold(at, at + Vec2{0.3f * static_cast<float>(finger) - 0.5f, -1.0f}, kForever, finger);
      ASSERT_NE(held, nullptr) << "finger " << finger;
      previewed.push_back(held);
    }
  }

  // One frame with `threads` threads, of no length, so that nothing moves between the runs compared.
  Drawn FrameWith(int threads) {
    eng::FrameJobs::Of(*scene).setThreads(threads);
    loop->Frame(0.0f);
    Drawn d;
    for (Body* b : previewed) {
      d.previews.push_back(b->trajectory->points());
      d.colors.push_back(b->trajectory->segmentColors());
    }
    d.field = field->points();
    return d;
  }

  std::vector<Body*> previewed;
};

TEST_F(ParallelFrameTest, LinesAreTheSameBitsWithOneOrManyThreads) {
  const Drawn one = FrameWith(1);
  for (int threads : {2, 4, 7}) {
    SCOPED_TRACE(threads);
    const Drawn many = FrameWith(threads);
    ASSERT_EQ(many.previews.size(), one.previews.size());
    for (size_t i = 0; i < one.previews.size(); ++i) {
      ASSERT_GT(one.previews[i].size(), 10u) << "preview " << i;
      EXPECT_EQ(Bits(many.previews[i]), Bits(one.previews[i])) << "preview " << i;
      EXPECT_EQ(many.colors[i], one.colors[i]) << "preview " << i;
    }
    ASSERT_EQ(one.field.size(), 3362u);
    EXPECT_EQ(Bits(many.field), Bits(one.field));
  }
}

TEST_F(ParallelFrameTest, HidingAfterTheUpdateLeavesTheLinesEmpty) {
  // A line hidden between its update and the end of the frame stays hidden and empty.
  eng::FrameJobs::Of(*scene).setThreads(4);
  loop->Frame(0.0f);
  Body* b = previewed.front();
  b->trajectory->LateUpdate();
  field->LateUpdate();
  // As a release hides the preview and the view panel's switch the field.
  b->trajectory->setVisible(false);
  field->setVisible(false);
  eng::FrameJobs::Of(*scene).Run();
  EXPECT_TRUE(b->trajectory->points().empty());
  EXPECT_TRUE(field->points().empty());
  EXPECT_TRUE(eng::FrameJobs::Of(*scene).empty());
}

}  // namespace
