/*
 * Links the C++ storage to the page's script object, which names the data folder and hears of each
 * store commit; without that object the folder is /data and commits go unannounced.
 */
#include "engine/web/web_storage.h"

#include <emscripten.h>

#include <cstdlib>

#include "engine/kvstore.h"

namespace eng {

namespace {

EM_JS(void, web_store_committed, (), {
  if (Module.tessalyStore) Module.tessalyStore.committed();
});

EM_JS(char*, web_data_folder, (), {
  const dir = Module.tessalyStore ? Module.tessalyStore.dir : '/data';
  const size = lengthBytesUTF8(dir) + 1;
  const out = _malloc(size);
  stringToUTF8(dir, out, size);
  return out;
});

void OnCommit(const std::string&) { web_store_committed(); }

}  // namespace

std::string WebDataFolder() {
  char* dir = web_data_folder();
  std::string out = dir != nullptr ? dir : "/data";
  // The script allocated this string with _malloc, so it is freed here once copied.
  free(dir);
  return out;
}

void KeepStoreWritesInBrowser() { KeyValueStore::SetCommitListener(OnCommit); }

}  // namespace eng
