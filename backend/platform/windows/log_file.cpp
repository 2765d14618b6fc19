#include "platform/log_file.h"

#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "base/text.h"
#include "platform/file_roots.h"
#include "platform/windows/file_handles.h"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;

// Fresh names tried beside a log name that is taken by something that is not a regular file.
constexpr int kFreshNames = 16;

// The log on Windows, with the same rules as everywhere: one write per line at the file's end, a line the disk takes
// only in part cut back off, rotation to FILE.1, and a folder, device or reparse point at either name never written
// through but stepped around under a fresh name (launcher-1.log, …).
class WindowsLogFile final : public LogFile {
 public:
  WindowsLogFile(fs::path file, std::size_t rotateAt) : wanted_(std::move(file)), current_(wanted_), rotateAt_(rotateAt) {}

  void append(std::string_view lines) override {
    std::lock_guard guard(writeLock_);
    for (size_t start = 0; start < lines.size();) {
      const size_t end = lines.find('\n', start);
      const size_t next = end == std::string_view::npos ? lines.size() : end + 1;
      write_line(lines.substr(start, next - start));
      start = next;
    }
  }

  fs::path file() const override {
    std::lock_guard guard(nameLock_);
    return current_;
  }

 private:
  void write_line(std::string_view line) {
    if (!ensure_open()) return;
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(handle_.get(), &size) && size.QuadPart > 0 &&
        static_cast<std::size_t>(size.QuadPart) + line.size() > rotateAt_) {
      rotate();
      if (!ensure_open()) return;
    }
    if (torn_ && write_whole("\n")) torn_ = false;
    if (lost_ > 0) {
      const std::string note = fmt::format("{} строк журнала не записано: диск не принял их\n", lost_);
      if (write_whole(note)) lost_ = 0;
    }
    if (!write_whole(line)) ++lost_;
  }

  bool write_whole(std::string_view line) {
    LARGE_INTEGER before{};
    const bool atEnd = ::SetFilePointerEx(handle_.get(), LARGE_INTEGER{}, &before, FILE_END);
    if (write_all(handle_.get(), line)) return true;
    if (!atEnd || !::SetFilePointerEx(handle_.get(), before, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle_.get())) {
      torn_ = true;
    }
    return false;
  }

  bool ensure_open() {
    if (handle_) return true;
    if (!folderMade_) {
      if (!Folder::open_root(wanted_.parent_path(), Create::yes, FileKind::privateFile)) return false;
      folderMade_ = true;
    }
    const fs::path name = file();
    auto opened = open_regular(name);
    if (opened) {
      handle_ = std::move(*opened);
      return true;
    }
    if (opened.error() != FileReadError::notRegularFile) return false;
    report_once(name);
    for (int i = 1; i <= kFreshNames; ++i) {
      const fs::path fresh = fresh_name(i);
      if (auto other = open_regular(fresh)) {
        handle_ = std::move(*other);
        set_current(fresh);
        return true;
      }
    }
    return false;
  }

  static Result<OwnedHandle, std::error_code> open_regular(const fs::path& file) {
    return open_regular_for_writing(file, OPEN_ALWAYS, 0);
  }

  // launcher-1.log, … beside the wanted name.
  fs::path fresh_name(int i) const {
    return wanted_.parent_path() / (wanted_.stem().native() + L"-" + std::to_wstring(i) + wanted_.extension().native());
  }

  void rotate() {
    handle_ = OwnedHandle();
    const fs::path name = file();
    fs::path old = name;
    old += L".1";
    const DWORD attributes = ::GetFileAttributesW(old.c_str());
    const bool oldIsFile = attributes == INVALID_FILE_ATTRIBUTES ||
                           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
    if (oldIsFile && replace_by_rename(name.native(), old.native())) return;
    if (!oldIsFile) report_once(old);
    for (int i = 1; i <= kFreshNames; ++i) {
      const fs::path fresh = fresh_name(i);
      if (fresh == name) continue;
      auto opened = open_regular(fresh);
      if (!opened) continue;
      FILE_END_OF_FILE_INFO empty{};
      if (!::SetFileInformationByHandle(opened->get(), FileEndOfFileInfo, &empty, sizeof empty)) continue;
      handle_ = std::move(*opened);
      set_current(fresh);
      return;
    }
  }

  void report_once(const fs::path& name) {
    if (reported_) return;
    reported_ = true;
    std::fprintf(stderr, "velmora: %s: не обычный файл, журнал пишется рядом под другим именем\n",
                 path_text(name).c_str());
  }

  void set_current(fs::path file) {
    std::lock_guard guard(nameLock_);
    current_ = std::move(file);
  }

  const fs::path wanted_;
  mutable std::mutex nameLock_;
  fs::path current_;
  const std::size_t rotateAt_;
  std::mutex writeLock_;
  OwnedHandle handle_;
  bool folderMade_ = false;
  std::size_t lost_ = 0;
  bool torn_ = false;
  bool reported_ = false;
};

}  // namespace

std::unique_ptr<LogFile> open_log_file(const fs::path& file, std::size_t rotateAt) {
  return std::make_unique<WindowsLogFile>(file, rotateAt);
}

}  // namespace velmora::platform
