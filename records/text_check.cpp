#include "records/text_check.h"

#include <unicode/idna.h>
#include <unicode/normalizer2.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

// The library's shared, immutable services; every method used here is safe to call from several
// threads at once, so one set serves the game and all of the level service's workers.
struct UnicodeTools {
  const icu::Normalizer2* nfkcCasefold = nullptr;
  const icu::Normalizer2* nfd = nullptr;
  const icu::Normalizer2* nfc = nullptr;
  USpoofChecker* spoof = nullptr;
  icu::IDNA* idna = nullptr;
  std::string error;
  bool ok() const { return error.empty(); }
};

const UnicodeTools& Tools() {
  static const UnicodeTools tools = [] {
    UnicodeTools t;
    UErrorCode status = U_ZERO_ERROR;
    t.nfkcCasefold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    t.nfd = icu::Normalizer2::getNFDInstance(status);
    t.nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status)) t.spoof = uspoof_open(&status);
    if (U_SUCCESS(status)) t.idna = icu::IDNA::createUTS46Instance(UIDNA_NONTRANSITIONAL_TO_UNICODE, status);
    if (U_FAILURE(status) || !t.nfkcCasefold || !t.nfd || !t.nfc || !t.spoof || !t.idna)
      t.error = std::string("the Unicode library could not be set up: ") + u_errorName(status);
    return t;
  }();
  return tools;
}

bool IsSpaceLike(UChar32 c) { return u_isUWhiteSpace(c) || c == 0x2800; }  // braille blank shows nothing

