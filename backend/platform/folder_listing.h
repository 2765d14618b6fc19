#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/result.h"

namespace velmora::platform {

struct FolderEntry {
  enum class Kind { regular, folder, other };

  std::string name;  // the system's bytes
  Kind kind = Kind::other;  // links are not followed: every link is `other`
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0;  // whole seconds since 1970-01-01 UTC, rounded down; negative before it
};

enum class EntryDetails { kindOnly, sizeAndTime };

// The entries directly inside `folder`, one system call each at most. An entry that vanishes or cannot be examined
// while the folder is listed is left out. With `kindOnly`, size and time stay 0 and an entry is examined only when
// the listing does not tell its kind.
Result<std::vector<FolderEntry>, std::error_code> list_folder(const std::filesystem::path& folder,
                                                              EntryDetails details);

}  // namespace velmora::platform
