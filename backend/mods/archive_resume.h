#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "mods/install.h"
#include "mods/zip_directory.h"
#include "site/http_client.h"

namespace velmora {

// One version of the archive on the site: its strong ETag or its Last-Modified date, and its size. A ranged request
// that names it in "If-Range" continues exactly these bytes, or gets the whole new archive instead.
struct ArchiveValidator {
  std::optional<std::string> etag;
  std::optional<std::string> lastModified;
  std::uint64_t size = 0;

  // Without an ETag or a date, a replaced archive of the same size could not be told apart: nothing is resumed.
  bool usable() const { return etag.has_value() || lastModified.has_value(); }
  std::string if_range() const { return etag ? *etag : lastModified.value_or(""); }

  bool operator==(const ArchiveValidator&) const = default;
};

// The validator a response carries; a weak ETag ("W/…") cannot vouch for byte ranges and is left out.
ArchiveValidator validator_of(const HttpResponse& response, std::uint64_t size);

// An entry whose first bytes are already in the staging folder (staging/name), with a record beside them
// (staging/name.resume) naming the archive version and where the entry's data starts in it.
struct PartialEntry {
  ArchiveValidator validator;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::uint64_t dataStart = 0;

  bool operator==(const PartialEntry&) const = default;
};

// Where a kept entry continues: the archive offset of its data and the bytes already received.
struct ResumePoint {
  std::uint64_t dataStart = 0;
  std::uint64_t have = 0;
};

Result<void, std::string> write_partial_record(const std::filesystem::path& staging, const std::string& name,
                                               const PartialEntry& partial);
// Forgets a partial entry: its bytes and its record.
void drop_partial(const std::filesystem::path& staging, const std::string& name);

// Empties the staging folder except for the partial entries that continue one of `selected` in this same archive
// version, and makes sure the folder exists; answers where each kept entry continues.
Result<std::map<std::string, ResumePoint>, std::string> prepare_staging(const InstallFolders& folders,
                                                                        const ArchiveValidator& validator,
                                                                        const std::vector<ArchiveEntry>& selected);

}  // namespace velmora
