// End to end: the designer's shot for level 1, played as touches on a portrait phone screen.
#include "input_fixture.h"
#include "simulation/body_orbit_tracking.h"

using eng::Vec2;

TEST_F(InputTest, TheDesignersShotCompletesLevelOne) {
  // Records are landscape; a portrait screen shows them with x and y exchanged.
  auto onScreen = [this](Vec2 record) { return Screen({record.y, record.x}); };
  const Vec2 touch = onScreen({-2.5f, 0.0f});
  const Vec2 finger = onScreen({-2.5f, -1.73f});
  std::string script = "0.2 down 0 " + Px(touch) + "\n";
  for (int i = 1; i <= 10; ++i) script += eng::Format("{0} move 0 {1}\n", 0.2 + 0.05 * i, Px(touch + (finger - touch) * (i / 10.0f)));
  script += "0.9 up 0\n";
  Play(script);

  std::vector<Body*> holes;
  for (Body* b : game.universe->bodies())
    if (b->active() && b->type() == BodyType::BlackHole) holes.push_back(b);  // not the home screen's, vanishing
  ASSERT_FALSE(holes.empty());
  auto complete = [&] {
    for (Body* h : holes)
      if (h->orbitTracking->numOrbitsToGoal() > 0) return false;
    return true;
  };
  EXPECT_FALSE(complete());
  float t = 0.0f;
  while (!complete() && t < 15.0f) {
    Frame();
    t += kDt;
  }
  EXPECT_TRUE(complete()) << "after " << t << " s";
  ASSERT_EQ(Planets().size(), 1u);
  EXPECT_TRUE(Planets()[0]->active());
}
