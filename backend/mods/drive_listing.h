#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One usable file of a Drive folder: its id and its title, which is a mod file name.
struct DriveEntry {
  std::string id;
  std::string name;

  bool operator==(const DriveEntry&) const = default;
};

// The mod files of the folder's embedded view page, in page order; folders, other files and items without a
// readable id or title are left out without a message.
std::vector<DriveEntry> parse_drive_listing(std::string_view page);

}  // namespace velmora
