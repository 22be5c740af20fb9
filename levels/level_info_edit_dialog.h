#pragma once
// The content of the info edit dialog: the player's typing goes straight into the live level, so
// whichever button closes the dialog, the level already holds the text.
#include <string>

#include "core/behavior.h"
#include "engine/scene.h"

class Level;

class LevelInfoEditDialog : public Behavior {
 public:
  // The level edited; set by Level::ShowInfoEditDialog. Weak, so a dialog left open while the scene
  // goes away edits nothing rather than freed memory.
  eng::Ref<Level> level;

  // The level's current values (empty when absent), from which the three fields start.
  std::string title() const;
  std::string description() const;
  std::string username() const;

  // Called by the input fields with their new text.
  void TitleChanged(const std::string& value);
  void DescriptionChanged(const std::string& value);
  // Also stores the name as the player's author name, so later creations start with it.
  void UsernameChanged(const std::string& value);
};
