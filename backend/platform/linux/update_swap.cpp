#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "core/built_in_config.h"
#include "platform/self_update.h"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;

// What a launcher tree may hold at its top and in its share folder: a tree holding anything else is not the
// launcher's own (a prefix like /usr or ~/.local) and is never swapped.
const std::set<std::string> kTopEntries{"bin", "share"};
const std::set<std::string> kShareEntries{"velmora", "applications", "icons", "metainfo", "doc", "man"};

std::string staging_prefix(const fs::path& tree) { return "." + tree.filename().string() + ".update-"; }

bool holds_only(const fs::path& folder, const std::set<std::string>& allowed) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!allowed.contains(it->path().filename().string())) return false;
  }
  return !error;
}

// A folder that is the launcher's installed tree and nothing else.
bool is_launcher_tree(const fs::path& tree) {
  std::error_code error;
  return fs::is_regular_file(program_in_tree(tree), error) &&
         fs::is_regular_file(tree / "share" / "velmora" / "ui" / "index.html", error) &&
         holds_only(tree, kTopEntries) && holds_only(tree / "bin", {"velmora"}) &&
         holds_only(tree / "share", kShareEntries);
}

// The tree's parent folder, locked against a second install or a repair running at the same time.
class ParentLock {
 public:
  explicit ParentLock(const fs::path& tree) : fd_(::open(tree.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    held_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ParentLock(const ParentLock&) = delete;
  ParentLock& operator=(const ParentLock&) = delete;
  ~ParentLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool held() const { return held_; }
  int fd() const { return fd_; }

 private:
  int fd_;
  bool held_ = false;
};

void remove_leftovers(const fs::path& tree) {
  const std::string prefix = staging_prefix(tree);
  std::error_code error;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(tree.parent_path(), error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with(prefix) && it->is_directory(error) && !it->is_symlink(error)) {
      leftovers.push_back(it->path());
    }
  }
  for (const fs::path& leftover : leftovers) fs::remove_all(leftover, error);
}

std::string system_text(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

fs::path program_in_tree(const fs::path& tree) { return tree / "bin" / "velmora"; }

Result<fs::path, std::string> locate_update_tree() {
  if (!built_in_self_update()) {
    return err(std::string("эта сборка лаунчера обновляется менеджером пакетов системы"));
  }
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return err("не удалось найти программу лаунчера: " + error.message());
  const fs::path tree = program.parent_path().parent_path();
  if (program.parent_path().filename() != "bin" || !is_launcher_tree(tree)) {
    return err("лаунчер запущен не из своей папки установки (" + program.string() + "), он не обновляет себя сам");
  }
  if (::access(tree.parent_path().c_str(), W_OK) != 0 || ::access(tree.c_str(), W_OK) != 0) {
    return err("нет прав на запись в " + tree.parent_path().string() + ": лаунчер обновляется вместе с системой");
  }
  return tree;
}

Result<void, std::string> install_update_package(std::string_view package, const fs::path& tree) {
  ParentLock lock(tree);
  if (!lock.held()) return err(std::string("обновление уже устанавливается"));
  remove_leftovers(tree);

  std::string pattern = (tree.parent_path() / (staging_prefix(tree) + "XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return err(system_text("не удалось создать папку для обновления"));
  const fs::path staging = pattern;
  std::error_code ignored;
  auto fail = [&staging, &ignored](std::string text) {
    fs::remove_all(staging, ignored);
    return err(std::move(text));
  };

  if (auto unpacked = unpack_update_package(package, staging); !unpacked) return fail(std::move(unpacked).error());
  if (!is_launcher_tree(staging)) return fail("пакет обновления отклонён: в нём нет лаунчера");
  std::error_code error;
  fs::permissions(staging, fs::status(tree, error).permissions(), error);
  // Everything unpacked reaches the disk before the tree is swapped, so a power cut cannot leave a hollow tree.
  if (syncfs(lock.fd()) != 0) return fail(system_text("не удалось записать обновление на диск"));

  // One exchange of the two folders: at every moment the tree's path holds one whole tree.
  if (renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, tree.c_str(), RENAME_EXCHANGE) != 0) {
    return fail(system_text("не удалось заменить лаунчер"));
  }
  fsync(lock.fd());
  fs::remove_all(staging, ignored);
  return {};
}

void repair_interrupted_update(const fs::path& tree) {
  ParentLock lock(tree);
  if (lock.held()) remove_leftovers(tree);
}

std::string restart_launcher(const fs::path& tree) {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find('\0', start);
    arguments.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const fs::path program = program_in_tree(tree);
  if (arguments.empty()) arguments.push_back(program.string());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  ::execv(program.c_str(), argv.data());
  return system_text("не удалось перезапустить лаунчер");
}

}  // namespace velmora::platform
