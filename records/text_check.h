#pragma once
// The text check for player-written texts (titles, descriptions, author names): a text passes when it
// holds no offensive word of any language in the word list and no web or mail address.
//
// The check is self-contained (no game or server types): the game (ValidationManager) and the level
// service both link it and load
// the same data files. The data lives in assets/text_check/:
//   words.txt  lines "[lang]" or "[lang unspaced]" start a language; every other non-empty line not
//              starting with "#" is one entry (a word or a phrase) of that language.
//   tlds.txt   one top-level domain name per line ("#" starts a comment line).
// scripts/fetch-text-check-lists.sh regenerates both from their sources (licences in NOTICE.md).
//
// Matching: texts and entries are compared case-insensitively (ASCII, Latin, Greek and Cyrillic
// letters) after decoding UTF-8 and folding runs of white space to one space. An entry of a language
// that separates words with spaces matches only as whole words (the characters around it are not
// letters or digits); an entry of an "unspaced" language (written without spaces, such as Japanese)
// matches anywhere, unless it is plain ASCII. An address is "http://", "https://", "ftp://", "www."
// at the start of a word, "mailto:", or a name of the form label.label...tld whose last label is a
// known top-level domain (so mail addresses are caught by their domain). An empty text passes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TextCheck {
 public:
  enum class Finding { None, OffensiveWord, Address };

  // Reads words.txt and tlds.txt from `dir`. On failure returns nothing and sets `error`.
  static std::optional<TextCheck> LoadFromDirectory(const std::filesystem::path& dir, std::string* error);
  // Builds the check from the texts of the two files.
  static TextCheck FromLists(std::string_view wordsText, std::string_view tldsText);

  Finding Check(std::string_view utf8Text) const;
  bool IsClean(std::string_view utf8Text) const { return Check(utf8Text) == Finding::None; }

  std::size_t entryCount() const { return _entryCount; }
  std::size_t tldCount() const { return _tlds.size(); }

 private:
  struct Entry {
    std::u32string text;
    bool wholeWord = true;
  };

  bool HasOffensiveWord(const std::u32string& text) const;
  bool HasAddress(const std::u32string& text) const;

  // Entries by their first code point, so a text position only meets the entries that can start there.
  std::unordered_map<char32_t, std::vector<Entry>> _entriesByFirst;
  std::unordered_set<std::u32string> _tlds;
  std::size_t _entryCount = 0;
};
