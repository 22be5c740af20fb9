#pragma once
// The one check of player-written creation info (title, description, author name) in the game: the
// same word and domain lists as the level service, so a text the game accepts is not refused on upload.
#include <string_view>

class ValidationManager {
 public:
  // True when `text` holds no offensive word and no web or mail address; the empty text passes.
  // The lists are read from the shipped assets on first use; a list that cannot be read is logged
  // once and the check goes on with what it has.
  static bool ValidateText(std::string_view text);
  // True when nothing visible is left of `text` (only white space or invisible characters): such a
  // title or author name counts as missing.
  static bool IsBlank(std::string_view text);
};
