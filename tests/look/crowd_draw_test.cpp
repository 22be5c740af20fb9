// A busy creation opened in the sandbox is drawn in a handful of batches, whatever the number of its
// planets: each planet's sphere, highlight, shadow and glow go with those of every other planet. A
// draw per planet costs little on a desktop and tens of milliseconds a frame in a browser that draws
// in software.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/draw_mesh.h"
#include "engine/game_loop.h"
#include "records/records.h"
#include "tests/support/sandbox_game.h"

namespace {

class CrowdDrawTest : public SandboxGame {};

TEST_F(CrowdDrawTest, ACrowdOfPlanetsIsDrawnInAFewBatches) {
  // Planets on a sunflower spiral, apart and in view.
  std::vector<BodyData> bodies;
  for (int i = 0; i < 200; ++i) {
    BodyData b;
    b.type = BodyType::Planet;
    const float r = 0.3f * std::sqrt(static_cast<float>(i)), a = 2.39996f * static_cast<float>(i);
    b.position = {r * std::cos(a), r * std::sin(a)};
    b.mass = 0.01f;
    b.radius = 0.08f;
    b.color = {0.2f, 0.6f, 0.9f, 1.0f};
    bodies.push_back(b);
  }
  Load(bodies);
  RunFor(1.0f);
  size_t drawn = 0;
  for (const eng::SpriteCmd& s : platform.lastFrame().sprites()) drawn += s.sprite == eng::SpriteId::Sphere ? 1 : 0;
  ASSERT_GE(drawn, 150u) << "the crowd is on screen";
  eng::DrawMesher mesher;
  mesher.Build(platform.lastFrame(), loop->camera());
  EXPECT_LT(mesher.stats().drawCalls, 80u) << drawn << " planets drawn";
}

}  // namespace
