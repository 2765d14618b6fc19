#include <gtest/gtest.h>

#include "base/json.h"
#include "base/redaction.h"
#include "base/url_for_log.h"

namespace velmora {
namespace {

TEST(UrlForLog, KeepsSchemeHostPortAndPathOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://site.example:8443/mods/a.zip?pw=secret#frag", "https://site.example:8443/mods/a.zip"},
      {"http://user:pass@site.example/path", "http://site.example/path"},
      {"http://us@er:pa@ss@site.example/p?x", "http://site.example/p"},
      {"gopher://127.0.0.1/?pw=%D0%BF%D0%B0", "gopher://127.0.0.1/"},
      {"http://[::1]:80/a#b", "http://[::1]:80/a"},
      // A slash inside the user information cuts the authority early: neither what is left nor the path is shown.
      {"http://user:pa/ss@site.example/p", "http://\u2026"},
      {"http://user/pass@site.example/p", "http://user/\u2026"},
      {"\\\\user:pw@host\\share?q", "//host\\share"},
      {"//cdn.example/x?token=1", "//cdn.example/x"},
      {"/relative/path?pw=1", "/relative/path"},
      {"mailto:someone@example.org?subject=x", "mailto:"},
      {"data:text/plain;base64,c2VjcmV0", "data:"},
      {"http://host/\x1b]0;title\x07/\u2028?q", "http://host/\\u001b]0;title\\u0007/\\u2028"},
      {"", ""},
  };
  for (const auto& [url, logged] : cases) EXPECT_EQ(url_for_log(url), logged) << url;
  EXPECT_LE(url_for_log("http://host/" + std::string(5000, 'a')).size(), kUrlForLogBound);
}

TEST(JsonErrors, NameThePositionNeverTheText) {
  for (const char* text : {R"({"password":"NEVERSTORED)", R"({"password":NEVERSTORED})", R"(["NEVERSTORED" 1])"}) {
    auto parsed = parse_json_strict(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().find("NEVER"), std::string::npos) << parsed.error();
    EXPECT_NE(parsed.error().find("в байте"), std::string::npos) << parsed.error();
  }
}

// The backstop: a secret is found in the forms a text may carry it in, the longest first, and a weak one (short, or a
// word that must stay readable) only in the game's logs and only as a whole token.
TEST(SecretSet, ReplacesEveryFormLongestFirstAndWeakValuesOnlyAsGameTokens) {
  SecretSet secrets;
  secrets.keep_readable("main");
  secrets.keep_readable("Игровой сервер");
  for (const char* secret : {"dragon", "dragon2024", "п a\"%+&=", "main", "Игровой сервер", "ab12"}) secrets.add(secret);
  secrets.add("");

  struct Case {
    const char* name;
    std::string in;
    std::string launcherLine;
    std::string gameLog;
  };
  const Case cases[] = {
      {"a value that begins another", "dragon2024 dragon", "*** ***", "*** ***"},
      {"raw", "пароль п a\"%+&= отклонён", "пароль *** отклонён", "пароль *** отклонён"},
      {"percent-encoded, upper case", "/x/%D0%BF%20a%22%25%2B%26%3D/", "/x/***/", "/x/***/"},
      {"percent-encoded, lower case", "?q=%d0%bf%20a%22%25%2b%26%3d", "?q=***", "?q=***"},
      {"only the unsafe bytes encoded", "%D0%BF%20a%22%25+&=", "***", "***"},
      {"form encoding", "pw=%D0%BF+a%22%25%2B%26%3D&x", "pw=***&x", "pw=***&x"},
      {"JSON-escaped", R"({"v":"п a\"%+&="})", R"({"v":"***"})", R"({"v":"***"})"},
      {"JSON-escaped as ASCII", R"({"v":"\u043f a\"%+&="})", R"({"v":"***"})", R"({"v":"***"})"},
      {"base64", "Basic ZHJhZ29uMjAyNA==", "Basic ***", "Basic ***"},
      {"base64 without padding, URL-safe", "t=ZHJhZ29uMjAyNA", "t=***", "t=***"},
      {"a weak value in a launcher line stays", "моды main синхронизированы, ab12", "моды main синхронизированы, ab12",
       "моды *** синхронизированы, ***"},
      {"a weak value inside a word stays everywhere", "domain mainly ab123 xab12", "domain mainly ab123 xab12",
       "domain mainly ab123 xab12"},
      {"a weak value between path separators is a token", "/profiles/main/Mods", "/profiles/main/Mods",
       "/profiles/***/Mods"},
      {"a server name is weak whatever its length", "сервер «Игровой сервер»", "сервер «Игровой сервер»",
       "сервер «***»"},
      {"the --pw argument by where it stands", "Vintagestory.exe --pw qwerty --x", "Vintagestory.exe --pw *** --x",
       "Vintagestory.exe --pw *** --x"},
      {"the --pw argument in JSON and as --pw=", R"(["--pw","qwerty"] --pw=qwerty)", R"(["--pw","***"] --pw=***)",
       R"(["--pw","***"] --pw=***)"},
      {"the header by where it stands", "X-Server-Password: s3 cr3t\r\nRange: bytes=0-",
       "X-Server-Password: ***\r\nRange: bytes=0-", "X-Server-Password: ***\r\nRange: bytes=0-"},
      {"nothing secret", "ничего секретного", "ничего секретного", "ничего секретного"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(secrets.redact(c.in, RedactionScope::launcherLine).text, c.launcherLine) << c.name;
    EXPECT_EQ(secrets.redact(c.in, RedactionScope::gameLog).text, c.gameLog) << c.name;
  }

  // The count is of values replaced; a value the structure finds already hidden is not counted twice.
  EXPECT_EQ(secrets.redact("--pw dragon2024 и dragon, main", RedactionScope::gameLog).replaced, 3u);
  EXPECT_EQ(secrets.redact("--pw dragon2024 и dragon, main", RedactionScope::launcherLine).replaced, 2u);
  EXPECT_EQ(secrets.redact("--pw other", RedactionScope::launcherLine).replaced, 1u);
  EXPECT_EQ(SecretSet().redact("ничего", RedactionScope::gameLog).replaced, 0u);
}

}  // namespace
}  // namespace velmora
