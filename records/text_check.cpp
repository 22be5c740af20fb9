#include "records/text_check.h"

#include <fstream>
#include <sstream>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes UTF-8; a malformed byte becomes U+FFFD so that no input is ever skipped silently.
std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto b0 = static_cast<unsigned char>(s[i]);
    int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

char32_t FoldCase(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0x80) return c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  if (c == 0x130) return 'i';
  if (c == 0x178) return 0xFF;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c % 2 == 0) ? c + 1 : c;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c == 0x3C2) return 0x3C3;  // final sigma
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x1E00 && c <= 0x1EFF) return (c % 2 == 0) ? c + 1 : c;
  if (c >= 0xFF21 && c <= 0xFF3A) return c - 0xFF21 + 'a';  // full-width Latin capitals
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0xFF41 + 'a';  // full-width Latin small letters
  if (c >= 0xFF10 && c <= 0xFF19) return c - 0xFF10 + '0';
  return c;
}

bool IsSpace(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Letters and digits of any script; punctuation and symbols separate words.
bool IsWordChar(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  if (c <= 0xBF || c == 0xD7 || c == 0xF7) return false;
  if (IsSpace(c)) return false;
  if (c >= 0x2000 && c <= 0x2BFF) return false;  // punctuation, symbols, arrows, shapes
  if (c >= 0x3000 && c <= 0x303F) return false;  // CJK punctuation
  if (c >= 0xFE30 && c <= 0xFE4F) return false;
  if (c >= 0xFF00 && c <= 0xFF0F) return false;  // full-width punctuation
  if (c >= 0xFF1A && c <= 0xFF20) return false;
  if (c >= 0xFF3B && c <= 0xFF40) return false;
  if (c >= 0xFF5B && c <= 0xFF65) return false;
  if (c == kReplacement) return false;
  return true;
}

bool IsDot(char32_t c) { return c == '.' || c == 0x3002 || c == 0xFF0E || c == 0xFF61; }

std::u32string Normalize(std::string_view utf8) {
  std::u32string decoded = DecodeUtf8(utf8);
  std::u32string out;
  out.reserve(decoded.size());
  bool lastSpace = true;
  for (char32_t c : decoded) {
    if (IsSpace(c)) {
      if (!lastSpace) out.push_back(' ');
      lastSpace = true;
      continue;
    }
    out.push_back(FoldCase(c));
    lastSpace = false;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool IsAscii(const std::u32string& s) {
  for (char32_t c : s)
    if (c >= 0x80) return false;
  return true;
}

bool StartsWithAt(const std::u32string& text, std::size_t pos, std::u32string_view prefix) {
  return text.size() >= pos + prefix.size() && std::u32string_view(text).substr(pos, prefix.size()) == prefix;
}

}  // namespace

std::optional<TextCheck> TextCheck::LoadFromDirectory(const std::filesystem::path& dir, std::string* error) {
  auto read = [&](const char* name, std::string& out) {
    std::ifstream in(dir / name, std::ios::binary);
    if (!in) {
      if (error) *error = "cannot read " + (dir / name).string();
      return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
  };
  std::string words, tlds;
  if (!read("words.txt", words) || !read("tlds.txt", tlds)) return std::nullopt;
  TextCheck check = FromLists(words, tlds);
  if (check.entryCount() == 0 || check.tldCount() == 0) {
    if (error) *error = "the word lists in " + dir.string() + " are empty";
    return std::nullopt;
  }
  return check;
}

TextCheck TextCheck::FromLists(std::string_view wordsText, std::string_view tldsText) {
  TextCheck check;
  auto eachLine = [](std::string_view text, auto&& fn) {
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      fn(line);
      start = end + 1;
    }
  };
  bool unspaced = false;
  eachLine(wordsText, [&](std::string_view line) {
    if (line.empty() || line.front() == '#') return;
    if (line.front() == '[' && line.back() == ']') {
      unspaced = line.find(" unspaced]") != std::string_view::npos;
      return;
    }
    std::u32string entry = Normalize(line);
    if (entry.empty()) return;
    Entry e{entry, !unspaced || IsAscii(entry)};
    check._entriesByFirst[entry.front()].push_back(std::move(e));
    ++check._entryCount;
  });
  eachLine(tldsText, [&](std::string_view line) {
    if (line.empty() || line.front() == '#') return;
    std::u32string tld = Normalize(line);
    if (!tld.empty()) check._tlds.insert(tld);
  });
  return check;
}

TextCheck::Finding TextCheck::Check(std::string_view utf8Text) const {
  std::u32string text = Normalize(utf8Text);
  if (text.empty()) return Finding::None;
  if (HasAddress(text)) return Finding::Address;
  if (HasOffensiveWord(text)) return Finding::OffensiveWord;
  return Finding::None;
}

bool TextCheck::HasOffensiveWord(const std::u32string& text) const {
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    auto it = _entriesByFirst.find(text[pos]);
    if (it == _entriesByFirst.end()) continue;
    for (const Entry& e : it->second) {
      if (!StartsWithAt(text, pos, e.text)) continue;
      if (!e.wholeWord) return true;
      std::size_t end = pos + e.text.size();
      bool startOk = pos == 0 || !IsWordChar(text[pos - 1]) || !IsWordChar(e.text.front());
      bool endOk = end == text.size() || !IsWordChar(text[end]) || !IsWordChar(e.text.back());
      if (startOk && endOk) return true;
    }
  }
  return false;
}

bool TextCheck::HasAddress(const std::u32string& text) const {
  static const std::u32string_view kSchemes[] = {U"http://", U"https://", U"ftp://", U"www.", U"mailto:"};
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (pos > 0 && IsWordChar(text[pos - 1])) continue;
    for (auto scheme : kSchemes)
      if (StartsWithAt(text, pos, scheme)) return true;
  }
  // Split into runs of word characters and hyphens joined by dots; a run of two or more labels whose
  // last label is a top-level domain is a domain name.
  auto isLabelChar = [](char32_t c) { return IsWordChar(c) || c == '-'; };
  std::size_t i = 0;
  while (i < text.size()) {
    if (!isLabelChar(text[i])) {
      ++i;
      continue;
    }
    int labels = 0;
    std::size_t lastStart = i, lastEnd = i;
    std::size_t j = i;
    while (true) {
      std::size_t start = j;
      while (j < text.size() && isLabelChar(text[j])) ++j;
      if (j == start) break;
      ++labels;
      lastStart = start;
      lastEnd = j;
      if (j + 1 < text.size() && IsDot(text[j]) && isLabelChar(text[j + 1])) {
        ++j;
        continue;
      }
      break;
    }
    if (labels >= 2) {
      std::u32string last = text.substr(lastStart, lastEnd - lastStart);
      if (_tlds.count(last)) return true;
    }
    i = std::max(j, i + 1);
  }
  return false;
}
