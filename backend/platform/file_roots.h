#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/result.h"
#include "platform/file_system.h"
#include "platform/folder_listing.h"

namespace velmora::platform {

// What a file holds decides who may read it. Private: settings, client settings (they carry the sign-in), mods
// state, the report, the log: the file 0600, a folder the launcher creates for it 0700. Shared: mods, thumbnails,
// the desktop entry, icons: 0644 and 0755. A file the launcher rewrites keeps the stricter of its old mode and the
// kind's.
enum class FileKind { privateFile, sharedFile };

// Whether the folders on the way to a name are made when missing.
enum class Create { no, yes };

// What is at a name, links not followed.
enum class EntryType { missing, regular, folder, link, other };

// Why an access beneath a root failed, with the file it was about.
struct FileError {
  std::error_code code;
  std::filesystem::path file;  // the full path, for messages

  // "FILE: reason", in the launcher's language.
  std::string message() const;
};

// The reasons of FileError that the system has no code for.
enum class FileAccessError {
  link = 1,     // a symbolic link on the way or at the name
  outside,      // an absolute name, "..", or an empty name
  wrongType,    // a FIFO, device, socket, folder (where a file was asked) or file (where a folder was asked)
  notRoot,      // a path passed as beneath a root is not lexically inside it
};
std::error_code make_error_code(FileAccessError error);

// A name beneath a Folder. Text is read as UTF-8 on every system: a std::filesystem::path made from a narrow string
// reads the ANSI code page on Windows, so a Cyrillic mod's name came out as another name there.
class RelativeName {
 public:
  RelativeName(const std::filesystem::path& path) : path_(path) {}
  RelativeName(std::string_view text);
  RelativeName(const std::string& text) : RelativeName(std::string_view(text)) {}
  RelativeName(const char* text) : RelativeName(std::string_view(text)) {}

  const std::filesystem::path& path() const { return path_; }
  operator const std::filesystem::path&() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A folder held open, through which every file of the launcher is reached: one of the launcher's roots (config
// and data root, state folder, cache, the game folder, Pictures/Vintagestory, Downloads, the desktop's data
// folder, an install tree) or a folder beneath one. Each name given to it is a relative path of plain names; it is
// resolved beneath this folder only, and a link or ".." anywhere on the way is refused with a FileError naming the
// file. Every open is non-blocking and close-on-exec and checks the file's type before a byte moves, so a FIFO, a
// device or a folder at a file's name never hangs or surprises the caller. Copies share the open folder.
class Folder {
 public:
  // Opens a root as the player set it up: `path` is resolved once, links in it followed (a Downloads that is a
  // link to another disk is that folder). With Create::yes, missing folders are made with the kind's mode.
  static Result<Folder, FileError> open_root(const std::filesystem::path& path, Create create = Create::no,
                                             FileKind kind = FileKind::sharedFile);

  // Opens `folder`, which must lie lexically inside `root`: the root as open_root does, then the rest beneath it.
  static Result<Folder, FileError> open_beneath(const std::filesystem::path& root, const std::filesystem::path& folder,
                                                Create create = Create::no, FileKind kind = FileKind::sharedFile);

  // The folder's full path, for messages and for handing to other programs.
  const std::filesystem::path& path() const { return path_; }

  // A folder beneath this one (`relative` empty or "." is this folder again).
  Result<Folder, FileError> folder(const RelativeName& relative, Create create = Create::no,
                                   FileKind kind = FileKind::sharedFile) const;

  // What is at `relative`; a missing name (or a missing folder on the way) is EntryType::missing.
  Result<EntryType, FileError> type(const RelativeName& relative) const;

  // What is at `relative`, links not followed: its kind (a link is `other`), size and time. A missing name
  // answers ENOENT.
  Result<FolderEntry, FileError> entry(const RelativeName& relative) const;

  // The whole content of the regular file at `relative`, at most `maxBytes` (FileReadError::tooLarge otherwise).
  Result<std::string, FileError> read(const RelativeName& relative, size_t maxBytes) const;

  // Hands the regular file's last `lastBytes` bytes (all of it when smaller; SIZE_MAX for the whole file) to
  // `piece` in order, at most `pieceBytes` at a time, never more than its size at opening; `piece` answers false
  // to stop early.
  Result<void, FileError> read_in_pieces(const RelativeName& relative, size_t pieceBytes, size_t lastBytes,
                                         const std::function<bool(std::string_view)>& piece) const;

  // The regular file at `relative`, open for reading.
  Result<FileHandle, FileError> open_for_reading(const RelativeName& relative) const;

  // The regular file at `relative`, open for writing: created with the kind's mode when missing, else emptied
  // (ExistingFile::emptied), refused with EEXIST (ExistingFile::refused) or kept (ExistingFile::kept). Missing
  // folders on the way are made.
  Result<FileHandle, FileError> open_for_writing(const RelativeName& relative, ExistingFile existing,
                                                 FileKind kind) const;

  // The one atomic write: the file at `relative` is left as it was or complete with `bytes`, with the kind's mode;
  // a link, FIFO or folder at the name is never written through (a link or FIFO is replaced, a folder refused).
  // Missing folders on the way are made with the kind's folder mode.
  Result<void, FileError> write(const RelativeName& relative, std::string_view bytes, FileKind kind) const;

  // The same write for content handed over piece by piece; the content's error leaves the target as it was.
  Result<void, FileError> write_streamed(const RelativeName& relative, FileKind kind,
                                         const ContentWriter& content) const;

  // Removes the file, link or empty folder at `relative` (a link itself, never what it points to); answers false
  // when nothing was there.
  Result<bool, FileError> remove(const RelativeName& relative) const;

  // Removes `relative` and everything beneath it, never following a link (a link is removed as a name); answers
  // false when nothing was there.
  Result<bool, FileError> remove_tree(const RelativeName& relative) const;

  // Renames `from` (beneath this folder) to `to` beneath `target` (which may be this folder), replacing a file
  // there; both must be on the same file system.
  Result<void, FileError> rename(const RelativeName& from, const Folder& target,
                                 const RelativeName& to) const;

  // The entries of the folder at `relative` (empty: this one), types not followed (a link is `other`).
  Result<std::vector<FolderEntry>, FileError> list(const RelativeName& relative, EntryDetails details) const;

  // Flushes this folder's entries (a rename into it) to the disk.
  Result<void, FileError> flush() const;

  struct Native;

 private:
  Folder(std::shared_ptr<const Native> native, std::filesystem::path path)
      : native_(std::move(native)), path_(std::move(path)) {}

  std::shared_ptr<const Native> native_;
  std::filesystem::path path_;
};

// The mode a file of `kind` gets, or a folder of `kind` when `folder` is true.
unsigned mode_for(FileKind kind, bool folder);

}  // namespace velmora::platform

template <>
struct std::is_error_code_enum<velmora::platform::FileAccessError> : std::true_type {};
