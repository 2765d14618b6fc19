#include <gtest/gtest.h>

#include "base/text.h"

namespace velmora {
namespace {

TEST(Text, LossyUtf8ReplacesEachMaximalInvalidPart) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"путь", "путь"},
      {"a\xff" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                              // a cut sequence is one replacement
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong: two
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: three
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
    EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.in)));
  }
  EXPECT_FALSE(is_valid_utf8("\xC3"));
}

TEST(Text, UnicodeWhiteSpace) {
  EXPECT_EQ(trim_white_space(" \t\u00a0 1.21 \u3000\r"), "1.21");
  EXPECT_EQ(trim_white_space("\u2028\u2029"), "");
  EXPECT_EQ(trim_white_space("a b"), "a b");
  EXPECT_EQ(split_at_white_space("  -a\u00a0\"b c\"\t\n-d "), (std::vector<std::string>{"-a", "\"b", "c\"", "-d"}));
  EXPECT_TRUE(split_at_white_space(" \u3000 ").empty());
}

}  // namespace
}  // namespace velmora
