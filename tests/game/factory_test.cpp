/*
 * Checks what the body factory makes of its template: a spawned body takes over the template's
 * settings, and the first black hole shows a hint. Each test loads a record into the template,
 * listens through a factory callback, spawns, and then compares the body, the sounds or the stored
 * tutorial flag.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "game_fixture.h"
#include "services/data_manager.h"
#include "simulation/body.h"
#include "simulation/body_factory.h"
#include "simulation/universe.h"

namespace {
BodyData TemplateRecord(BodyType type) {
  BodyData d;
  d.type = type;
  // Mass, radius and effect get different values below, so a mix-up between them would show.
  d.dynamic = type != BodyType::BlackHole;
  d.mass = 2.5f;
  d.radius = 0.3f;
  d.effect = 0.75f;
  d.goal = 3;
  d.color = {0.2f, 0.4f, 0.6f, 1.0f};
  d.position = {1, 2};
  return d;
}
}  // namespace

TEST_F(GameTest, SpawnedBodyCopiesTheTemplateAndStartsInactive) {
  game.templateBody->Deserialize(TemplateRecord(BodyType::Planet));
  BodyData seen;
  game.factory->OnSpawned.Add(this, [&](Body* b) { seen = b->Serialize(); });
  // Drops earlier sounds, so that calls()[0] is the first one made by the spawn.
  platform.audio().ClearCalls();
  Body* b = game.factory->Spawn();
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->active());
  EXPECT_FALSE(b->selected());
  EXPECT_EQ(b->type(), BodyType::Planet);
  EXPECT_FLOAT_EQ(b->mass(), 2.5f);
  EXPECT_FLOAT_EQ(b->radius(), 0.3f);
  EXPECT_FLOAT_EQ(b->effect(), 0.75f);
  EXPECT_EQ(b->color(), eng::Color(0.2f, 0.4f, 0.6f, 1.0f));
  EXPECT_EQ(b->position(), game.templateBody->position());  // the exchange is undone on reading
  // The handler saw the template's settings before the appear animation shrank the body.
  EXPECT_FLOAT_EQ(seen.mass, 2.5f);
  EXPECT_FLOAT_EQ(seen.radius, 0.3f);
  ASSERT_FALSE(platform.audio().calls().empty());
  EXPECT_EQ(platform.audio().calls()[0].name, "pop");
  EXPECT_EQ(game.universe->bodies().back(), b);
}

TEST_F(GameTest, FirstBlackHoleShowsTheHintOnce) {
  game.templateBody->Deserialize(TemplateRecord(BodyType::BlackHole));
  std::vector<std::string> hints;
  game.factory->showHint = [&](const std::string& text) { hints.push_back(text); };
  DataManager* data = DataManager::instance();
  ASSERT_NE(data, nullptr);
  EXPECT_FALSE(data->selectBodyTutorialSeen());
  game.factory->Spawn();
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_FALSE(hints[0].empty());
  EXPECT_TRUE(data->selectBodyTutorialSeen());
  // The flag set by the first spawn keeps this second black hole from adding a hint.
  game.factory->Spawn();
  EXPECT_EQ(hints.size(), 1u);
}