// Nothing a reader sees: zero-width characters, joiners, soft hyphens, variation selectors, tags,
// direction controls and the remaining format and control characters.
bool IsInvisible(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return true;
  int8_t type = u_charType(c);
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

// Marks that can sit on any letter; dropping them makes stacked or overlaid marks and accents
// irrelevant to the comparison. Marks that belong to one script's spelling stay.
bool IsDiacriticalMark(UChar32 c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

bool IsBidiControl(UChar32 c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

template <typename Keep>
icu::UnicodeString Filter(const icu::UnicodeString& in, Keep&& keep) {
  icu::UnicodeString out;
  for (int32_t i = 0; i < in.length();) {
    UChar32 c = in.char32At(i);
    i += U16_LENGTH(c);
    if (keep(c)) out.append(c);
  }
  return out;
}

// The folding described in the header, without the white-space collapsing.
icu::UnicodeString FoldUnicode(const icu::UnicodeString& in) {
  const UnicodeTools& t = Tools();
  icu::UnicodeString visible;
  for (int32_t i = 0; i < in.length();) {
    UChar32 c = in.char32At(i);
    i += U16_LENGTH(c);
    if (IsSpaceLike(c)) visible.append(static_cast<UChar>(' '));
    else if (!IsInvisible(c)) visible.append(c);
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString folded = t.nfkcCasefold->normalize(visible, status);
  icu::UnicodeString decomposed = t.nfd->normalize(folded, status);
  icu::UnicodeString bare = Filter(decomposed, [](UChar32 c) { return !IsDiacriticalMark(c); });
  icu::UnicodeString composed = t.nfc->normalize(bare, status);
  if (U_FAILURE(status)) return visible;
  return composed;
}

std::u32string CollapseSpaces(const icu::UnicodeString& in) {
  std::u32string out;
  out.reserve(static_cast<std::size_t>(in.length()));
  bool lastSpace = true;
  for (int32_t i = 0; i < in.length();) {
    UChar32 c = in.char32At(i);
    i += U16_LENGTH(c);
    if (IsSpaceLike(c)) {
      if (!lastSpace) out.push_back(U' ');
      lastSpace = true;
      continue;
    }
    out.push_back(static_cast<char32_t>(c));
    lastSpace = false;
  }
  if (!out.empty() && out.back() == U' ') out.pop_back();
  return out;
}

std::u32string Fold(const icu::UnicodeString& in) { return CollapseSpaces(FoldUnicode(in)); }

std::u32string Fold(std::string_view utf8) {
  return Fold(icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size()))));
}

icu::UnicodeString ToUnicode(const std::u32string& s) {
  icu::UnicodeString out;
  for (char32_t c : s) out.append(static_cast<UChar32>(c));
  return out;
}

// Each letter outside ASCII becomes the letter it is made to look like (folded again, since the
// look-alike table may answer with a capital). ASCII stays, so ordinary English words keep their
// spelling ("burn" is not read as "bum").
std::u32string Skeleton(const std::u32string& folded) {
  const UnicodeTools& t = Tools();
  std::u32string out;
  out.reserve(folded.size());
  for (char32_t c : folded) {
    if (c < 0x80) {
      out.push_back(c);
      continue;
    }
    icu::UnicodeString one(static_cast<UChar32>(c)), skeleton;
    UErrorCode status = U_ZERO_ERROR;
    uspoof_getSkeletonUnicodeString(t.spoof, 0, one, skeleton, &status);
    if (U_FAILURE(status)) {
      out.push_back(c);
      continue;
    }
    icu::UnicodeString refolded = FoldUnicode(skeleton);
    for (int32_t i = 0; i < refolded.length();) {
      UChar32 r = refolded.char32At(i);
      i += U16_LENGTH(r);
      out.push_back(static_cast<char32_t>(r));
    }
  }
  return out;
}

// The text in the order it is shown, when direction controls could make that differ from the order
// it is stored in.
std::optional<icu::UnicodeString> ShownOrder(const icu::UnicodeString& text) {
  bool hasControl = false;
  for (int32_t i = 0; i < text.length() && !hasControl;) {
    UChar32 c = text.char32At(i);
    i += U16_LENGTH(c);
    hasControl = IsBidiControl(c);
  }
  if (!hasControl) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, void (*)(UBiDi*)> bidi(ubidi_openSized(text.length(), 0, &status), ubidi_close);
  if (U_FAILURE(status) || !bidi) return std::nullopt;
  ubidi_setPara(bidi.get(), text.getBuffer(), text.length(), UBIDI_DEFAULT_LTR, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  icu::UnicodeString shown;
  int32_t capacity = text.length() * 2 + 1;
  UChar* buffer = shown.getBuffer(capacity);
  int32_t length = ubidi_writeReordered(bidi.get(), buffer, capacity,
                                        UBIDI_DO_MIRRORING | UBIDI_REMOVE_BIDI_CONTROLS, &status);
  shown.releaseBuffer(U_SUCCESS(status) ? length : 0);
  if (U_FAILURE(status)) return std::nullopt;
  return shown;
}

// Letters and digits of any script and the marks on them; punctuation, symbols and emoji separate
// words.
bool IsWordChar(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  auto cp = static_cast<UChar32>(c);
  return u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) || u_isdigit(cp) || (U_GET_GC_MASK(cp) & U_GC_M_MASK) != 0;
}

bool IsDot(char32_t c) { return c == U'.' || c == 0x3002; }  // full-width and half-width dots fold to these

bool IsAscii(const std::u32string& s) {
  for (char32_t c : s)
    if (c >= 0x80) return false;
  return true;
}

bool StartsWithAt(const std::u32string& text, std::size_t pos, std::u32string_view prefix) {
  return text.size() >= pos + prefix.size() && std::u32string_view(text).substr(pos, prefix.size()) == prefix;
}

template <typename Fn>
void EachLine(std::string_view text, Fn&& fn) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    fn(line);
    start = end + 1;
  }
}

}  // namespace

std::optional<TextCheck> TextCheck::LoadFromDirectory(const std::filesystem::path& dir, std::string* error) {
  if (!Tools().ok()) {
    if (error) *error = Tools().error;
    return std::nullopt;
  }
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
  std::string words, tlds, names;
  if (!read("words.txt", words) || !read("tlds.txt", tlds)) return std::nullopt;
  // Optional: a folder made before it existed still loads, without the special names.
  if (std::filesystem::exists(dir / "names.txt") && !read("names.txt", names)) return std::nullopt;
  TextCheck check = FromLists(words, tlds, names);
  if (check.entryCount() == 0 || check.tldCount() == 0) {
    if (error) *error = "the word lists in " + dir.string() + " are empty";
    return std::nullopt;
  }
  return check;
}

