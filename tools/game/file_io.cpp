#include "file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace substitute_game {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
#ifdef _WIN32
    const int written = ::_write(fd, bytes.data(), static_cast<unsigned>(std::min<size_t>(bytes.size(), 1 << 20)));
#else
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
#endif
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

#ifndef _WIN32
static std::string system_error_text(const std::string& what, const std::filesystem::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}
#endif

Failure write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  std::error_code error;
  if (target.has_parent_path()) {
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) return "cannot create " + target.parent_path().string() + ": " + error.message();
  }
#ifdef _WIN32
  // A temporary of this write's own, flushed, then renamed over the target.
  std::filesystem::path temporary = target;
  temporary += "." + std::to_string(std::random_device()()) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      out.close();
      std::filesystem::remove(temporary, error);
      return "cannot write " + temporary.string();
    }
  }
  if (!::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    std::filesystem::remove(temporary, error);
    return "cannot replace " + target.string();
  }
  return std::nullopt;
#else
  // A temporary of this write's own: two games on one data folder write the same files at once.
  std::string temporary = target.string() + ".XXXXXX.tmp";
  const int fd = ::mkostemps(temporary.data(), 4, O_CLOEXEC);
  if (fd < 0) return system_error_text("cannot create", temporary);
  ::fchmod(fd, 0644);
  const bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
  const std::string write_error = written ? std::string() : system_error_text("cannot write", temporary);
  ::close(fd);
  if (!written) {
    std::filesystem::remove(temporary, error);
    return write_error;
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const std::string rename_error = system_error_text("cannot replace", target);
    std::filesystem::remove(temporary, error);
    return rename_error;
  }
  return std::nullopt;
#endif
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(content).str();
}

std::optional<std::filesystem::path> executable_folder() {
#ifdef _WIN32
  std::wstring path(32768, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return std::nullopt;
  path.resize(length);
  return std::filesystem::path(path).parent_path();
#endif
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return executable.parent_path();
}

}  // namespace substitute_game
