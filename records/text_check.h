#pragma once
// The text check for player-written texts (titles, descriptions, author names): a text passes when it
// holds no offensive word of any language in the word list and no web or mail address.
//
// The check is self-contained (no game or server types): the game (ValidationManager) and the level
// service both link it and load the same data files. The data lives in assets/text_check/:
//   words.txt  lines "[lang]" or "[lang unspaced]" start a language; every other non-empty line not
//              starting with "#" is one entry (a word or a phrase) of that language.
//   tlds.txt   one top-level domain name per line ("#" starts a comment line).
//   names.txt  (optional) names no registry delegates that still make an address: "[suffix]" starts
//              names that end a host name like a top-level domain (onion), "[host]" names that are a
//              host by themselves after "@" or before ":port" (localhost).
// scripts/fetch-text-check-lists.sh regenerates words.txt and tlds.txt from their sources (licences
// in NOTICE.md); names.txt is kept by hand.
//
// Before matching, texts and entries alike are folded so that what looks the same compares the same:
// UTF-8 is decoded (a malformed byte reads as U+FFFD, never skipped), invisible characters are
// removed (default-ignorable code points such as zero-width joiners and spaces, soft hyphens, word
// joiners, variation selectors, tag characters and direction controls, and other format and control
// characters), white space becomes one space, then NFKC case folding (styled and full-width letters
// become plain ones), then combining diacritical marks are dropped. Words are then compared on their
// confusable skeleton (Unicode's look-alike table): every letter outside ASCII that looks like another
// letter is replaced by it, so a Cyrillic "с" inside a Latin word reads as "c"; ASCII letters stay as
// they are, so "rn" is not read as "m". A text with direction controls is also checked in the order
// it is shown.
//
// An entry of a language that separates words with spaces matches only as whole words (the
// characters around it are not letters, digits or marks); an entry of an "unspaced" language
// (written without spaces, such as Japanese) matches anywhere, unless it is plain ASCII. An address
// is "http://", "https://", "ftp://", "www." at the start of a word, "mailto:", a name of the form
// label.label...tld whose last label is a known top-level domain or suffix name (also in its
// punycode form "xn--..."; checked on the folded text and on its skeleton, so look-alike dots and
// letters are caught), or a host name of names.txt after "@" or before ":port". An empty text passes.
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
  // Unchecked: the Unicode library could not be set up, so the text is refused rather than passed.
  enum class Finding { None, OffensiveWord, Address, Unchecked };

  // Reads words.txt, tlds.txt and (when there) names.txt from `dir`. On failure returns nothing and
  // sets `error`.
  static std::optional<TextCheck> LoadFromDirectory(const std::filesystem::path& dir, std::string* error);
  // Builds the check from the texts of the three files.
  static TextCheck FromLists(std::string_view wordsText, std::string_view tldsText, std::string_view namesText = {});

  Finding Check(std::string_view utf8Text) const;
  bool IsClean(std::string_view utf8Text) const { return Check(utf8Text) == Finding::None; }
  // True when nothing visible is left once the text is folded: empty, only white space, only
  // invisible characters.
  static bool IsBlank(std::string_view utf8Text);

  std::size_t entryCount() const { return _entryCount; }
  std::size_t tldCount() const { return _tlds.size(); }

 private:
  struct Entry {
    std::u32string text;
    bool wholeWord = true;
  };

  Finding CheckFolded(const std::u32string& folded) const;
  bool HasOffensiveWord(const std::u32string& text) const;
  bool HasAddress(const std::u32string& text) const;
  bool IsTopLevelName(const std::u32string& label) const;

  // Entries by their first code point, so a text position only meets the entries that can start there.
  std::unordered_map<char32_t, std::vector<Entry>> _entriesByFirst;
  std::unordered_set<std::u32string> _tlds;
  std::unordered_set<std::u32string> _hosts;
  std::size_t _entryCount = 0;
};
