#include "platform/file_roots.h"

#include <windows.h>

#include <utility>

#include "platform/windows/file_handles.h"
#include "platform/windows/system_error.h"

namespace velmora::platform {

namespace fs = std::filesystem;

// The folder's resolved name in the system's literal form ("\\?\C:\..."): no device names, no trimming of dots and
// spaces, no length limit. Windows has no open-beneath-a-handle in its documented interface, so every name below
// it is checked one at a time as it is walked; a folder swapped for a junction between that check and the use
// escapes it, which a descriptor on Linux rules out.
struct Folder::Native {
  fs::path base;
};

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FileError error_at(const fs::path& file, std::error_code code) { return {code, file}; }

// The plain names of a relative path; "." parts are dropped, anything that could leave the folder (or name a
// stream of a file, "name:stream") refused.
Result<std::vector<std::wstring>, std::error_code> names_of(const fs::path& relative) {
  std::vector<std::wstring> names;
  if (relative.has_root_path()) return std::error_code(FileAccessError::outside);
  for (const fs::path& part : relative) {
    const std::wstring name = part.wstring();
    if (name.empty() || name == L".") continue;
    if (name == L".." || name.find_first_of(L"/\\:") != std::wstring::npos) {
      return std::error_code(FileAccessError::outside);
    }
    names.push_back(name);
  }
  return names;
}

// What stands at a name, a reparse point itself and never what it leads to.
struct Found {
  bool exists = false;
  bool disk = false;
  DWORD attributes = 0;
  DWORD reparseTag = 0;
  BY_HANDLE_FILE_INFORMATION information{};
};

Result<Found, std::error_code> look_at(const fs::path& name) {
  OwnedHandle handle(::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) {
    const std::error_code error = last_windows_error();
    if (error == std::errc::no_such_file_or_directory) return Found{};
    return error;
  }
  Found found{.exists = true, .disk = ::GetFileType(handle.get()) == FILE_TYPE_DISK};
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof tag) ||
      !::GetFileInformationByHandle(handle.get(), &found.information)) {
    return last_windows_error();
  }
  found.attributes = tag.FileAttributes;
  found.reparseTag = tag.ReparseTag;
  return found;
}

