#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace site {

// One mod as the site and the Drive folder offer it: a zip file with modinfo.json at its root.
struct ModFile {
  std::string name;  // the file name, e.g. "velmoracore_1.4.2.zip"
  std::string bytes;
  std::shared_ptr<const std::string> shared;  // the same bytes, handed to answers without a copy
  std::int64_t modified;  // Unix seconds, the Drive file's date
  std::string driveId;
};

// A server's mod archive: the server's mods as stored entries of one zip file.
struct ModArchive {
  std::string server;  // the catalog id of the server that uses it
  bool password = false;
  std::vector<std::string> modNames;
  std::shared_ptr<const std::string> original;
  // The same mods after a re-upload that moved every entry: its local headers no longer sit where the original's
  // directory says.
  std::shared_ptr<const std::string> replaced;
};

// Items of a Drive folder that are not mods: a subfolder, a text file.
struct DriveExtra {
  std::string id;
  std::string title;
  bool folder = false;
  std::string text;
};

struct ModLibrary {
  std::vector<ModFile> mods;
  std::vector<ModArchive> archives;
  std::vector<DriveExtra> driveExtras;

  const ModFile* find_by_drive_id(std::string_view id) const;
  const ModFile* find_by_name(std::string_view name) const;
  const ModArchive* archive_of(std::string_view server) const;
};

// Builds every mod zip from its folder under `modsFolder` and the archives listed in its catalog.json.
// `padding` bytes of filler go into each mod, to make mods as large as a test needs. Throws std::runtime_error.
ModLibrary build_mod_library(const std::filesystem::path& modsFolder, std::size_t padding);

}  // namespace site
