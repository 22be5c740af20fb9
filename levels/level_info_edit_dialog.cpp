/*
 * Passes three optional texts between input fields and a weakly held level. With no level the
 * getters give empty strings and title or description edits are dropped, but a username edit still
 * reaches DataManager.
 */
#include "levels/level_info_edit_dialog.h"

#include "levels/level.h"
#include "services/data_manager.h"

std::string LevelInfoEditDialog::title() const {
  const Level* l = level.get();
  return l ? l->title.value_or("") : std::string();
}

std::string LevelInfoEditDialog::description() const {
  const Level* l = level.get();
  return l ? l->description.value_or("") : std::string();
}

std::string LevelInfoEditDialog::username() const {
  const Level* l = level.get();
  return l ? l->username.value_or("") : std::string();
}

// Clearing the field stores an empty string, not an absent value; LevelInfoDialog shows its
// placeholder for both.
void LevelInfoEditDialog::TitleChanged(const std::string& value) {
  if (Level* l = level.get()) l->title = value;
}

void LevelInfoEditDialog::DescriptionChanged(const std::string& value) {
  if (Level* l = level.get()) l->description = value;
}

void LevelInfoEditDialog::UsernameChanged(const std::string& value) {
  if (Level* l = level.get()) l->username = value;
  if (DataManager* data = DataManager::instance()) data->setUsername(value);
}
