/*
 * Decides whether a player's text may be used, by looking for addresses and listed words. The text
 * is lowered once, tested for addresses, then split into words for whole-word and phrase lookups,
 * and finally searched for entries that count anywhere. The lists come from two resource files,
 * loaded on first use and shared by later calls.
 */
#include "sandbox/creation_text_check.h"

#include <cctype>
#include <mutex>
#include <sstream>
#include <unordered_set>
#include <vector>

#include "engine/log.h"
#include "engine/resources.h"

namespace {

struct Lists {
  std::unordered_set<std::string> spacedWords;  // whole words or phrases, lower case
  std::vector<std::string> unspaced;             // found anywhere in the text
  std::unordered_set<std::string> tlds;
};

// Changes ASCII letters only, so the bytes of multi-byte characters pass through intact.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// call_once keeps simultaneous first calls from filling the lists twice. A file that cannot be
// read leaves its list empty, and the other checks still work.
const Lists& Load() {
  static Lists lists;
  static std::once_flag once;
  std::call_once(once, [] {
    if (auto words = eng::Resources::ReadText("text_check/words.txt", 1 << 20)) {
      std::istringstream in(*words);
      std::string line;
      bool unspaced = false;
      while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // A bracketed line starts a section: entries after a heading containing "unspaced" match
        // anywhere, while those before any heading are whole words.
        if (line[0] == '[') {
          unspaced = line.find("unspaced") != std::string::npos;
          continue;
        }
        if (unspaced)
          lists.unspaced.push_back(line);
        else
          lists.spacedWords.insert(Lower(line));
      }
    } else {
      eng::Log::warn("The offensive-word list could not be read; only addresses are checked.");
    }
    if (auto tlds = eng::Resources::ReadText("text_check/tlds.txt", 1 << 20)) {
      std::istringstream in(*tlds);
      std::string line;
      while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') lists.tlds.insert(Lower(line));
      }
    }
  });
  return lists;
}

bool IsWordByte(unsigned char c) { return c >= 0x80 || std::isalnum(c) || c == '-' || c == '_'; }

// Words split at spaces and punctuation (bytes of multi-byte characters count as letters).
std::vector<std::string> Words(const std::string& lower) {
  std::vector<std::string> words;
  std::string cur;
  for (unsigned char c : lower) {
    if (IsWordByte(c)) {
      cur.push_back(static_cast<char>(c));
    } else if (!cur.empty()) {
      words.push_back(cur);
      cur.clear();
    }
  }
  if (!cur.empty()) words.push_back(cur);
  return words;
}

bool LooksLikeAddress(const std::string& lower, const Lists& lists) {
  if (lower.find("://") != std::string::npos || lower.find("www.") != std::string::npos) return true;
  // name.tld or user@host.tld: a dot between two word characters followed by a known top-level domain.
  for (size_t dot = lower.find('.'); dot != std::string::npos; dot = lower.find('.', dot + 1)) {
    if (dot == 0 || !IsWordByte(static_cast<unsigned char>(lower[dot - 1]))) continue;
    size_t end = dot + 1;
    while (end < lower.size() && std::isalnum(static_cast<unsigned char>(lower[end]))) ++end;
    // In "site.com" the dot is at 4 and end stops at 8, so "com" is looked up. A dot followed by a
    // space gives an empty piece and is passed over.
    if (end > dot + 1 && lists.tlds.count(lower.substr(dot + 1, end - dot - 1))) return true;
  }
  return false;
}

}  // namespace

bool CreationTextAcceptable(std::string_view text) {
  if (text.empty()) return true;
  const Lists& lists = Load();
  const std::string lower = Lower(text);
  if (LooksLikeAddress(lower, lists)) return false;
  const std::vector<std::string> words = Words(lower);
  for (const std::string& w : words)
    if (lists.spacedWords.count(w)) return false;
  // Phrases of two or three words.
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    // Words are rejoined with one space, so "one, two" matches the entry "one two". Entries need
    // single spaces and at most three words to match.
    if (lists.spacedWords.count(words[i] + " " + words[i + 1])) return false;
    if (i + 2 < words.size() && lists.spacedWords.count(words[i] + " " + words[i + 1] + " " + words[i + 2]))
      return false;
  }
  for (const std::string& w : lists.unspaced)
    if (lower.find(w) != std::string::npos) return false;
  return true;
}
