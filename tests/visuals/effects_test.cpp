/*
 * Checks what bodies leave on screen: trails behind moving ones, the rings that attracting and
 * repelling ones emit, and the grid of force strokes. Most tests add bodies to a small scene, draw
 * frames until the effect settles, then compare the recorded draw list with the component's own
 * state. The held-planet test drives the whole sandbox game instead, and the last field test runs
 * the field's steps by hand to count allocations.
 */
#include <cmath>

#include "tests/support/sandbox_game.h"
#include "tests/visuals/visuals_fixture.h"

namespace {

using eng::Vec2;

// ---------------------------------------------------------------- trails

class TrailTest : public VisualsTest {
 protected:
  // Length of this frame's trail line in world units, or -1 when none was drawn.
  float TrailLength() const {
    // Measures only the first line on the Trails layer, so a test using it should keep a single
    // trail. A line with one point gives 0, distinct from the -1 for no line.
    for (const eng::LineCmd& l : list.lines()) {
      if (l.style.layer != eng::DrawLayer::Trails) continue;
      auto pts = list.LinePoints(l);
      float len = 0.0f;
      for (size_t i = 1; i < pts.size(); ++i) len += (pts[i] - pts[i - 1]).magnitude();
      return len;
    }
    return -1.0f;
  }
};

TEST_F(TrailTest, PointsExpireAfterTheDuration) {
  Body* planet = Add(Planet({-4, 0}, {2, 0}));
  planet->setTrailDuration(0.5f);
  // Runs well past the trail's duration, so that the length has stopped growing and old points are
  // being dropped.
  for (int i = 0; i < 90; ++i) DrawFrame();
  // Moving at 2 units/s, half a second of trail is one unit long.
  EXPECT_NEAR(TrailLength(), 1.0f, 0.08f);
  // The oldest point has all but faded; the newest has the trail's own alpha.
  const eng::LineCmd* line = LinesOn(eng::DrawLayer::Trails).at(0);
  // Colours run from the newest point at the front to the oldest at the back.
  auto colors = list.LineColorsOf(*line);
  ASSERT_FALSE(colors.empty());
  EXPECT_NEAR(colors.front().a, planet->color().a * BodyTrail::kAlpha, 0.02f);
  EXPECT_LT(colors.back().a, 0.1f);

  // Once the body rests, the old points expire and whatever remains lies at one spot, so the
  // length falls to about zero even if two points are left.
  planet->setActive(false);  // stops where it is
  for (int i = 0; i < 40; ++i) DrawFrame();
  EXPECT_LT(TrailLength(), 1e-4f);
  EXPECT_LE(planet->trail->pointCount(), 2u);
}

TEST_F(TrailTest, StopsWhenTheBodyIsNotDynamicAndFollowsItsColour) {
  Body* planet = Add(Planet({-4, 0}, {2, 0}));
  planet->setTrailDuration(2.0f);
  planet->setColor({1.0f, 0.2f, 0.1f, 1.0f});
  for (int i = 0; i < 30; ++i) DrawFrame();
  const eng::LineCmd* line = LinesOn(eng::DrawLayer::Trails).at(0);
  EXPECT_EQ(list.LineColorsOf(*line).front().r, 1.0f);
  EXPECT_EQ(list.LineColorsOf(*line).front().g, 0.2f);

  planet->setDynamic(false);
  EXPECT_FALSE(planet->trail->visible());
  // The hidden trail may still lose points to expiry, but the next frame must not add one.
  size_t before = planet->trail->pointCount();
  DrawFrame();
  EXPECT_TRUE(LinesOn(eng::DrawLayer::Trails).empty());
  EXPECT_LE(planet->trail->pointCount(), before);

  planet->trail->Clear();
  EXPECT_EQ(planet->trail->pointCount(), 0u);
}

// ---------------------------------------------------------------- pulses

class PulseTest : public VisualsTest {
 protected:
  // Counts the idle rings. The subpool may not exist yet, which counts as none.
  int PooledRings() const {
    Subpool* sub = Pool::instance()->subpool(BodyPulse::kPoolType);
    return sub ? sub->size() : 0;
  }
  // Runs frames until engine time passes `t`.
  void RunUntil(float t) {
    while (scene.time().time < t) DrawFrame();
  }
};

TEST_F(PulseTest, DerivedValues) {
  const struct {
    float mass, radius, effect;
    float distance, opaque, initialRadius, finalRadius, initialAlpha, finalAlpha;
    eng::Ease ease;
  } cases[] = {
      {3.0f, 0.0f, 1.0f, 2.0f, 0.15f, 3.0f, 1.0f, 0.0f, 0.15f, eng::Ease::InQuad},
      {25.0f, 1.0f, 1.0f, 4.5285f, 0.05518f, 5.5285f, 1.0f, 0.0f, 0.05518f, eng::Ease::InQuad},
      {5.0f, 0.0f, -1.0f, 2.0f, 0.15f, 1.0f, 3.0f, 0.15f, 0.0f, eng::Ease::OutQuad},
  };
  // An attracting body's ring shrinks from distance + 1 to 1 while its alpha rises from 0: in the
  // second row 4.5285 + 1 gives 5.5285. A negative effect swaps both pairs and the easing. Masses
  // 3 and 5 share the distance 2, so it does not simply scale with mass.
  for (const auto& c : cases) {
    BodyData d = BlackHole({0, 0}, c.mass);
    d.radius = c.radius;
    d.effect = c.effect;
    Body* b = Add(d);
    const BodyPulse& p = *b->pulse;
    EXPECT_NEAR(p.distance(), c.distance, 1e-3f) << c.mass;
    EXPECT_NEAR(p.opaqueAlpha(), c.opaque, 1e-4f) << c.radius;
    EXPECT_NEAR(p.initialRadius(), c.initialRadius, 1e-3f);
    EXPECT_NEAR(p.finalRadius(), c.finalRadius, 1e-3f);
    EXPECT_NEAR(p.initialAlpha(), c.initialAlpha, 1e-4f);
    EXPECT_NEAR(p.finalAlpha(), c.finalAlpha, 1e-4f);
    EXPECT_EQ(p.ease(), c.ease);
  }
}

TEST_F(PulseTest, RingsComeFromThePoolAndGoBack) {
  Body* hole = Add(BlackHole({0, 0}, 5.0f));
  EXPECT_TRUE(hole->pulse->emissions().empty());  // not before the next period
  RunUntil(1.0f);
  ASSERT_EQ(hole->pulse->emissions().size(), 1u);
  BodyPulseEmission* ring = hole->pulse->emissions()[0];
  EXPECT_EQ(ring->gameObject().parent(), &hole->gameObject());
  EXPECT_FLOAT_EQ(ring->duration, 2.0f);
  // It starts wide and invisible and contracts onto the body.
  EXPECT_NEAR(ring->gameObject().localScale().x, 3.0f, 0.1f);
  // This is still the first ring, about 1.5 s into its 2 s. InQuad puts it 0.75 squared, or 0.56,
  // of the way from 3 to 1, a scale near 1.9.
  RunUntil(2.5f);
  EXPECT_LT(ring->gameObject().localScale().x, 2.5f);
  EXPECT_GT(ring->ring->color.a, 0.0f);

  // After a few periods the pool is warm: rings keep coming and going without new objects.
  RunUntil(6.0f);
  // Totals taken once the pool is warm. A ring is either in use or pooled, so the sum must hold
  // even if the two samples catch different numbers in flight.
  size_t objects = scene.objects().size();
  int inUse = static_cast<int>(hole->pulse->emissions().size());
  int pooled = PooledRings();
  RunUntil(12.0f);
  EXPECT_EQ(scene.objects().size(), objects);
  EXPECT_EQ(static_cast<int>(hole->pulse->emissions().size()) + PooledRings(), inUse + pooled);
  EXPECT_EQ(hole->pulse->emissions().size(), 2u);  // two-second rings, one a second

  // Destroying the body takes its rings back at once.
  hole->Destroy();
  // Checked with no frame in between, so Destroy itself must hand the rings back. All of them are
  // then idle, and the pool's count equals the whole total.
  EXPECT_TRUE(hole->pulse->emissions().empty());
  EXPECT_EQ(PooledRings(), inUse + pooled);
}

TEST_F(PulseTest, BodiesPulseTogetherOnTheSecondGrid) {
  Body* a = Add(BlackHole({-2, 0}, 5.0f));
  // The second body joins at 0.4 s. If periods ran from a body's creation it would first pulse at
  // 1.4 s; on the shared grid it pulses at 1 s with the others.
  RunUntil(0.4f);
  Body* b = Add(BlackHole({2, 0}, 5.0f));
  BodyData still = BlackHole({0, 2}, 5.0f);
  // With no effect the body neither pulls nor pushes, so it must stay without rings.
  still.effect = 0.0f;
  Body* c = Add(still);
  BodyData pushing = BlackHole({0, -2}, 5.0f);
  pushing.effect = -1.0f;
  Body* d = Add(pushing);
  RunUntil(0.99f);
  EXPECT_TRUE(a->pulse->emissions().empty());
  DrawFrame();
  DrawFrame();  // into the second period
  ASSERT_EQ(a->pulse->emissions().size(), 1u);
  EXPECT_EQ(b->pulse->emissions().size(), 1u);
  EXPECT_EQ(d->pulse->emissions().size(), 1u);
  EXPECT_TRUE(c->pulse->emissions().empty());
  EXPECT_FLOAT_EQ(a->pulse->lastEmissionTime, b->pulse->lastEmissionTime);
  // The repelling body's ring spreads out from the body.
  EXPECT_NEAR(d->pulse->emissions()[0]->gameObject().localScale().x, 1.0f, 0.1f);
  EXPECT_EQ(d->pulse->emissions()[0]->ease, eng::Ease::OutQuad);
  // Only one ring per period.
  DrawFrame();
  EXPECT_EQ(a->pulse->emissions().size(), 1u);
}

// The sandbox's first preset pulls: a planet held by the finger pulses, although not yet launched;
// the template it came from, neither launched nor held, does not.
using HeldPulseTest = SandboxGame;

TEST_F(HeldPulseTest, AHeldPlanetPulsesAndAnIdleOneDoesNot) {
  Load(std::vector<BodyData>{});
  Body* held = Hold({0, 0}, {0, -1});
  ASSERT_NE(held, nullptr);
  ASSERT_NE(held->effect(), 0.0f);
  Body* idle = game.templateBody;
  // The template has an effect too, so its lack of rings can only come from being neither active
  // nor selected.
  ASSERT_NE(idle->effect(), 0.0f);
  ASSERT_FALSE(idle->active() || idle->selected());
  // Any span of 1.1 s crosses a whole second, so a pulse falls due whenever the hold began.
  RunFor(1.1f);
  EXPECT_FALSE(held->pulse->emissions().empty());
  EXPECT_TRUE(idle->pulse->emissions().empty());
}

// ---------------------------------------------------------------- field

class FieldTest : public VisualsTest {
 protected:
  // The field's strokes (the boundary shares the layer, as one continuous line).
  std::vector<const eng::LineCmd*> Strokes() const {
    std::vector<const eng::LineCmd*> out;
    for (const eng::LineCmd* l : LinesOn(eng::DrawLayer::Field))
      if (l->style.type == eng::LineType::Discrete) out.push_back(l);
    return out;
  }
};

TEST_F(FieldTest, AnEmptyUniverseDrawsTheWholeGridOfZeroStrokes) {
  field->setVisible(true);
  DrawFrame();
  const auto& pts = field->points();
  // 41 by 41 grid points, from -10 to 10 in steps of 0.5, with two ends per stroke: 1681 × 2 =
  // 3362. The stroke at column i, row j starts at index 2 × (41i + j), so index 82 opens the
  // second column and 3360 the last stroke.
  ASSERT_EQ(pts.size(), 3362u);
  EXPECT_EQ(pts.front(), (Vec2{-10.0f, -10.0f}));
  EXPECT_EQ(pts[2], (Vec2{-10.0f, -9.5f}));  // y inner
  EXPECT_EQ(pts[41 * 2], (Vec2{-9.5f, -10.0f}));
  EXPECT_EQ(pts[3360], (Vec2{10.0f, 10.0f}));
  // Without bodies there is no force, and each stroke keeps both ends at its grid point instead of
  // being left out.
  for (size_t i = 0; i < pts.size(); i += 2) ASSERT_EQ(pts[i], pts[i + 1]);
  auto lines = Strokes();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->pointCount, 3362u);
  EXPECT_EQ(lines[0]->style.type, eng::LineType::Discrete);
  EXPECT_EQ(lines[0]->style.space, eng::Space::World);
  EXPECT_EQ(lines[0]->style.width, 2.0f);
  EXPECT_EQ(lines[0]->style.color.r, 0.0f);
  // The tolerance is one step of an 8-bit channel, since 0.25 × 255 is not a whole number.
  EXPECT_NEAR(lines[0]->style.color.a, 0.25f, 1.0f / 255.0f);
}

