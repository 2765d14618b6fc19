#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "mods/archive_resume.h"
#include "mods/install.h"
#include "mods/progress.h"
#include "mods/zip_directory.h"
#include "site/http_client.h"

namespace velmora {

inline constexpr std::string_view kPasswordRefusedText = "Сервер не принял пароль";

// The site's mod archive of one server, read by byte ranges.
struct ArchiveSource {
  std::string url;
  std::optional<std::string> password;  // sent, percent-encoded, whenever present (an empty one too)
  HttpLimits limits;
};

// Every UTF-8 byte but ASCII letters, digits and "-._~" as "%" and two uppercase hexadecimal digits.
std::string percent_encode_password(std::string_view password);

// GET with "Range" (and the password header); only a 206 answer is a body to read.
Result<HttpResponse, std::string> ranged_request(const ArchiveSource& source, const std::string& range);

// The archive's entries from its end record and central directory, sorted by offset, with the version they belong to.
struct ArchiveListing {
  std::vector<ArchiveEntry> entries;
  ArchiveValidator validator;
};
Result<ArchiveListing, std::string> read_archive(const ArchiveSource& source);
Result<std::vector<ArchiveEntry>, std::string> read_entry_list(const ArchiveSource& source);

// The entries whose file in `modsFolder` is missing, unreadable, of another size or of another CRC-32, in order.
std::vector<ArchiveEntry> select_changed(const std::vector<ArchiveEntry>& entries,
                                         const std::filesystem::path& modsFolder);

// Fetches the selected entries (neighbours with a hole of at most 1 MiB share one request), checks each and moves
// it into Mods; answers how many were installed. An entry in `resumes` continues after its staged bytes; a
// connection that breaks is asked again from the first missing byte while the archive keeps its validator.
Result<std::size_t, std::string> fetch_and_install(const ArchiveSource& source, const ArchiveValidator& validator,
                                                   const std::vector<ArchiveEntry>& selected,
                                                   const std::map<std::string, ResumePoint>& resumes,
                                                   const InstallFolders& folders, ProgressEmitter& progress);

}  // namespace velmora
