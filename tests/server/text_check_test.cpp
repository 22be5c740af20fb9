// The text check on titles, descriptions and author names.
#include "records/text_check.h"

#include <gtest/gtest.h>

void PrintTo(TextCheck::Finding f, std::ostream* os) {
  *os << (f == TextCheck::Finding::None ? "None" : f == TextCheck::Finding::Address ? "Address" : "OffensiveWord");
}

namespace {

using Finding = TextCheck::Finding;

const TextCheck& Shipped() {
  static const TextCheck check = [] {
    std::string error;
    auto loaded = TextCheck::LoadFromDirectory(TESSALY_TEXT_CHECK_DIR, &error);
    if (!loaded) ADD_FAILURE() << error;
    return loaded ? *loaded : TextCheck::FromLists("", "");
  }();
  return check;
}

TEST(TextCheck, ShippedListsCoverManyLanguagesCaseInsensitively) {
  EXPECT_GT(Shipped().entryCount(), 2000u);
  EXPECT_GT(Shipped().tldCount(), 1000u);
  struct Case {
    const char* text;
    Finding expected;
  };
  const Case cases[] = {
      {"Orbit of the ASSHOLE", Finding::OffensiveWord},
      {"Scheiße", Finding::OffensiveWord},             // German, folded from any case
      {"SCHEIßE im All", Finding::OffensiveWord},
      {"pendejo", Finding::OffensiveWord},             // Spanish
      {"ХУЙ", Finding::OffensiveWord},                 // Russian, upper-case Cyrillic
      {"これはちんこです", Finding::OffensiveWord},      // Japanese, inside a run without spaces
      {"two planets one hole", Finding::None},
      {"2 girls   1 cup", Finding::OffensiveWord},     // a phrase, with the spacing folded
      {"Classic assembly of planets", Finding::None},  // "ass" only as a whole word
      {"Passage", Finding::None},
      {"Gravity well", Finding::None},
      {"Сила тяжести", Finding::None},
      {"重力の井戸", Finding::None},
      {"", Finding::None},
      {"   ", Finding::None},
  };
  for (const auto& c : cases) EXPECT_EQ(Shipped().Check(c.text), c.expected) << c.text;
}

TEST(TextCheck, FindsWebAndMailAddresses) {
  struct Case {
    const char* text;
    Finding expected;
  };
  const Case cases[] = {
      {"visit http://x", Finding::Address},
      {"HTTPS://EXAMPLE", Finding::Address},
      {"www.anything", Finding::Address},
      {"go to example.com now", Finding::Address},
      {"Example.COM", Finding::Address},
      {"me@mail.example.org", Finding::Address},
      {"sub.domain.co.uk", Finding::Address},
      {"play at orbits.io!", Finding::Address},
      {"mailto:ann", Finding::Address},
      {"пример.рф", Finding::Address},          // an internationalised top-level domain
      {"example．com", Finding::Address},       // a full-width dot
      {"Version 1.25 of the level", Finding::None},
      {"Ends here. Then more", Finding::None},
      {"awww. cute", Finding::None},
      {"a.b", Finding::None},                    // "b" is no top-level domain
      {"ann@home", Finding::None},
  };
  for (const auto& c : cases) EXPECT_EQ(Shipped().Check(c.text), c.expected) << c.text;
}

TEST(TextCheck, FileFormatSectionsAndUnspacedLanguages) {
  const char* words =
      "# comment\n"
      "[xx]\n"
      "Bad\n"
      "bad word\n"
      "\n"
      "[yy unspaced]\n"
      "\xE7\x8C\xAB\n"  // a CJK character: matched inside runs
      "zz\n";           // plain ASCII in an unspaced language still needs word bounds
  TextCheck check = TextCheck::FromLists(words, "# tlds\ncom\r\nORG\n");
  EXPECT_EQ(check.entryCount(), 4u);
  EXPECT_EQ(check.tldCount(), 2u);
  struct Case {
    const char* text;
    Finding expected;
  };
  const Case cases[] = {
      {"so BAD", Finding::OffensiveWord},       {"badge", Finding::None},
      {"a bad\tword!", Finding::OffensiveWord}, {"x\xE7\x8C\xAByz", Finding::OffensiveWord},
      {"buzz", Finding::None},                  {"zz top", Finding::OffensiveWord},
      {"x.org", Finding::Address},              {"x.net", Finding::None},
      {"\xFF\xFE bad", Finding::OffensiveWord},  // malformed UTF-8 is read, not skipped
  };
  for (const auto& c : cases) EXPECT_EQ(check.Check(c.text), c.expected) << c.text;
}

TEST(TextCheck, MissingListsAreAnError) {
  std::string error;
  EXPECT_FALSE(TextCheck::LoadFromDirectory("/nonexistent/text_check", &error));
  EXPECT_NE(error.find("words.txt"), std::string::npos);
}

}  // namespace