TEST_F(FieldTest, StrokesFollowTheForceUpToTheMaximumLength) {
  // Set between grid points, which lie on multiples of 0.5, so that no stroke starts at the body's
  // centre.
  Add(BlackHole({0.25f, 0.25f}, 10.0f));
  Add(BlackHole({14.0f, 0.0f}, 40.0f));  // outside the grid, still pulling
  field->setVisible(true);
  DrawFrame();
  const auto& pts = field->points();
  ASSERT_EQ(pts.size(), 3362u);
  int clamped = 0, weak = 0;
  for (size_t i = 0; i < pts.size(); i += 2) {
    Vec2 f = universe->ForceAtPosition(pts[i], 0.25f);
    Vec2 stroke = pts[i + 1] - pts[i];
    // A force of 0.05 gives a stroke of 0.05, while a force of 3 is cut to 0.2.
    float expectedLength = std::min(f.magnitude(), 0.2f);
    ASSERT_NEAR(stroke.magnitude(), expectedLength, 1e-4f) << pts[i].x << "," << pts[i].y;
    // Compares directions by the cosine of the angle between them. A nearly zero force is skipped
    // because rounding would decide its direction.
    if (f.magnitude() > 1e-6f) {
      ASSERT_GT(stroke.x * f.x + stroke.y * f.y, 0.999f * stroke.magnitude() * f.magnitude());
    }
    (f.magnitude() > 0.2f ? clamped : weak)++;
    ASSERT_LE(std::abs(pts[i].x), 10.0f);
    ASSERT_LE(std::abs(pts[i].y), 10.0f);
  }
  // Both kinds must occur, or the test would have exercised only one side of the limit.
  EXPECT_GT(clamped, 0);
  EXPECT_GT(weak, 0);
}

