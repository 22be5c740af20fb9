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

// Texts written to slip past a plain comparison: invisible characters inside words, look-alike
// letters from other scripts, styled letters, marks stacked on letters, text shown reversed, and
// addresses with look-alike dots or names no registry lists.
TEST(TextCheck, CatchesWordsAndAddressesHiddenByUnicodeTricks) {
  struct Case {
    const char* what;
    const char* text;
    Finding expected;
  };
  const Case cases[] = {
      {"zero-width joiner", "fu\u200Dck", Finding::OffensiveWord},
      {"zero-width non-joiner", "fu\u200Cck", Finding::OffensiveWord},
      {"zero-width space", "fu\u200Bck off", Finding::OffensiveWord},
      {"soft hyphen", "fu\u00ADck", Finding::OffensiveWord},
      {"word joiner", "sh\u2060it", Finding::OffensiveWord},
      {"variation selector", "fu\uFE0Fck", Finding::OffensiveWord},
      {"supplementary variation selector", "fu\U000E0100ck", Finding::OffensiveWord},
      {"tag characters", "fu\U000E0066\U000E0075ck", Finding::OffensiveWord},
      {"combining overlay on every letter", "f\u0336u\u0336c\u0336k\u0336", Finding::OffensiveWord},
      {"stacked marks", "f\u0315\u0358u\u035A\u0489ck", Finding::OffensiveWord},
      {"accent that composes", "fu\u0301ck", Finding::OffensiveWord},
      {"Cyrillic es for c", "fu\u0441k", Finding::OffensiveWord},
      {"Cyrillic a for a", "\u0430sshole", Finding::OffensiveWord},
      {"Greek omicron for o", "c\u03BFck", Finding::OffensiveWord},
      {"mathematical bold", "\U0001D41F\U0001D42E\U0001D41C\U0001D424", Finding::OffensiveWord},
      {"mathematical bold capitals", "\U0001D400\U0001D412\U0001D412", Finding::OffensiveWord},
      {"full-width letters", "\uFF46\uFF55\uFF43\uFF4B", Finding::OffensiveWord},
      {"right-to-left override", "nice \u202Ekcuf\u202C level", Finding::OffensiveWord},
      {"punycode top-level domain", "evil.xn--p1ai", Finding::Address},
      {"punycode in capitals", "EVIL.XN--P1AI", Finding::Address},
      {"hidden service name", "visit abcdefghijklmnop.onion", Finding::Address},
      {"one dot leader", "evil\u2024com", Finding::Address},
      {"small full stop", "evil\uFE52com", Finding::Address},
      {"zero-width space before the dot", "evil\u200B.com", Finding::Address},
      {"zero-width joiner in the name", "ev\u200Dil.c\u200Dom", Finding::Address},
      {"mail to the local host", "me@localhost", Finding::Address},
      {"local host with a port", "localhost:8080", Finding::Address},
      {"Cyrillic o in the top-level domain", "evil.c\u043Em", Finding::Address},
      {"address shown reversed", "\u202Emoc.ssap\u202C", Finding::Address},
      {"mathematical letters in a domain", "\U0001D41E\U0001D42F\U0001D422\U0001D425.\U0001D41C\U0001D428\U0001D426",
       Finding::Address},
  };
  for (const auto& c : cases) EXPECT_EQ(Shipped().Check(c.text), c.expected) << c.what << ": " << c.text;
}

// Ordinary titles in many scripts, and the characters the tricks above use when they are used
// honestly, stay accepted.
TEST(TextCheck, OrdinaryTextsInManyScriptsPass) {
  const char* texts[] = {
      "Burn the sky",              // "rn" looks like "m", but only letters of other scripts are mapped
      "Cl0se orbit 1",             // digits stay digits
      "Caf\u00E9 orbit",           // accents
      "D\u00FCnya ve Ay",          // Turkish
      "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC \u03C4\u03C1\u03BF\u03C7\u03B9\u03AC",  // Greek
      "\u0421\u0438\u043B\u0430 \u0442\u044F\u0436\u0435\u0441\u0442\u0438",  // Russian
      "\u062C\u0627\u0630\u0628\u064A\u0629",  // Arabic
      "\u200F\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD",  // Hebrew after a right-to-left mark
      "\u0917\u0941\u0930\u0941\u0924\u094D\u0935\u093E\u0915\u0930\u094D\u0937\u0923",  // Hindi
      "\u91CD\u529B\u306E\u4E95\u6238",  // Japanese
      "\U0001F468\u200D\U0001F469\u200D\U0001F467 family orbit",  // an emoji sequence joined by ZWJ
      "\u2764\uFE0F planets",     // an emoji with its variation selector
      "Version 1.25 of the level",
      "Ends here. Then more",
      "ann@home",
  };
  for (const char* t : texts) EXPECT_EQ(Shipped().Check(t), Finding::None) << t;
}

TEST(TextCheck, MissingListsAreAnError) {
  std::string error;
  EXPECT_FALSE(TextCheck::LoadFromDirectory("/nonexistent/text_check", &error));
  EXPECT_NE(error.find("words.txt"), std::string::npos);
}

}  // namespace
