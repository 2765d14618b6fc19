#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/linux/window/opener.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

// The desktop's answer for `target` in a child process whose desktop knows no application at all (the desktop
// library keeps what it learnt about applications for the life of a process).
std::string open_on_a_bare_desktop(const std::filesystem::path& home, const std::string& target) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) setenv(name, home.c_str(), 1);
    for (const char* name : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) setenv(name, (home / "none").c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("GIO_USE_VFS", "local", 1);
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "GTK_USE_PORTAL", "BROWSER", "DISPLAY"}) unsetenv(name);
    const auto opened = platform::open_with_desktop(target);
    const std::string answer = opened ? "opened" : opened.error();
    const ssize_t written = write(pipe_ends[1], answer.data(), answer.size());
    _exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
  }
  close(pipe_ends[1]);
  std::string answer;
  char buffer[512];
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, got);
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return answer;
}

TEST(Opener, NoApplicationForTheTargetIsSaidInRussian) {
  test::TempFolder home;
  test::write_text(home.path() / "notes.txt", "a file");
  for (const std::string& target : {home.path().string(), (home.path() / "notes.txt").string()}) {
    EXPECT_EQ(open_on_a_bare_desktop(home.path(), target), "В системе нет приложения, которое может это открыть")
        << target;
  }
}

}  // namespace
}  // namespace velmora
