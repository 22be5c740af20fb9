// Other players' creations as the drawer shows them, from the real level service's lists: a card
// with a small picture of the creation's bodies, its title whole at a readable size, and its author.
#include <algorithm>
#include <string>
#include <vector>

#include "levels/level_button.h"
#include "tests/community/community_fixture.h"

namespace {

using communitytest::CommunityTest;
using communitytest::OtherPlayer;

class CommunityCardsTest : public CommunityTest {
 protected:
  // A creation of `n` bodies in a row: a black hole, then planets.
  LevelData Creation(const std::string& title, const std::string& author, int n) {
    LevelData l = nettest::SampleLevel(title);
    l.username = author;
    for (int i = 1; i < n; ++i) {
      BodyData b;
      b.type = BodyType::Planet;
      b.position = {-3.0f + 1.5f * static_cast<float>(i), 1.0f};
      b.dynamic = false;
      b.mass = 1.0f;
      b.radius = 0.15f;
      b.color = {0.9f, 0.3f, 0.5f, 1.0f};
      l.universe.bodies.push_back(b);
    }
    return l;
  }
  const LevelButton* ButtonOf(const Levels* list, const std::string& id) const {
    for (const LevelButton* b : list->levelButtons())
      if (b->levelData.id == id) return b;
    return nullptr;
  }
  struct Drawn {
    std::string text;
    float size;
  };
  std::vector<Drawn> TextsIn(const eng::Rect& r) const {
    std::vector<Drawn> out;
    const eng::DrawList& f = platform.lastFrame();
    for (const eng::TextCmd& t : f.texts())
      if (r.Contains(t.position)) out.push_back({std::string(f.TextOf(t)), t.style.size});
    return out;
  }
  // Shapes the drawer draws inside `r`; the universe's own sky lies under the drawer.
  int SpritesIn(const eng::Rect& r) const {
    int n = 0;
    for (const eng::SpriteCmd& s : platform.lastFrame().sprites())
      if (s.space == eng::Space::Screen && s.layer >= eng::DrawLayer::UI && r.Contains(s.center)) ++n;
    return n;
  }
};

TEST_F(CommunityCardsTest, CardsShowAPictureOfTheBodiesTheWholeTitleAndTheAuthor) {
  OtherPlayer marta = NewOtherPlayer(), kofi = NewOtherPlayer();
  const LevelData moon = Creation("Moon slingshot round the twin suns", "Marta", 4);
  const LevelData rocks = Creation("Rocks", "kofi", 2);
  ASSERT_EQ(nettest::OtherUpload(*direct, marta, moon), 200);
  ASSERT_EQ(nettest::OtherUpload(*direct, kofi, rocks), 200);
  ASSERT_NO_FATAL_FAILURE(StartGame(root));
  ASSERT_NO_FATAL_FAILURE(OpenPublicTab(1, 2));  // the newest creations

  struct Case {
    const LevelData* level;
    std::string author;
    int bodies;
  };
  for (const Case& c : {Case{&moon, "by Marta", 4}, Case{&rocks, "by kofi", 2}}) {
    SCOPED_TRACE(c.level->title);
    const LevelButton* button = ButtonOf(game.recentLevels, c.level->id);
    ASSERT_NE(button, nullptr);
    const LevelTile& tile = *button->tile;
    ASSERT_TRUE(tile.card());
    EXPECT_TRUE(game.ui.drawer->panel().Contains(tile.rect().center())) << "on screen";
    EXPECT_GE(tile.rect().width, 110.0f);
    // The title in up to two lines, nothing of it cut, each line drawn at 14 px or more.
    std::string title = tile.titleLine(0);
    if (!tile.titleLine(1).empty()) title += " " + tile.titleLine(1);
    EXPECT_EQ(title, c.level->title);
    const auto texts = TextsIn(tile.rect());
    for (int i = 0; i < 2; ++i) {
      if (tile.titleLine(i).empty()) continue;
      auto it = std::find_if(texts.begin(), texts.end(), [&](const Drawn& d) { return d.text == tile.titleLine(i); });
      ASSERT_NE(it, texts.end()) << tile.titleLine(i);
      EXPECT_GE(it->size, 14.0f);
    }
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const Drawn& d) { return d.text == c.author; })) << c.author;
    // One shape in the picture for each of the creation's bodies.
    EXPECT_EQ(SpritesIn(tile.pictureRect()), c.bodies);
  }
  // A card is pressed like any button: the creation opens with its info.
  Tap(ButtonOf(game.recentLevels, moon.id)->tile.get());
  EXPECT_EQ(game.navigation->state(), NavigationState::LevelIntro);
  EXPECT_EQ(game.level->id, moon.id);
}

}  // namespace
