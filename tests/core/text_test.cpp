#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/text.h"
#include "support/temp_folder.h"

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

TEST(Text, ControlCharactersAreEscapedAndTheTextCutAtItsBound) {
  struct Case {
    const char* name;
    std::string in;
    std::size_t bound;
    std::string out;
  };
  const Case cases[] = {
      {"plain text stays", "сервер main, путь /a/b \\ \"q\"", 100, "сервер main, путь /a/b \\ \"q\""},
      {"C0: ESC, BEL, NUL, tab, new line", std::string("a\x1b]0;t\x07\0\t\r\n", 11), 100,
       "a\\u001b]0;t\\u0007\\u0000\\u0009\\u000d\\u000a"},
      {"DEL and C1 (NEL, CSI)", "\x7f\u0085\u009b2J", 100, "\\u007f\\u0085\\u009b2J"},
      {"line and paragraph separators", "a\u2028b\u2029c", 100, "a\\u2028b\\u2029c"},
      {"bidirectional controls", "\u202e\u2066\u200f\u061cx\u202a", 100,
       "\\u202e\\u2066\\u200f\\u061cx\\u202a"},
      {"near neighbours stay", "\u00a0\u2027\u2030\u202f\u2065", 100, "\u00a0\u2027\u2030\u202f\u2065"},
      {"invalid UTF-8 becomes U+FFFD", "a\xff\xc2", 100, "a\uFFFD\uFFFD"},
      {"a text at its bound is whole", "abcdef", 6, "abcdef"},
      {"a longer one is cut with a mark", "abcdefg", 6, "abc\u2026"},
      {"the cut never splits a character", "ааааа", 7, "аа\u2026"},
      {"nor an escape", "ab\x1b", 7, "ab\u2026"},
  };
  for (const Case& c : cases) {
    const std::string escaped = escape_control_characters(c.in, c.bound);
    EXPECT_EQ(escaped, c.out) << c.name;
    EXPECT_LE(escaped.size(), c.bound) << c.name;
    EXPECT_TRUE(is_valid_utf8(escaped)) << c.name;
  }
}

// Names made from UTF-8 text reach the system as the same name on every system, and come back as the same text.
TEST(Text, PathsMadeFromTextKeepTheirName) {
  test::TempFolder folder;
  for (const std::string name : {"Мод.Кузнеца.zip", "ёлка 🎄.png", "plain.txt"}) {
    const auto file = folder.path() / path_from_text(name);
    { std::ofstream(file) << "x"; }
    bool listed = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      listed = listed || path_text(entry.path().filename()) == name;
    }
    EXPECT_TRUE(listed) << name;
    EXPECT_EQ(path_text(file.filename()), name);
  }
}

}  // namespace
}  // namespace velmora