// A symbolic link, a junction or a mount point leads elsewhere: a link. Other reparse points (a cloud file's
// placeholder, a deduplicated file) are the file or folder they stand for.
EntryType type_of(const Found& found) {
  if (!found.exists) return EntryType::missing;
  if ((found.attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(found.reparseTag)) {
    return EntryType::link;
  }
  if (!found.disk || (found.attributes & FILE_ATTRIBUTE_DEVICE)) return EntryType::other;
  if (found.attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryType::folder;
  return EntryType::regular;
}

// Reaches the folder `names` (the first `count` of them) beneath `base`, one name at a time, refusing a link or
// anything but a folder on the way and making missing ones when asked.
Result<fs::path, std::error_code> walk(const fs::path& base, const std::vector<std::wstring>& names, size_t count,
                                       Create create) {
  fs::path current = base;
  for (size_t i = 0; i < count; ++i) {
    current /= names[i];
    auto found = look_at(current);
    if (!found) return found.error();
    if (!found->exists && create == Create::yes) {
      if (!::CreateDirectoryW(current.c_str(), nullptr)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS) return windows_error(error);
      }
      found = look_at(current);
      if (!found) return found.error();
    }
    switch (type_of(*found)) {
      case EntryType::folder: break;
      case EntryType::missing: return std::make_error_code(std::errc::no_such_file_or_directory);
      case EntryType::link: return std::error_code(FileAccessError::link);
      default: return std::error_code(FileAccessError::wrongType);
    }
  }
  return current;
}

// The name's folder, reached and checked, and the name's full system path in it.
struct Parent {
  fs::path folder;
  fs::path file;
};

Result<Parent, FileError> parent_of(const fs::path& base, const fs::path& shown, const fs::path& relative,
                                    Create create) {
  const fs::path file = shown / relative;
  auto names = names_of(relative);
  if (!names) return error_at(file, names.error());
  if (names->empty()) return error_at(file, FileAccessError::outside);
  auto folder = walk(base, *names, names->size() - 1, create);
  if (!folder) return error_at(file, folder.error());
  return Parent{*folder, *folder / names->back()};
}

// Removes a file, a link (never what it leads to) or an empty folder; a read-only file is removed as on Linux,
// where the mode of a file does not guard its name. False when nothing was there.
Result<bool, std::error_code> remove_name(const fs::path& name) {
  auto found = look_at(name);
  if (!found) return found.error();
  if (!found->exists) return false;
  const bool folder = found->attributes & FILE_ATTRIBUTE_DIRECTORY;
  auto removed = [&] { return folder ? ::RemoveDirectoryW(name.c_str()) : ::DeleteFileW(name.c_str()); };
  if (removed()) return true;
  DWORD error = ::GetLastError();
  if (error == ERROR_ACCESS_DENIED && (found->attributes & FILE_ATTRIBUTE_READONLY) &&
      ::SetFileAttributesW(name.c_str(), found->attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
    if (removed()) return true;
    error = ::GetLastError();
  }
  if (error == ERROR_FILE_NOT_FOUND) return false;
  return windows_error(error);
}

Result<void, std::error_code> remove_contents(const fs::path& folder) {
  auto entries = list_folder(folder, EntryDetails::kindOnly);
  if (!entries) return entries.error();
  for (const FolderEntry& entry : *entries) {
    const fs::path name = folder / wide(entry.name);
    // The listing says `other` for a reparse point, so only a real folder is entered.
    if (entry.kind == FolderEntry::Kind::folder) {
      if (auto emptied = remove_contents(name); !emptied) return emptied;
    }
    if (auto removed = remove_name(name); !removed) return removed.error();
  }
  return {};
}

// The file at `file` for reading, never through a reparse point; a link at the name says so.
Result<OwnedHandle, std::error_code> open_regular(const fs::path& file) {
  auto handle = open_regular_for_reading(file, false);
  if (!handle && handle.error() == FileReadError::notRegularFile) {
    if (auto found = look_at(file); found && type_of(*found) == EntryType::link) {
      return std::error_code(FileAccessError::link);
    }
  }
  return handle;
}

}  // namespace

Result<Folder, FileError> Folder::open_root(const fs::path& path, Create create, FileKind) {
  std::error_code error;
  const fs::path full = fs::absolute(path, error).lexically_normal();
  if (error) return error_at(path, error);
  if (create == Create::yes) {
    fs::create_directories(full, error);
    if (error) return error_at(full, error);
  }
  // The root is taken as the player set it up: a link on the way to it is followed, once, and the folder it
  // leads to is the one used from now on.
  OwnedHandle handle(::CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return error_at(full, last_windows_error());
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(handle.get(), &information)) return error_at(full, last_windows_error());
  if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return error_at(full, FileAccessError::wrongType);
  std::wstring resolved(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = ::GetFinalPathNameByHandleW(handle.get(), resolved.data(), static_cast<DWORD>(resolved.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (size == 0) return error_at(full, last_windows_error());
    if (size < resolved.size()) {
      resolved.resize(size);
      break;
    }
    resolved.resize(size);
  }
  return Folder(std::make_shared<const Native>(Native{resolved}), full);
}

Result<Folder, FileError> Folder::folder(const RelativeName& relative, Create create, FileKind) const {
  const fs::path full = (path_ / relative).lexically_normal();
  auto names = names_of(relative);
  if (!names) return error_at(full, names.error());
  if (names->empty()) return *this;
  auto opened = walk(native_->base, *names, names->size(), create);
  if (!opened) return error_at(full, opened.error());
  return Folder(std::make_shared<const Native>(Native{*opened}), full);
}

Result<EntryType, FileError> Folder::type(const RelativeName& relative) const {
  auto parent = parent_of(native_->base, path_, relative, Create::no);
  if (!parent) {
    if (parent.error().code == std::errc::no_such_file_or_directory) return EntryType::missing;
    return parent.error();
  }
  auto found = look_at(parent->file);
  if (!found) return error_at(path_ / relative, found.error());
  return type_of(*found);
}

Result<FolderEntry, FileError> Folder::entry(const RelativeName& relative) const {
  auto parent = parent_of(native_->base, path_, relative, Create::no);
  if (!parent) return parent.error();
  auto found = look_at(parent->file);
  if (!found) return error_at(path_ / relative, found.error());
  if (!found->exists) return error_at(path_ / relative, std::make_error_code(std::errc::no_such_file_or_directory));
  const EntryType type = type_of(*found);
  const BY_HANDLE_FILE_INFORMATION& information = found->information;
  return FolderEntry{
      .name = narrow(parent->file.filename().wstring()),
      .kind = type == EntryType::regular  ? FolderEntry::Kind::regular
              : type == EntryType::folder ? FolderEntry::Kind::folder
                                          : FolderEntry::Kind::other,
      .size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow,
      .modifiedSeconds = unix_seconds(information.ftLastWriteTime),
  };
}

Result<std::string, FileError> Folder::read(const RelativeName& relative, size_t maxBytes) const {
  auto parent = parent_of(native_->base, path_, relative, Create::no);
  if (!parent) return parent.error();
  auto file = open_regular(parent->file);
  if (!file) return error_at(path_ / relative, file.error());
  auto bytes = read_whole(file->get(), maxBytes);
  if (!bytes) return error_at(path_ / relative, bytes.error());
  return std::move(*bytes);
}

Result<void, FileError> Folder::read_in_pieces(const RelativeName& relative, size_t pieceBytes, size_t lastBytes,
                                               const std::function<bool(std::string_view)>& piece) const {
  auto parent = parent_of(native_->base, path_, relative, Create::no);
  if (!parent) return parent.error();
  auto file = open_regular(parent->file);
  if (!file) return error_at(path_ / relative, file.error());
  if (auto read = read_tail(file->get(), lastBytes, pieceBytes, piece); !read) {
    return error_at(path_ / relative, read.error());
  }
  return {};
}

Result<FileHandle, FileError> Folder::open_for_reading(const RelativeName& relative) const {
  auto parent = parent_of(native_->base, path_, relative, Create::no);
  if (!parent) return parent.error();
  auto file = open_regular(parent->file);
  if (!file) return error_at(path_ / relative, file.error());
  auto descriptor = descriptor_of(std::move(*file));
  if (!descriptor) return error_at(path_ / relative, descriptor.error());
  return std::move(*descriptor);
}

Result<FileHandle, FileError> Folder::open_for_writing(const RelativeName& relative, ExistingFile existing,
                                                       FileKind kind) const {
  auto parent = parent_of(native_->base, path_, relative, Create::yes);
  if (!parent) return parent.error();
  auto file = open_file_for_writing(parent->file, existing, mode_for(kind, false));
  if (!file) return error_at(path_ / relative, file.error());
  return std::move(*file);
}

Result<void, FileError> Folder::write(const RelativeName& relative, std::string_view bytes, FileKind kind) const {
  return write_streamed(relative, kind, [bytes](const ByteSink& sink) { return sink(bytes); });
}

Result<void, FileError> Folder::write_streamed(const RelativeName& relative, FileKind kind,
                                               const ContentWriter& content) const {
  auto parent = parent_of(native_->base, path_, relative, Create::yes);
  if (!parent) return parent.error();
  const fs::path file = path_ / relative;
  auto found = look_at(parent->file);
  if (!found) return error_at(file, found.error());
  const EntryType type = type_of(*found);
  if (type == EntryType::folder) return error_at(file, FileAccessError::wrongType);
  // A rename cannot replace a folder, not even a link to one: such a link goes first, as a name.
  if (type == EntryType::link && (found->attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (auto removed = remove_name(parent->file); !removed) return error_at(file, removed.error());
  }
  if (auto written = replace_file_streamed(parent->file, kind == FileKind::privateFile, content); !written) {
    return error_at(file, written.error());
  }
  return {};
}

Result<bool, FileError> Folder::remove(const RelativeName& relative) const {
  auto parent = parent_of(native_->base, path_, relative, Create::no);
  if (!parent) {
    if (parent.error().code == std::errc::no_such_file_or_directory) return false;
    return parent.error();
  }
  auto removed = remove_name(parent->file);
  if (!removed) return error_at(path_ / relative, removed.error());
  return *removed;
}

Result<bool, FileError> Folder::remove_tree(const RelativeName& relative) const {
  auto parent = parent_of(native_->base, path_, relative, Create::no);
  if (!parent) {
    if (parent.error().code == std::errc::no_such_file_or_directory) return false;
    return parent.error();
  }
  auto found = look_at(parent->file);
  if (!found) return error_at(path_ / relative, found.error());
  if (type_of(*found) == EntryType::folder) {
    if (auto emptied = remove_contents(parent->file); !emptied) return error_at(path_ / relative, emptied.error());
  }
  auto removed = remove_name(parent->file);
  if (!removed) return error_at(path_ / relative, removed.error());
  return *removed;
}

Result<void, FileError> Folder::rename(const RelativeName& from, const Folder& target, const RelativeName& to) const {
  auto source = parent_of(native_->base, path_, from, Create::no);
  if (!source) return source.error();
  auto destination = parent_of(target.native_->base, target.path_, to, Create::yes);
  if (!destination) return destination.error();
  if (!replace_by_rename(source->file.wstring(), destination->file.wstring())) {
    return error_at(path_ / from, last_windows_error());
  }
  return {};
}

Result<std::vector<FolderEntry>, FileError> Folder::list(const RelativeName& relative, EntryDetails details) const {
  auto folder = this->folder(relative);
  if (!folder) return folder.error();
  auto entries = list_folder(folder->native_->base, details);
  if (!entries) return error_at(folder->path_, entries.error());
  return std::move(*entries);
}

Result<void, FileError> Folder::flush() const {
  if (auto flushed = flush_folder(native_->base); !flushed) return error_at(path_, flushed.error());
  return {};
}

}  // namespace velmora::platform
