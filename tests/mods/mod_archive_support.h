#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::test {

struct ArchiveEntry {
  std::string name;
  std::string bytes;
  bool deflate = false;
  bool encrypt = false;  // AES-256 with the password "secret"
};

// Writes a zip archive with these entries in this order (made with libzip, so it is a real archive).
void write_zip(const std::filesystem::path& file, const std::vector<ArchiveEntry>& entries);

// A mod archive whose root holds modinfo.json with this text, beside a small code file.
void write_mod(const std::filesystem::path& file, const std::string& modInfo);

// modinfo.json text for a mod id with side and requiredOnServer (a client mod by default).
std::string mod_info_text(const std::string& modId, const std::string& name = "", const std::string& version = "",
                          const std::string& side = "client", bool requiredOnServer = false);

}  // namespace velmora::test
