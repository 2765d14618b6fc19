#include "mods/mod_archive_support.h"

#include <zip.h>

#include <stdexcept>

#include "base/json.h"

namespace velmora::test {

void write_zip(const std::filesystem::path& file, const std::vector<ArchiveEntry>& entries) {
  std::filesystem::create_directories(file.parent_path());
  int error = 0;
  // libzip takes UTF-8 names on every system.
  const std::u8string name = file.u8string();
  zip_t* archive = zip_open(reinterpret_cast<const char*>(name.c_str()), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("cannot create " + file.string());
  for (const ArchiveEntry& entry : entries) {
    zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error("cannot add " + entry.name);
    const auto at = static_cast<zip_uint64_t>(index);
    zip_set_file_compression(archive, at, entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    if (entry.encrypt && zip_file_set_encryption(archive, at, ZIP_EM_AES_256, "secret") != 0) {
      throw std::runtime_error("cannot encrypt " + entry.name);
    }
  }
  if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + file.string());
}

void write_mod(const std::filesystem::path& file, const std::string& modInfo) {
  write_zip(file, {{"modinfo.json", modInfo, true}, {"code.dll", std::string(4096, 'x'), true}});
}

std::string mod_info_text(const std::string& modId, const std::string& name, const std::string& version,
                          const std::string& side, bool requiredOnServer) {
  Json info = {{"type", "code"}, {"modid", modId}, {"side", side}, {"requiredOnServer", requiredOnServer}};
  if (!name.empty()) info["name"] = name;
  if (!version.empty()) info["version"] = version;
  return info.dump(2);
}

}  // namespace velmora::test
