#include "platform/folder_listing.h"

#include <windows.h>

#include "platform/windows/file_handles.h"

namespace velmora::platform {
namespace {

// A link or a junction is a reparse point, whatever it points at: like a link on Linux, it is `other`.
FolderEntry::Kind kind_of(DWORD attributes) {
  if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) return FolderEntry::Kind::other;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FolderEntry::Kind::folder;
  return FolderEntry::Kind::regular;
}

}  // namespace

// One search gives names, kinds, sizes and times at once, so both levels of detail cost the same.
Result<std::vector<FolderEntry>, std::error_code> list_folder(const std::filesystem::path& folder, EntryDetails) {
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) {
      // An empty volume root has not even "." in it; a missing folder is another matter.
      const DWORD attributes = ::GetFileAttributesW(folder.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return std::vector<FolderEntry>{};
      }
    }
    return windows_error(error == ERROR_DIRECTORY ? ERROR_DIRECTORY : error);
  }
  std::vector<FolderEntry> entries;
  do {
    const std::wstring_view name(found.cFileName);
    if (name == L"." || name == L"..") continue;
    const FolderEntry::Kind kind = kind_of(found.dwFileAttributes);
    entries.push_back({
        .name = narrow(name),
        .kind = kind,
        .size = kind == FolderEntry::Kind::regular
                    ? (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow
                    : 0,
        .modifiedSeconds = unix_seconds(found.ftLastWriteTime),
    });
  } while (::FindNextFileW(search, &found));
  const DWORD ended = ::GetLastError();
  ::FindClose(search);
  if (ended != ERROR_NO_MORE_FILES) return windows_error(ended);
  return entries;
}

}  // namespace velmora::platform
