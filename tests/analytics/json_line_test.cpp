/*
 * Compares the text that JsonLine builds member by member with what the JSON library dumps for the
 * same record, byte for byte. Each case calls Begin, adds members and takes the finished line,
 * newline included, from End. LibraryLine computes the expected text, so no escaped or formatted
 * form is typed in by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "reporting/json_line.h"

using nlohmann::ordered_json;

namespace {

// What the services' files held when each record was built as a JSON value and dumped.
std::string LibraryLine(const ordered_json& record) {
  // Indent -1 gives the compact form, false leaves non-ASCII characters as UTF-8, and replace puts
  // U+FFFD for broken bytes where the default handler would throw.
  return record.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + '\n';
}

TEST(JsonLineTest, TextsAreWrittenAsTheLibraryWritesThem) {
  // The entry with a zero byte passes its length of 4, since a plain literal would end at that
  // byte.
  const std::vector<std::string> texts = {
      "",
      "plain",
      "quote \" backslash \\ slash /",
      "\b\f\n\r\t",
      std::string("\x00\x01\x1f\x7f", 4),
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",  // 2, 3 and 4 bytes, the last code point
      "\xC3",                      // cut short at the end
      "a\xE2\x82z",                // cut short inside
      "\xC0\xAF",                  // overlong
      "\xE0\x80\xAF",              // overlong, three bytes
      "\xED\xA0\x80",              // a surrogate
      "\xF4\x90\x80\x80",          // past U+10FFFF
      "\xF8\x88\x80\x80\x80",      // five bytes
      "\x80 lone continuation",
      "\xFF\xFE",
  };
  for (const std::string& text : texts) {
    JsonLine line;
    line.Begin();
    // The text serves as name and as value, so the escaping of both is compared.
    line.String(text, text);
    EXPECT_EQ(line.End(), LibraryLine(ordered_json{{text, text}})) << "text: " << ordered_json(text).dump(-1, ' ', true, ordered_json::error_handler_t::replace);
  }
}

TEST(JsonLineTest, NumbersAndTruthValuesAreWrittenAsTheLibraryWritesThem) {
  // Covers negative zero, sizes around the change to exponent form, floats widened to double and
  // the extremes. The library writes NaN and infinity as null.
  const std::vector<double> doubles = {0.0,   -0.0,  1.0,    100.0, 1234.0, 0.5,    -2.25, 1e-5,
                                       1e-4,  0.001, 1e15,   1e16,  1e17,   1e21,   1e-300,
                                       static_cast<double>(0.1f), static_cast<double>(3.4028235e38f),
                                       std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                                       std::nan(""), std::numeric_limits<double>::infinity()};
  for (double v : doubles) {
    JsonLine line;
    line.Begin();
    line.Float("v", v);
    EXPECT_EQ(line.End(), LibraryLine(ordered_json{{"v", v}})) << v;
  }
  // The minimum has no positive counterpart in 64 bits, so code that negates before printing
  // digits would fail on it.
  const std::vector<std::int64_t> integers = {0, 1, -1, 1234, std::numeric_limits<std::int64_t>::max(),
                                              std::numeric_limits<std::int64_t>::min()};
  for (std::int64_t v : integers) {
    JsonLine line;
    line.Begin();
    line.Integer("v", v);
    EXPECT_EQ(line.End(), LibraryLine(ordered_json{{"v", v}})) << v;
  }
  JsonLine line;
  line.Begin();
  line.Bool("yes", true);
  line.Bool("no", false);
  EXPECT_EQ(line.End(), LibraryLine(ordered_json{{"yes", true}, {"no", false}}));
}

TEST(JsonLineTest, ObjectsNestAndALineIsReusedForTheNextRecord) {
  // One object serves both records, so the second Begin must drop the text and nesting of the
  // first.
  JsonLine line;
  line.Begin();
  line.String("event", "first");
  line.BeginObject("params");
  line.Integer("a", 1);
  line.BeginObject("empty");
  line.EndObject();
  // Follows a closed empty object, so it needs a comma, while the first member of an object must
  // not get one.
  line.String("b", "x");
  line.EndObject();
  line.String("user_id", "u");
  EXPECT_EQ(line.End(), LibraryLine(ordered_json{{"event", "first"},
                                                 {"params", {{"a", 1}, {"empty", ordered_json::object()}, {"b", "x"}}},
                                                 {"user_id", "u"}}));
  line.Begin();
  line.BeginObject("params");
  EXPECT_EQ(line.End(), LibraryLine(ordered_json{{"params", ordered_json::object()}}));  // closed by End
}

}  // namespace
