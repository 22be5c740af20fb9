/*
 * Looks texts up in the resource manager's string table and treats an empty entry like an absent
 * one. GameText is the shared fallback, which warns and returns the key; the formatting functions
 * build on GameTextInto.
 */
#include "services/texts.h"

#include <mutex>
#include <set>

#include "engine/log.h"
#include "services/resource_manager.h"
#include "ui/rich_text.h"

std::string GameText(const std::string& key) {
  if (ResourceManager* rm = ResourceManager::instance()) {
    const std::string& t = rm->strings().text(key);
    if (!t.empty()) return t;
  }
  static std::mutex mutex;
  static std::set<std::string> warned;
  // The set of warned keys is shared by all callers, so the lock covers both the insertion and the
  // warning.
  std::lock_guard<std::mutex> lock(mutex);
  if (warned.insert(key).second) eng::Log::warn("The text \"{0}\" is missing from the Strings resource.", key);
  return key;
}

void GameTextInto(const std::string& key, std::string& out) {
  if (ResourceManager* rm = ResourceManager::instance()) {
    const std::string& t = rm->strings().text(key);
    if (!t.empty()) {
      out.assign(t);
      return;
    }
  }
  out = GameText(key);
}

void GameTextFormatInto(const std::string& key, std::string_view arg, std::string& out) {
  GameTextInto(key, out);
  constexpr std::string_view kMark = "{0}";
  // The search resumes behind the inserted text, so an argument that itself contains {0} is not
  // expanded again.
  for (size_t at = out.find(kMark); at != std::string::npos; at = out.find(kMark, at + arg.size()))
    out.replace(at, kMark.size(), arg);
}

std::string GameTextFormat(const std::string& key, const std::string& arg) {
  std::string t;
  GameTextFormatInto(key, arg, t);
  return t;
}

std::string ButtonText(const std::string& text) { return ui::PlainText(text); }
