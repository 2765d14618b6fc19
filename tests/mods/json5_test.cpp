#include "mods/json5.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace velmora {
namespace {

// Valid JSON5 texts and the plain JSON value each must give.
TEST(Json5, ReadsTheWholeGrammar) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      // literals and top-level values
      {"null", "null"}, {"true", "true"}, {"false", "false"}, {"'text'", "\"text\""}, {" 5 ", "5"},
      // arrays
      {"[]", "[]"}, {"[1,2,]", "[1,2]"}, {"[[],[[]]]", "[[],[[]]]"}, {"[\n1\n,\n2\n]", "[1,2]"},
      // objects and keys
      {"{}", "{}"}, {"{a:1}", "{\"a\":1}"}, {"{$_:1, _a1$: 2,}", "{\"$_\":1,\"_a1$\":2}"},
      {"{'single':1,\"double\":2}", "{\"single\":1,\"double\":2}"}, {"{\\u0061b:1}", "{\"ab\":1}"},
      {"{a\\u0031:1}", "{\"a1\":1}"}, {"{ключ:1}", "{\"ключ\":1}"}, {"{a\xE2\x80\x8C" "b:1}", "{\"a\xE2\x80\x8C" "b\":1}"},
      {"{e\xCC\x81:1}", "{\"e\xCC\x81\":1}"}, {"{null:1,true:2,Infinity:3,NaN:4}", "{\"null\":1,\"true\":2,\"Infinity\":3,\"NaN\":4}"},
      {"{a:1,b:2,a:3}", "{\"b\":2,\"a\":3}"}, {"{a:{b:[{}]}}", "{\"a\":{\"b\":[{}]}}"},
      // comments and white space
      {"// leading\n{}", "{}"}, {"{/* inside */}", "{}"}, {"/**/1/**/", "1"}, {"1 // no line end", "1"},
      {"/* ** / * */ 2", "2"}, {"/* // */ 3", "3"}, {"[1, // a\n2 /* b */,]", "[1,2]"},
      {"\t\v\f\r\n 1", "1"}, {"\xC2\xA0\xE2\x80\xA8\xE2\x80\xA9\xEF\xBB\xBF\xE3\x80\x80\xE2\x80\x83" "1", "1"},
      {"1 // comment ended by a line separator\xE2\x80\xA8", "1"},
      // numbers
      {"0", "0"}, {"-0", "0"}, {"+1", "1"}, {"1.", "1.0"}, {".5", "0.5"}, {"-.5", "-0.5"}, {"+.5e1", "5.0"},
      {"1e3", "1000.0"}, {"1E-2", "0.01"}, {"0e0", "0.0"}, {"0.0", "0.0"}, {"0x1F", "31"}, {"0XaB", "171"},
      {"-0x10", "-16"}, {"+0x1", "1"}, {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"}, {"18446744073709551616", "1.8446744073709552e19"},
      {"0x10000000000000000", "1.8446744073709552e19"}, {"1e-400", "0.0"},
      // strings and escapes
      {"\"a'b\"", "\"a'b\""}, {"'a\"b'", "\"a\\\"b\""}, {"'\\''", "\"'\""}, {"\"\\\"\"", "\"\\\"\""},
      {"'\\b\\f\\n\\r\\t\\v\\0'", "\"\\b\\f\\n\\r\\t\\u000b\\u0000\""}, {"'\\x41\\u0042'", "\"AB\""},
      {"'\\uD83D\\uDE00'", "\"\xF0\x9F\x98\x80\""}, {"'\\uD800'", "\"\xEF\xBF\xBD\""},
      {"'\\uDE00\\uD83D'", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""}, {"'\\uD83Dx'", "\"\xEF\xBF\xBDx\""},
      {"'a\\\nb'", "\"ab\""}, {"'a\\\r\nb'", "\"ab\""}, {"'a\\\rb'", "\"ab\""}, {"'a\\\xE2\x80\xA8" "b'", "\"ab\""},
      {"'a\xE2\x80\xA8" "b'", "\"a\xE2\x80\xA8" "b\""}, {"'\\q\\/\\ы'", "\"q/ы\""}, {"'\\x00'", "\"\\u0000\""},
  };
  for (const auto& c : cases) {
    auto parsed = parse_json5(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().text();
    EXPECT_EQ(*parsed, Json::parse(c.expected)) << c.text;
  }
}

TEST(Json5, ReadsInfinityAndNaN) {
  for (const char* text : {"Infinity", "+Infinity", "1e400"}) EXPECT_EQ(parse_json5(text)->get<double>(), INFINITY);
  EXPECT_EQ(parse_json5("-Infinity")->get<double>(), -INFINITY);
  for (const char* text : {"NaN", "-NaN", "+NaN"}) EXPECT_TRUE(std::isnan(parse_json5(text)->get<double>()));
  EXPECT_TRUE(parse_json5("18446744073709551615")->is_number_unsigned());
  EXPECT_TRUE(parse_json5("-3")->is_number_integer());
}

// Invalid texts are refused with the place of the fault.
TEST(Json5, RefusesWhatTheGrammarDoesNot) {
  const struct {
    std::string text;
    std::size_t line;
    std::size_t column;
  } cases[] = {
      {"", 1, 1}, {"  ", 1, 3}, {"// only a comment", 1, 18}, {"{", 1, 2}, {"[1,", 1, 4}, {"[1,,2]", 1, 4},
      {"[,]", 1, 2}, {"{,}", 1, 2}, {"{a}", 1, 3}, {"{a:}", 1, 4}, {"{1:1}", 1, 2}, {"{'a' 1}", 1, 6},
      {"{a:1 b:2}", 1, 6}, {"{a-b:1}", 1, 3}, {"{\\x61:1}", 1, 2}, {"{\\u0030:1}", 1, 2}, {"{\\uD800:1}", 1, 2},
      {"01", 1, 1}, {"-00", 1, 2}, {"1e", 1, 3}, {"1e+", 1, 4}, {"0x", 1, 3}, {"0xg", 1, 3}, {".", 1, 1},
      {"+", 1, 1}, {"-", 1, 1}, {"1.2.3", 1, 4}, {"3in", 1, 2}, {"Infinityx", 1, 9}, {"0x1g", 1, 4},
      {"infinity", 1, 1}, {"nan", 1, 1}, {"NULL", 1, 1}, {"tru", 1, 1}, {"undefined", 1, 1},
      {"'abc", 1, 1}, {"'a\nb'", 1, 3}, {"\"a\rb\"", 1, 3}, {"\"\\1\"", 1, 2}, {"\"\\01\"", 1, 2},
      {"\"\\x4\"", 1, 5}, {"\"\\u12\"", 1, 6}, {"/* not closed", 1, 1}, {"/ 1", 1, 1}, {"[1 /]", 1, 4},
      {"[1] x", 1, 5}, {"1 2", 1, 3}, {"{a:1}}", 1, 6}, {"\xFF", 1, 1}, {"'\xC3'", 1, 2},
      {"'\xED\xA0\x80'", 1, 2}, {"// \xC0\x80\n1", 1, 4},
      {"{\n  a: 1,\n  b 2\n}", 3, 5}, {"\r\n\r\n  x", 3, 3}, {"[\xE2\x80\xA8 1,\xE2\x80\xA9 ?]", 3, 2},
      {"{ключ: 'значение', :1}", 1, 20},
  };
  for (const auto& c : cases) {
    auto parsed = parse_json5(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().line, c.line) << c.text << ": " << parsed.error().text();
    EXPECT_EQ(parsed.error().column, c.column) << c.text << ": " << parsed.error().text();
    EXPECT_FALSE(parsed.error().reason.empty());
  }
}

TEST(Json5, LimitsNestingWithoutExhaustingTheStack) {
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_json5(nested(kJson5MaxDepth)));
  auto tooDeep = parse_json5(nested(kJson5MaxDepth + 1));
  ASSERT_FALSE(tooDeep);
  EXPECT_EQ(tooDeep.error().column, kJson5MaxDepth + 1);
  EXPECT_FALSE(parse_json5(std::string(1'000'000, '{')));
  EXPECT_EQ(parse_json5("[1,2]")->dump(), "[1,2]");
}

}  // namespace
}  // namespace velmora
