#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"

namespace velmora::platform {

// An open file, closed when the object goes.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  int get() const { return fd_; }
  // Hands the descriptor over to the caller, who closes it.
  int release();
  std::error_code close();

 private:
  int fd_ = -1;
};

enum class ExistingFile { emptied, refused, kept };

// Opens a file for writing the one way every writer of the launcher does: a link at the file's own name is never
// followed, a FIFO or a device never blocks the caller, and anything but a regular file is refused
// (FileReadError::notRegularFile). A missing file is created with `mode` (less the umask); an existing regular file
// is emptied, refused with EEXIST, or kept as it is, as `existing` says.
Result<FileHandle, std::error_code> open_file_for_writing(const std::filesystem::path& file, ExistingFile existing,
                                                          unsigned mode);

// Opens a regular file for reading without blocking on a FIFO or a device; anything else is refused
// (FileReadError::notRegularFile). A link is followed unless `followLinks` is false.
Result<FileHandle, std::error_code> open_file_for_reading(const std::filesystem::path& file, bool followLinks = true);

// Writes `bytes` to a new file of its own in the target's folder (unnamed until it is complete where the file
// system allows, else created exclusively under a hidden unique name; either way no link is ever followed and no
// other writer shares it), flushes it, renames it over `target` and flushes the folder. A reader sees the old file
// or the whole new one; a link or a FIFO at `target` is replaced, never written through. The first write into a
// folder (and one a minute after) removes the hidden temporaries that writers killed mid-write left there.
Result<void, std::error_code> replace_file(const std::filesystem::path& target, std::string_view bytes,
                                           bool ownerOnly);

// Hands bytes on to the file being written; its error ends the write.
using ByteSink = std::function<Result<void, std::error_code>(std::string_view bytes)>;
using ContentWriter = std::function<Result<void, std::error_code>(const ByteSink& write)>;

// replace_file for content too large to hold: `content` hands the bytes over piece by piece. When it fails, the
// target is left as it was and its error is the answer.
Result<void, std::error_code> replace_file_streamed(const std::filesystem::path& target, bool ownerOnly,
                                                    const ContentWriter& content);

// Flushes a folder's entries (a rename into it) to the disk.
Result<void, std::error_code> flush_folder(const std::filesystem::path& folder);

// The whole content of a regular file of at most `maxBytes` bytes. The file is opened without blocking, so a
// FIFO or a device never holds the caller; anything but a regular file (links followed) is refused.
Result<std::string, std::error_code> read_regular_file(const std::filesystem::path& file, size_t maxBytes);

// Hands a regular file's content to `piece` in order, at most `pieceBytes` at a time and never more than the size
// the file had when it was opened; stops early when `piece` answers false.
Result<void, std::error_code> read_regular_file_in_pieces(const std::filesystem::path& file, size_t pieceBytes,
                                                          const std::function<bool(std::string_view)>& piece);

// As read_regular_file_in_pieces, from the file's last `lastBytes` bytes (the whole file when smaller) only.
Result<void, std::error_code> read_regular_file_tail_in_pieces(const std::filesystem::path& file, size_t lastBytes,
                                                               size_t pieceBytes,
                                                               const std::function<bool(std::string_view)>& piece);

// The reasons of the openers and readers above that the system has no code for.
enum class FileReadError { notRegularFile = 1, tooLarge };
std::error_code make_error_code(FileReadError error);

}  // namespace velmora::platform

template <>
struct std::is_error_code_enum<velmora::platform::FileReadError> : std::true_type {};
