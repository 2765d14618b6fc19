#include <gtest/gtest.h>

#include "base/json.h"
#include "support/app_fixture.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

// The system's error texts come in the language of the launcher's environment. C.UTF-8 is on every system, and
// with it LANGUAGE picks the language of the messages.
TEST(LauncherLocale, SystemErrorTextsFollowTheEnvironment) {
  test::TempFolder root;
  const auto pictures = root.path() / "Pictures";
  std::filesystem::create_directories(pictures / "Vintagestory");
  test::write_text(root.path() / "config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"" + pictures.string() + "\"\n");
  const struct {
    const char* language;
    const char* message;
  } cases[] = {{"ru", "Нет такого файла или каталога"}, {"en", "No such file or directory"}};
  for (const auto& c : cases) {
    const auto run = test::run_launcher({"invoke", "delete_screenshot", R"({"name":"absent.png"})"},
                                        {"XDG_CONFIG_HOME=" + (root.path() / "config").string(),
                                         "XDG_DATA_HOME=" + (root.path() / "data").string(), "VELMORA_DEPLOYMENT=",
                                         "LC_ALL=", "LC_MESSAGES=", "LANG=C.UTF-8",
                                         std::string("LANGUAGE=") + c.language});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(Json::parse(run.out), Json({{"code", "io"}, {"message", c.message}})) << c.language;
  }
}

}  // namespace
}  // namespace velmora
