/*
 * Holds the creation's info in `_info`, while its bodies and its template stay in the live scene.
 * Serialize joins the two into one record and Load takes a record apart again, so the universe and
 * template inside `_info` are left empty by Load. The info dialog edits `_info` directly, which
 * means the next Serialize already contains what was typed.
 */
#include "sandbox/sandbox_level.h"

#include "services/data_manager.h"
#include "services/resource_manager.h"
#include "simulation/body.h"
#include "simulation/body_factory.h"
#include "simulation/body_orbit_tracking.h"
#include "simulation/universe.h"
#include "ui/ui_root.h"

namespace {
// Gives an empty string when no ResourceManager exists, so the dialog can still be built.
std::string Text(const char* key) {
  ResourceManager* r = ResourceManager::instance();
  return r ? r->strings().text(key) : std::string();
}
}  // namespace

void SandboxLevel::Reset(bool keepInfo) {
  // The id is new even with keepInfo, so a later save cannot match the record of the creation it
  // came from. The live universe is not touched here.
  _info.id = NewLevelId();
  _info.creationType = LevelCreationType::Ambiguous;
  _info.visibility = LevelVisibility::Local;
  if (!keepInfo) {
    _info.title.clear();
    _info.description.clear();
    // The author name typed last time carries over to new creations.
    DataManager* data = DataManager::instance();
    _info.username = data ? data->username().value_or("") : "";
  }
}

LevelData SandboxLevel::Serialize() const {
  LevelData out = _info;
  if (universe) out.universe = universe->Serialize();
  if (bodyFactory && bodyFactory->templateBody) out.bodyTemplate = bodyFactory->templateBody->Serialize();
  return out;
}

// Inactive bodies do not count: active bodies with goals 2 and 3 beside an inactive one with goal
// 4 give 5.
int SandboxLevel::totalGoalCount() const {
  int total = 0;
  if (!universe) return 0;
  for (const Body* b : universe->bodies())
    if (b->active()) total += b->goal;
  return total;
}

// One active body whose visible orbit tracker still has orbits to go makes the level incomplete.
// Bodies without a tracker or with a hidden one are passed over, so a universe without goals is
// complete.
bool SandboxLevel::isComplete() const {
  if (!universe) return true;
  for (const Body* b : universe->bodies())
    if (b->active() && b->orbitTracking && b->orbitTracking->visible() && b->orbitTracking->numOrbitsToGoal() > 0)
      return false;
  return true;
}

AnalyticsParams SandboxLevel::analyticsData() const {
  return AnalyticsParams{{"id", _info.id},
                         {"creation_type", _info.creationType},
                         {"visibility", _info.visibility},
                         {"num_bodies", universe ? universe->numActiveBodies() : 0}};
}

void SandboxLevel::Load(const LevelData& record) {
  LevelData info = record;
  // The heavy parts go to the live scene below; keeping them here too would leave a stale second
  // copy beside it.
  info.universe = {};
  info.bodyTemplate = {};
  _info = std::move(info);
  if (universe) universe->Deserialize(record.universe);
  if (bodyFactory && bodyFactory->templateBody) bodyFactory->templateBody->DeserializeInPlace(record.bodyTemplate);
}

std::shared_ptr<ui::Dialog> SandboxLevel::ShowInfoEditDialog(std::function<void()> done, std::function<void()> cancel,
                                                             std::string cancelText) {
  ui::UIRoot* root = uiRoot ? uiRoot : ui::UIRoot::Of(scene());
  if (!root) {
    eng::Log::error("The info edit dialog needs a UI root in the scene.");
    return nullptr;
  }
  auto dialog = std::make_shared<ui::Dialog>();
  dialog->InitAlert({}, Text("sandbox_info_edit_done"), std::move(done), Text("sandbox_info_edit_title"),
                    Text("sandbox_info_edit_icon"), std::move(cancelText), std::move(cancel));
  // Each field writes the creation at once, so whatever closes the dialog keeps what was typed.
  auto field = [&](const char* label, size_t maxLength, std::string& target, bool isUsername) {
    auto f = std::make_shared<ui::TextField>(Text(label), maxLength);
    // Filled in before onChanged is attached, so the starting text does not pass through the
    // handler below.
    f->setText(target);
    if (textCheck) f->setValidator([check = textCheck](const std::string& t) { return check(t); });
    f->invalidMessage = "Text is invalid.";
    // `target` is a member of `_info` held by reference, so this level must outlive the dialog.
    // The author name is also stored with the DataManager, from where Reset takes it for the next
    // creation.
    f->onChanged = [&target, isUsername](const std::string& t) {
      target = t;
      if (isUsername)
        if (DataManager* data = DataManager::instance()) data->setUsername(t);
    };
    dialog->AddContent(f);
  };
  field("sandbox_info_field_title", kMaxTitle, _info.title, false);
  field("sandbox_info_field_description", kMaxDescription, _info.description, false);
  field("sandbox_info_field_username", kMaxUsername, _info.username, true);
  root->Open(dialog);
  dialog->Show();
  return dialog;
}
