#pragma once

// The Linux file layer's descriptor-level pieces, shared by the path openers and the folder handles.

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/result.h"
#include "platform/file_system.h"
#include "platform/folder_listing.h"

namespace velmora::platform {

// The atomic write into the open folder `folder` (its path only names it for the sweep of stale temporaries):
// with `exactMode` the new file gets exactly `mode`, narrowed to the mode of a regular file it replaces;
// otherwise `mode` less the umask.
Result<void, std::error_code> replace_at(int folder, const std::filesystem::path& folderPath,
                                         const std::string& targetName, unsigned mode, bool exactMode,
                                         const ContentWriter& content);

// Opens `name` in `folder` for writing, never through a link and never blocking; only a regular file is kept, and
// an existing one is emptied (or refused with EEXIST when `exclusive`).
Result<FileHandle, std::error_code> open_file_for_writing_at(int folder, const char* name, bool exclusive,
                                                             unsigned mode);

// The whole content of the open regular file, at most `maxBytes`.
Result<std::string, std::error_code> read_whole(int fd, const struct stat& status, size_t maxBytes);

// The open regular file's last `lastBytes` bytes, handed to `piece` in pieces.
Result<void, std::error_code> read_tail(int fd, const struct stat& status, size_t lastBytes, size_t pieceBytes,
                                        const std::function<bool(std::string_view)>& piece);

// The entries of the open folder `folder`, types not followed.
Result<std::vector<FolderEntry>, std::error_code> list_at(int folder, EntryDetails details);

}  // namespace velmora::platform
