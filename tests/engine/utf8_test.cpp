/*
 * Runs the decoder over a table of byte strings, then checks that validation, counting and
 * encoding agree with it. Malformed input gives U+FFFD and a length of one byte, so a reader that
 * advances by the returned length still moves on.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/utf8.h"

namespace {

struct DecodeCase {
  const char* what;
  std::string_view bytes;
  bool ok;
  uint32_t cp;
  size_t length;
};

// The first code point of each text, as every reader of UTF-8 in the game sees it.
TEST(Utf8, DecodesWellFormedSequencesAndStepsOverMalformedBytesOneAtATime) {
  // Literals such as "\xE2" "AB" are written in two pieces because a hex escape takes in the hex
  // digits after it, and A and B are hex digits.
  const DecodeCase cases[] = {
      {"ascii", "A", true, 'A', 1},
      {"two bytes", "\xC3\xA9", true, 0xE9, 2},
      {"three bytes", "\xE2\x82\xAC", true, 0x20AC, 3},
      {"four bytes", "\xF0\x9F\x98\x80", true, 0x1F600, 4},
      {"stray continuation byte", "\x80" "A", false, 0xFFFD, 1},
      {"overlong form of '/'", "\xC0\xAF", false, 0xFFFD, 1},
      {"surrogate", "\xED\xA0\x80", false, 0xFFFD, 1},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, 0xFFFD, 1},
      {"cut off by the end", "\xE2\x82", false, 0xFFFD, 1},
      {"continuation missing", "\xE2" "AB", false, 0xFFFD, 1},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t cp = 0;
    size_t length = 0;
    EXPECT_EQ(eng::DecodeUtf8(c.bytes, 0, cp, length), c.ok);
    EXPECT_EQ(cp, c.cp);
    EXPECT_EQ(length, c.length);
  }
}

TEST(Utf8, ValidityCountAndAppendAgreeWithTheDecoder) {
  EXPECT_TRUE(eng::IsValidUtf8("Moon \xC3\xA9 \xF0\x9F\x98\x80"));
  EXPECT_FALSE(eng::IsValidUtf8("Moon \xC3"));
  EXPECT_EQ(eng::CodepointCount("a\xC3\xA9\xF0\x9F\x98\x80"), 3u);
  EXPECT_EQ(eng::CodepointCount("\x80\x80"), 2u);  // each malformed byte is one U+FFFD
  std::string out;
  // The last two values, a surrogate and one past 0x10FFFF, have no UTF-8 form, so both come out
  // as EF BF BD, the bytes of U+FFFD.
  for (uint32_t cp : {0x41u, 0xE9u, 0x20ACu, 0x1F600u, 0xD800u, 0x110000u}) eng::AppendUtf8(out, cp);
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
