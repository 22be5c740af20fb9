#pragma once
// The creation the sandbox edits, kept beside the live universe: its info (id, type, visibility,
// title, description, author) and the info edit dialog. It stands in for the level controller
// until that one is linked as the scene's CreationHost.
#include <memory>

#include "core/behavior.h"
#include "sandbox/sandbox_links.h"

class Universe;
class BodyFactory;

namespace ui {
class UIRoot;
}

class SandboxLevel : public Behavior, public CreationHost {
 public:
  // Maximum lengths of the typed info, in code points.
  static constexpr size_t kMaxTitle = 40;
  static constexpr size_t kMaxDescription = 200;
  static constexpr size_t kMaxUsername = 24;

  Universe* universe = nullptr;
  BodyFactory* bodyFactory = nullptr;
  ui::UIRoot* uiRoot = nullptr;
  // Checks each typed text as the player types; the publishing flow checks again before uploading.
  TextCheck textCheck;

  LevelData& info() override { return _info; }
  void Reset(bool keepInfo) override;
  LevelData Serialize() const override;
  int totalGoalCount() const override;
  bool isComplete() const override;
  AnalyticsParams analyticsData() const override;
  std::shared_ptr<ui::Dialog> ShowInfoEditDialog(std::function<void()> done, std::function<void()> cancel,
                                                 std::string cancelText) override;

  // Puts a stored or published record into the sandbox: its info, universe and template.
  void Load(const LevelData& record);

 private:
  LevelData _info;
};