TEST_F(FieldTest, SwitchingOffClearsTheStrokesAndAResetSwitchesItOff) {
  field->setVisible(true);
  DrawFrame();
  EXPECT_EQ(Strokes().size(), 1u);
  universe->Reset();
  EXPECT_FALSE(field->visible());
  EXPECT_TRUE(field->points().empty());
  // The list still holds the strokes drawn before the reset, so it is emptied and redrawn to show
  // only the field's present state.
  list.Clear();
  scene.Draw(list);
  EXPECT_TRUE(Strokes().empty());
}

TEST_F(FieldTest, SteadyFramesAllocateNothing) {
  for (int i = 0; i < 10; ++i) Add(BlackHole({static_cast<float>(i) - 5.0f, 1.0f}, 3.0f));
  field->setVisible(true);
  // Two frames first, so that buffers can grow to their full size before counting starts.
  DrawFrame();
  DrawFrame();
  // Only the field's own steps run here, in frame order. Keep assertions outside, because a
  // failing one would allocate and be counted.
  long n = AllocationCounter::During([&] {
    for (int i = 0; i < 3; ++i) {
      field->LateUpdate();
      eng::FrameJobs::Of(scene).Run();
      list.Clear();
      field->Draw(list);
    }
  });
  // Shows that the full grid was present, so a count of zero does not come from an idle field.
  EXPECT_EQ(field->points().size(), 3362u);
  EXPECT_EQ(n, 0);
}

}  // namespace
