#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>

namespace velmora::platform {

// A Windows error as the portable code the rest of the launcher compares with (a missing file is
// std::errc::no_such_file_or_directory on every system); codes without such a meaning keep the system's.
std::error_code windows_error(DWORD code);
inline std::error_code last_windows_error() { return windows_error(::GetLastError()); }

// UTF-8 and the system's UTF-16, both ways; invalid sequences become U+FFFD.
std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's own text for an error code, in UTF-8.
std::string windows_error_text(DWORD code);

// Closes a handle when it goes.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { reset(); }

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void reset(HANDLE handle = nullptr) {
    if (*this) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace velmora::platform
