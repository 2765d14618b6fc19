#include "mods.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "content.h"
#include "zip_writer.h"

namespace site {
namespace {

constexpr std::string_view kReplacedPreamble = "VELMORA-REUPLOAD";

std::string drive_id_for(const std::string& name) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", crc32_of(name));
  return "1VmFile" + std::string(hex) + std::string(hex) + "Dr_" + std::string(hex).substr(0, 4);
}

std::string filler(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  std::uint32_t state = seed | 1;
  for (char& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

std::string build_mod_zip(const std::filesystem::path& folder, const std::string& name, std::int64_t modified,
                          std::size_t padding) {
  if (!std::filesystem::is_regular_file(folder / "modinfo.json")) {
    throw std::runtime_error(folder.string() + ": нет modinfo.json");
  }
  std::vector<ZipEntry> entries;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    entries.push_back({std::filesystem::relative(item.path(), folder).generic_string(), read_whole_file(item.path())});
  }
  std::sort(entries.begin(), entries.end(), [](const ZipEntry& a, const ZipEntry& b) {
    if ((a.name == "modinfo.json") != (b.name == "modinfo.json")) return a.name == "modinfo.json";
    return a.name < b.name;
  });
  if (padding > 0) entries.push_back({"assets/padding.bin", filler(padding, crc32_of(name))});
  return build_stored_zip(entries, modified);
}

}  // namespace

const ModFile* ModLibrary::find_by_drive_id(std::string_view id) const {
  for (const ModFile& mod : mods) {
    if (mod.driveId == id) return &mod;
  }
  return nullptr;
}

const ModFile* ModLibrary::find_by_name(std::string_view name) const {
  for (const ModFile& mod : mods) {
    if (mod.name == name) return &mod;
  }
  return nullptr;
}

const ModArchive* ModLibrary::archive_of(std::string_view server) const {
  for (const ModArchive& archive : archives) {
    if (archive.server == server) return &archive;
  }
  return nullptr;
}

ModLibrary build_mod_library(const std::filesystem::path& modsFolder, std::size_t padding) {
  Json catalog;
  try {
    catalog = Json::parse(read_whole_file(modsFolder / "catalog.json"));
  } catch (const Json::exception& e) {
    throw std::runtime_error((modsFolder / "catalog.json").string() + ": " + e.what());
  }
  ModLibrary library;
  for (const Json& item : catalog.at("mods")) {
    ModFile mod;
    mod.name = item.at("file").get<std::string>();
    mod.modified = item.at("modified").get<std::int64_t>();
    mod.bytes = build_mod_zip(modsFolder / item.at("folder").get<std::string>(), mod.name, mod.modified, padding);
    mod.shared = std::make_shared<const std::string>(mod.bytes);
    mod.driveId = drive_id_for(mod.name);
    library.mods.push_back(std::move(mod));
  }
  for (const Json& item : catalog.at("archives")) {
    ModArchive archive;
    archive.server = item.at("server").get<std::string>();
    archive.password = item.value("password", false);
    std::vector<ZipEntry> entries;
    std::int64_t newest = 0;
    for (const Json& name : item.at("mods")) {
      const ModFile* mod = library.find_by_name(name.get<std::string>());
      if (!mod) throw std::runtime_error("catalog.json: нет мода " + name.get<std::string>());
      archive.modNames.push_back(mod->name);
      entries.push_back({mod->name, mod->bytes});
      newest = std::max(newest, mod->modified);
    }
    archive.original = std::make_shared<const std::string>(build_stored_zip(entries, newest));
    archive.replaced = std::make_shared<const std::string>(build_stored_zip(entries, newest, kReplacedPreamble));
    library.archives.push_back(std::move(archive));
  }
  for (const Json& item : catalog.at("driveExtras")) {
    library.driveExtras.push_back({item.at("id").get<std::string>(), item.at("title").get<std::string>(),
                                   item.value("folder", false), item.value("text", std::string())});
  }
  return library;
}

}  // namespace site
