#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "platform/headless_shell.h"
#include "platform/process.h"
#include "site/open_url.h"
#include "support/temp_folder.h"
#include "test_paths.h"

namespace velmora {
namespace {

TEST(OpenUrl, OnlyWebAddressesReachTheOpener) {
  struct Case {
    std::string url;
    bool opened;
  };
  // The prefix check is case-sensitive and anchored at the first character, so a leading space or
  // a scheme-relative "//" fails.
  const Case cases[] = {
      {"https://velmora.example/articles/view/3", true},
      {"http://intranet", true},
      {"https://", true},  // the prefix alone passes; whatever the opener makes of it is its business
      {"mailto:x@y", false},
      {"file:///etc/passwd", false},
      {"HTTPS://velmora.example/", false},
      {"Http://velmora.example/", false},
      {" https://velmora.example/", false},
      {"//velmora.example/", false},
      {"/rules", false},
      {"javascript:alert(1)", false},
      {"velmorawiki:osnovy/pervye-shagi", false},
      {"", false},
  };
  for (const Case& c : cases) {
    std::ostringstream events;
    // A fresh shell for each case keeps the event count per case.
    platform::HeadlessShell shell(events, std::nullopt);
    auto opened = open_url(shell, c.url);
    if (c.opened) {
      ASSERT_TRUE(opened) << c.url;
      ASSERT_EQ(shell.events().size(), 1u) << c.url;
      EXPECT_EQ(shell.events()[0]["payload"]["target"], c.url);
    } else {
      ASSERT_FALSE(opened) << c.url;
      EXPECT_EQ(opened.error(), (CommandError{"bad_url", "Такую ссылку открыть нельзя"})) << c.url;
      EXPECT_TRUE(shell.events().empty()) << c.url;
    }
  }
}

// Holds the child's exit status and output. When spawning fails, it holds -2 and the spawn error
// text instead.
struct Invocation {
  int status;
  std::string output;
};

// The launcher's command-line mode with scratch data folders.
Invocation invoke(const std::string& argumentsJson) {
  test::TempFolder data;
  platform::SpawnRequest request{VELMORA_BINARY, {"invoke", "open_url", argumentsJson}, data.path(),
                                 platform::OutputTarget::pipe(), platform::OutputTarget::pipe()};
  // The child's XDG config and data homes point into the scratch folder instead of the user's own.
  const std::string config = (data.path() / "config").string();
  const std::string local = (data.path() / "data").string();
  std::string savedConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  std::string savedData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  // The variables are changed only around `spawn`, because the child copies the environment when
  // it starts. A variable that was empty before is unset afterwards rather than set to an empty
  // value.
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_DATA_HOME", local.c_str(), 1);
  auto child = platform::spawn(request);
  savedConfig.empty() ? unsetenv("XDG_CONFIG_HOME") : setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  savedData.empty() ? unsetenv("XDG_DATA_HOME") : setenv("XDG_DATA_HOME", savedData.c_str(), 1);
  // -2 cannot be mistaken for the 0 or 1 that the tests expect.
  if (!child) return {-2, child.error()};
  const int status = child->wait();
  return {status, child->read_output()};
}

TEST(OpenUrl, CommandLineModeAnswersAtOnce) {
  const Invocation mail = invoke(R"({"url":"mailto:x@y"})");
  EXPECT_EQ(mail.status, 1) << mail.output;
  // A rejected address gives exit status 1, with the error object in the output.
  EXPECT_NE(mail.output.find(R"({"code":"bad_url","message":"Такую ссылку открыть нельзя"})"), std::string::npos)
      << mail.output;

  const Invocation web = invoke(R"({"url":"https://velmora.example/rules"})");
  EXPECT_EQ(web.status, 0) << web.output;
  EXPECT_NE(web.output.find(R"({"event":"open","payload":{"target":"https://velmora.example/rules"}})"),
            std::string::npos)
      << web.output;
  // An accepted address prints the shell's open event and then "null", the command's answer.
  EXPECT_NE(web.output.find("null\n"), std::string::npos) << web.output;

  const Invocation wrongType = invoke(R"({"url":5})");
  EXPECT_EQ(wrongType.status, 1) << wrongType.output;
  // A `url` of the wrong type fails in argument decoding, before `open_url` runs, so `bad_url`
  // never appears.
  EXPECT_EQ(wrongType.output.find("bad_url"), std::string::npos) << wrongType.output;
}

}  // namespace
}  // namespace velmora
