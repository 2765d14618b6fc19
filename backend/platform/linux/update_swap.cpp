#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "base/built_in_config.h"
#include "base/text.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/self_update.h"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;

std::string staging_prefix(const fs::path& tree) { return "." + tree.filename().string() + ".update-"; }

constexpr std::size_t kManifestCap = 1 << 20;
constexpr auto kVersionAnswerLimit = std::chrono::seconds(10);

// Folders many programs share: even holding nothing but a launcher, they are never swapped as one.
bool is_shared_prefix(const fs::path& tree) {
  std::vector<fs::path> shared{"/", "/usr", "/usr/local", "/opt"};
  if (const char* home = std::getenv("HOME"); home && *home == '/') {
    shared.emplace_back(home);
    shared.push_back(fs::path(home) / ".local");
  }
  std::error_code error;
  const fs::path canonical = fs::weakly_canonical(tree, error);
  for (const fs::path& prefix : shared) {
    std::error_code ignored;
    if (canonical == fs::weakly_canonical(prefix, ignored).lexically_normal()) return true;
  }
  return false;
}

// Names of the manifest: plain relative paths, one a line.
Result<std::set<std::string>, std::string> read_install_manifest(const fs::path& tree) {
  auto text = read_regular_file(install_manifest_in_tree(tree), kManifestCap);
  if (!text) return err("в " + tree.string() + " нет списка установленных файлов лаунчера");
  std::set<std::string> names;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    const fs::path name(line);
    if (line.empty() || name.is_absolute() || name.lexically_normal() != name ||
        *name.begin() == "..") {
      return err("список установленных файлов в " + tree.string() + " повреждён");
    }
    names.emplace(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return names;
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
  int release() { return std::exchange(fd_, -1); }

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

// The staged program must be one the exec can start, and it must be the version the signature named.
Result<void, std::string> check_staged_program(const fs::path& staging, const std::string& version) {
  const fs::path program = program_in_tree(staging);
  struct stat info {};
  if (::lstat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & S_IXUSR) == 0) {
    return err(std::string("пакет обновления отклонён: программа лаунчера в нём не исполняемый файл"));
  }
  auto child = spawn({.program = program,
                      .arguments = {"--version"},
                      .workingFolder = staging,
                      .output = OutputTarget::pipe(),
                      .errors = OutputTarget::nothing(),
                      .ownProcessGroup = true});
  if (!child) return err("пакет обновления отклонён: программа лаунчера не запускается: " + child.error());
  const auto deadline = std::chrono::steady_clock::now() + kVersionAnswerLimit;
  std::optional<int> status;
  while (!(status = child->try_wait())) {
    if (std::chrono::steady_clock::now() > deadline) {
      child->kill();
      child->wait();
      return err(std::string("пакет обновления отклонён: программа лаунчера не ответила на --version"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string output = child->read_output();
  const std::string_view answer = trim_white_space(std::string_view(output).substr(0, output.find('\n')));
  // The version it prints is only its answer when it also says it succeeded.
  if (*status != 0) {
    return err(*status < 0 ? std::string("пакет обновления отклонён: его программа на --version завершилась аварийно")
                           : "пакет обновления отклонён: его программа на --version завершилась с кодом " +
                                 std::to_string(*status));
  }
  if (answer != version) {
    return err("пакет обновления отклонён: его программа называет версию \"" + utf8_lossy(answer) +
               "\", а не " + version);
  }
  return {};
}

}  // namespace

fs::path program_in_tree(const fs::path& tree) { return tree / "bin" / "velmora"; }

fs::path install_manifest_in_tree(const fs::path& tree) { return tree / "share" / "velmora" / "install-manifest"; }

Result<void, std::string> check_launcher_tree(const fs::path& tree) {
  if (is_shared_prefix(tree)) return err(tree.string() + " — общая папка системы, а не папка одного лаунчера");
  auto listed = read_install_manifest(tree);
  if (!listed) return err(std::move(listed).error());
  if (!listed->contains(program_in_tree(fs::path()).string())) {
    return err("список установленных файлов в " + tree.string() + " не называет программу лаунчера");
  }
  // Every folder on the way to a listed file, and nothing else but the listed files and the list itself.
  std::set<std::string> folders;
  for (const std::string& name : *listed) {
    for (fs::path folder = fs::path(name).parent_path(); !folder.empty(); folder = folder.parent_path()) {
      folders.insert(folder.string());
    }
  }
  const std::string manifest = install_manifest_in_tree(fs::path()).string();
  std::size_t filesFound = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(tree, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().lexically_relative(tree).string();
    const fs::file_status status = it->symlink_status(error);
    if (error) break;
    const bool known = fs::is_directory(status)      ? folders.contains(name)
                       : fs::is_regular_file(status) ? name == manifest || listed->contains(name)
                                                     : false;
    if (!known) return err("в " + tree.string() + " есть то, чего лаунчер не устанавливал: " + name);
    if (fs::is_regular_file(status) && name != manifest) ++filesFound;
  }
  if (error) return err("не удалось просмотреть " + tree.string() + ": " + error.message());
  if (filesFound != listed->size()) return err("в " + tree.string() + " не хватает файлов лаунчера");
  return {};
}

Result<fs::path, std::string> locate_update_tree() {
  if (!built_in_self_update()) {
    return err(std::string("эта сборка лаунчера обновляется менеджером пакетов системы"));
  }
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return err("не удалось найти программу лаунчера: " + error.message());
  const fs::path tree = program.parent_path().parent_path();
  if (program.parent_path().filename() != "bin") {
    return err("лаунчер запущен не из своей папки установки (" + program.string() + "), он не обновляет себя сам");
  }
  if (auto own = check_launcher_tree(tree); !own) return err("лаунчер не обновляет себя сам: " + own.error());
  if (::access(tree.parent_path().c_str(), W_OK) != 0 || ::access(tree.c_str(), W_OK) != 0) {
    return err("нет прав на запись в " + tree.parent_path().string() + ": лаунчер обновляется вместе с системой");
  }
  return tree;
}

SwappedUpdate::SwappedUpdate(int lockFd, fs::path tree, fs::path oldTree)
    : lockFd_(lockFd), tree_(std::move(tree)), oldTree_(std::move(oldTree)) {}

SwappedUpdate::SwappedUpdate(SwappedUpdate&& other) noexcept
    : lockFd_(std::exchange(other.lockFd_, -1)), tree_(std::move(other.tree_)), oldTree_(std::move(other.oldTree_)) {}

SwappedUpdate::~SwappedUpdate() {
  if (lockFd_ >= 0) ::close(lockFd_);
}

Result<void, std::string> SwappedUpdate::roll_back() {
  if (renameat2(AT_FDCWD, oldTree_.c_str(), AT_FDCWD, tree_.c_str(), RENAME_EXCHANGE) != 0) {
    return err(system_text("не удалось вернуть прежний лаунчер"));
  }
  if (lockFd_ >= 0) fsync(lockFd_);
  remove_old_tree();
  return {};
}

void SwappedUpdate::remove_old_tree() {
  std::error_code ignored;
  fs::remove_all(oldTree_, ignored);
}

Result<SwappedUpdate, std::string> install_update_package(const PackageFile& package, const fs::path& tree,
                                                          const std::string& version) {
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
  if (auto own = check_launcher_tree(staging); !own) return fail("пакет обновления отклонён: " + own.error());
  if (auto program = check_staged_program(staging, version); !program) return fail(std::move(program).error());
  std::error_code error;
  fs::permissions(staging, fs::status(tree, error).permissions(), error);
  // Everything unpacked reaches the disk before the tree is swapped, so a power cut cannot leave a hollow tree.
  if (syncfs(lock.fd()) != 0) return fail(system_text("не удалось записать обновление на диск"));

  // Checked again under the lock: whatever came into the folder since start-up would go with the old tree.
  if (auto own = check_launcher_tree(tree); !own) return fail("лаунчер не заменён: " + own.error());
  // One exchange of the two folders: at every moment the tree's path holds one whole tree.
  if (renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, tree.c_str(), RENAME_EXCHANGE) != 0) {
    return fail(system_text("не удалось заменить лаунчер"));
  }
  fsync(lock.fd());
  return SwappedUpdate(lock.release(), tree, staging);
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
