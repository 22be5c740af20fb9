#pragma once
// The player's data on the page: the folder the store and the other files live in, kept in the
// browser's IndexedDB (see web_storage.js, which the page runs before the game).
#include <string>

namespace eng {

// The data folder. Its content was read back from the browser before main() ran.
std::string WebDataFolder();

// Copies the folder to the browser's storage after every committed write of a key-value store.
void KeepStoreWritesInBrowser();

}  // namespace eng
