#include "platform/file_system.h"

#include <windows.h>
#include <bcrypt.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "platform/windows/file_handles.h"
#include "platform/windows/system_error.h"

namespace velmora::platform {
namespace {

class FileReadCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "velmora.file_read"; }
  std::string message(int code) const override {
    switch (static_cast<FileReadError>(code)) {
      case FileReadError::notRegularFile:
        return "это не обычный файл";
      case FileReadError::tooLarge:
        return "файл слишком велик";
    }
    return "ошибка чтения файла";
  }
};

// ".NAME.XXXXXXXXXXXXXXXX.tmp": hidden, unique per write, and recognisably the target's.
std::wstring temporary_name(const std::wstring& targetName) {
  unsigned long long random = 0;
  if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&random), sizeof random,
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    static std::atomic<unsigned long long> counter{0};
    random = (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^ ++counter;
  }
  std::wstring digits(16, L'0');
  for (int i = 15; i >= 0; --i, random >>= 4) digits[static_cast<size_t>(i)] = L"0123456789abcdef"[random & 15];
  return L"." + targetName + L"." + digits + L".tmp";
}

bool is_temporary_name(std::wstring_view name) {
  constexpr size_t randomDigits = 16;
  constexpr std::wstring_view ending = L".tmp";
  constexpr size_t shortest = 1 + 1 + 1 + randomDigits + ending.size();
  if (name.size() < shortest || name[0] != L'.' || !name.ends_with(ending)) return false;
  const size_t randomStart = name.size() - ending.size() - randomDigits;
  if (name[randomStart - 1] != L'.') return false;
  const std::wstring_view random = name.substr(randomStart, randomDigits);
  return std::all_of(random.begin(), random.end(),
                     [](wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); });
}

constexpr std::chrono::seconds kStaleTemporaryAge{60};

// Removes the temporaries that writers killed mid-write left in a folder (regular files of the temporaries' shape,
// untouched for a minute), looking through a folder at most once a minute.
void sweep_stale_temporaries(const std::filesystem::path& folder) {
  static std::mutex lock;
  static std::map<std::wstring, std::chrono::steady_clock::time_point> lastSweep;
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard guard(lock);
    auto [last, first] = lastSweep.try_emplace(folder.wstring(), now);
    if (!first && now - last->second < kStaleTemporaryAge) return;
    last->second = now;
  }
  WIN32_FIND_DATAW entry;
  HANDLE search = ::FindFirstFileExW((folder / L".*.tmp").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                     nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  FILETIME nowTime;
  ::GetSystemTimeAsFileTime(&nowTime);
  const auto ticks = [](const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  const ULONGLONG staleBefore = ticks(nowTime) - ULONGLONG{10'000'000} * kStaleTemporaryAge.count();
  do {
    const bool regular = !(entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    if (regular && is_temporary_name(entry.cFileName) && ticks(entry.ftLastWriteTime) < staleBefore) {
      ::DeleteFileW((folder / entry.cFileName).c_str());
    }
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
}

Result<void, std::error_code> write_content(HANDLE file, const ContentWriter& content) {
  return content([file](std::string_view bytes) { return write_all(file, bytes); });
}

}  // namespace

std::error_code make_error_code(FileReadError error) {
  static const FileReadCategory category;
  return {static_cast<int>(error), category};
}

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::_close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::_close(fd_);
}

int FileHandle::release() { return std::exchange(fd_, -1); }

std::error_code FileHandle::close() {
  const int fd = std::exchange(fd_, -1);
  return ::_close(fd) == 0 ? std::error_code{} : std::make_error_code(std::errc::io_error);
}

Result<FileHandle, std::error_code> open_file_for_writing(const std::filesystem::path& file, ExistingFile existing,
                                                          unsigned) {
  auto handle = open_regular_for_writing(file, existing == ExistingFile::refused ? CREATE_NEW : OPEN_ALWAYS, 0);
  if (!handle) return handle.error();
  if (existing == ExistingFile::emptied && !::SetEndOfFile(handle->get())) return last_windows_error();
  return descriptor_of(std::move(*handle));
}

Result<FileHandle, std::error_code> open_file_for_reading(const std::filesystem::path& file, bool followLinks) {
  auto handle = open_regular_for_reading(file, followLinks);
  if (!handle) return handle.error();
  return descriptor_of(std::move(*handle));
}

Result<void, std::error_code> replace_file(const std::filesystem::path& target, std::string_view bytes,
                                           bool ownerOnly) {
  return replace_file_streamed(target, ownerOnly, [bytes](const ByteSink& write) { return write(bytes); });
}

// The owner-only mode needs nothing more here: the launcher's folders live in the user's profile, whose access list
// already admits only the user (and the system), and a new file inherits it.
Result<void, std::error_code> replace_file_streamed(const std::filesystem::path& target, bool,
                                                    const ContentWriter& content) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  const DWORD folderAttributes = ::GetFileAttributesW(folder.c_str());
  if (folderAttributes == INVALID_FILE_ATTRIBUTES) return last_windows_error();
  if (!(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::make_error_code(std::errc::not_a_directory);
  sweep_stale_temporaries(folder);
  const std::wstring targetName = target.filename().wstring();

  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::filesystem::path temporary = folder / temporary_name(targetName);
    auto file = open_regular_for_writing(temporary, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_WRITE_THROUGH);
    if (!file && file.error() == std::errc::file_exists) continue;
    if (!file) return file.error();
    auto fail = [&](std::error_code error) -> Result<void, std::error_code> {
      file->reset();
      ::DeleteFileW(temporary.c_str());
      return error;
    };
    if (auto written = write_content(file->get(), content); !written) return fail(written.error());
    if (!::FlushFileBuffers(file->get())) return fail(last_windows_error());
    file->reset();
    if (!replace_by_rename(temporary.wstring(), target.wstring())) return fail(last_windows_error());
    // The rename takes the hidden mark along; the target is an ordinary file.
    ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    return {};
  }
  return std::make_error_code(std::errc::file_exists);
}

// A rename made with MOVEFILE_WRITE_THROUGH is on the disk when it returns; a folder cannot be flushed itself, so
// only its existence is checked.
Result<void, std::error_code> flush_folder(const std::filesystem::path& folder) {
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_windows_error();
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::make_error_code(std::errc::not_a_directory);
  return {};
}

Result<std::string, std::error_code> read_regular_file(const std::filesystem::path& file, size_t maxBytes) {
  auto handle = open_regular_for_reading(file, true);
  if (!handle) return handle.error();
  return read_whole(handle->get(), maxBytes);
}

Result<void, std::error_code> read_regular_file_in_pieces(const std::filesystem::path& file, size_t pieceBytes,
                                                          const std::function<bool(std::string_view)>& piece) {
  return read_regular_file_tail_in_pieces(file, SIZE_MAX, pieceBytes, piece);
}

Result<void, std::error_code> read_regular_file_tail_in_pieces(const std::filesystem::path& file, size_t lastBytes,
                                                               size_t pieceBytes,
                                                               const std::function<bool(std::string_view)>& piece) {
  auto handle = open_regular_for_reading(file, true);
  if (!handle) return handle.error();
  return read_tail(handle->get(), lastBytes, pieceBytes, piece);
}

}  // namespace velmora::platform