TextCheck TextCheck::FromLists(std::string_view wordsText, std::string_view tldsText, std::string_view namesText) {
  TextCheck check;
  if (!Tools().ok()) return check;
  bool unspaced = false;
  EachLine(wordsText, [&](std::string_view line) {
    if (line.empty() || line.front() == '#') return;
    if (line.front() == '[' && line.back() == ']') {
      unspaced = line.find(" unspaced]") != std::string_view::npos;
      return;
    }
    std::u32string entry = Skeleton(Fold(line));
    if (entry.empty()) return;
    Entry e{entry, !unspaced || IsAscii(entry)};
    check._entriesByFirst[entry.front()].push_back(std::move(e));
    ++check._entryCount;
  });
  EachLine(tldsText, [&](std::string_view line) {
    if (line.empty() || line.front() == '#') return;
    std::u32string tld = Fold(line);
    if (!tld.empty()) check._tlds.insert(tld);
  });
  bool hosts = false;
  EachLine(namesText, [&](std::string_view line) {
    if (line.empty() || line.front() == '#') return;
    if (line == "[suffix]" || line == "[host]") {
      hosts = line == "[host]";
      return;
    }
    std::u32string name = Fold(line);
    if (!name.empty()) (hosts ? check._hosts : check._tlds).insert(name);
  });
  return check;
}

bool TextCheck::IsBlank(std::string_view utf8Text) {
  if (!Tools().ok()) return utf8Text.empty();
  return Fold(utf8Text).empty();
}

TextCheck::Finding TextCheck::Check(std::string_view utf8Text) const {
  if (utf8Text.empty()) return Finding::None;
  if (!Tools().ok()) return Finding::Unchecked;
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8Text.data(), static_cast<int32_t>(utf8Text.size())));
  Finding stored = CheckFolded(Fold(text));
  if (stored != Finding::None) return stored;
  if (auto shown = ShownOrder(text)) return CheckFolded(Fold(*shown));
  return Finding::None;
}

TextCheck::Finding TextCheck::CheckFolded(const std::u32string& folded) const {
  if (folded.empty()) return Finding::None;
  std::u32string skeleton = Skeleton(folded);
  // Addresses on both forms: the folded one keeps names in other scripts intact (пример.рф), the
  // skeleton catches look-alike letters and dots inside Latin names.
  if (HasAddress(folded) || HasAddress(skeleton)) return Finding::Address;
  if (HasOffensiveWord(skeleton)) return Finding::OffensiveWord;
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

// A known top-level or suffix name, also when written in punycode.
bool TextCheck::IsTopLevelName(const std::u32string& label) const {
  if (_tlds.count(label)) return true;
  if (!StartsWithAt(label, 0, U"xn--")) return false;
  icu::UnicodeString decoded;
  icu::IDNAInfo info;
  UErrorCode status = U_ZERO_ERROR;
  Tools().idna->labelToUnicode(ToUnicode(label), decoded, info, status);
  if (U_FAILURE(status) || info.hasErrors()) return false;
  return _tlds.count(Fold(decoded)) > 0;
}

bool TextCheck::HasAddress(const std::u32string& text) const {
  static const std::u32string_view kSchemes[] = {U"http://", U"https://", U"ftp://", U"www.", U"mailto:"};
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (pos > 0 && IsWordChar(text[pos - 1])) continue;
    for (auto scheme : kSchemes)
      if (StartsWithAt(text, pos, scheme)) return true;
  }
  // Split into runs of word characters and hyphens joined by dots; a run of two or more labels whose
  // last label is a top-level domain is a domain name. A single label that names a host is an
  // address after "@" or before ":port".
  auto isLabelChar = [](char32_t c) { return IsWordChar(c) || c == '-'; };
  std::size_t i = 0;
  while (i < text.size()) {
    if (!isLabelChar(text[i])) {
      ++i;
      continue;
    }
    int labels = 0;
    std::size_t firstStart = i, lastStart = i, lastEnd = i;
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
    std::u32string last = text.substr(lastStart, lastEnd - lastStart);
    if (labels >= 2 && IsTopLevelName(last)) return true;
    if (labels == 1 && _hosts.count(last)) {
      bool afterAt = firstStart > 0 && text[firstStart - 1] == U'@';
      bool beforePort = lastEnd + 1 < text.size() && text[lastEnd] == U':' && text[lastEnd + 1] >= U'0' &&
                        text[lastEnd + 1] <= U'9';
      if (afterAt || beforePort) return true;
    }
    i = std::max(j, i + 1);
  }
  return false;
}
