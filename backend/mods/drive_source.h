#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "mods/drive_listing.h"
#include "mods/install.h"
#include "mods/progress.h"
#include "site/http_client.h"

namespace velmora {

// A shared Drive folder read through its public listing page and download address.
struct DriveSource {
  std::string folderId;
  std::string webOrigin;       // serves "/embeddedfolderview?id=…"
  std::string downloadOrigin;  // serves "/download?id=…&export=download&confirm=t"
  HttpLimits limits;
};

struct DriveProbe {
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // Unix seconds
};

struct DriveSelection {
  DriveEntry entry;
  DriveProbe probe;
};

Result<std::vector<DriveEntry>, std::string> list_drive_folder(const DriveSource& source);
Result<DriveProbe, std::string> probe_drive_file(const DriveSource& source, const std::string& fileId);
// The file's body, unless Drive answered with a page instead of the file.
Result<HttpResponse, std::string> download_drive_file(const DriveSource& source, const std::string& fileId);

// Consecutive chunks of ceil(n / 8) entries, one probe thread each: [first, last) index pairs.
std::vector<std::pair<std::size_t, std::size_t>> probe_chunks(std::size_t count);

// Probes every entry on at most 8 threads and keeps those whose local copy is missing or older than the Drive file.
Result<std::vector<DriveSelection>, std::string> probe_and_select(const DriveSource& source,
                                                                  const std::vector<DriveEntry>& entries,
                                                                  const std::filesystem::path& modsFolder);

// Downloads the selected files (two attempts each) into staging, checks each and moves it into Mods.
Result<std::size_t, std::string> fetch_drive_files(const DriveSource& source,
                                                   const std::vector<DriveSelection>& selected,
                                                   const InstallFolders& folders, ProgressEmitter& progress);

}  // namespace velmora
