#include "mods/archive_resume.h"

#include <system_error>

#include "base/json.h"
#include "platform/atomic_write.h"
#include "platform/file_bytes.h"

namespace velmora {
namespace {

constexpr std::string_view kRecordSuffix = ".resume";
constexpr std::size_t kLargestRecord = 4096;

std::filesystem::path record_path(const std::filesystem::path& staging, const std::string& name) {
  return staging / (name + std::string(kRecordSuffix));
}

Json record_json(const PartialEntry& partial) {
  Json json{{"archiveSize", partial.validator.size}, {"offset", partial.offset}, {"size", partial.size},
            {"crc", partial.crc}, {"dataStart", partial.dataStart}};
  if (partial.validator.etag) json["etag"] = *partial.validator.etag;
  if (partial.validator.lastModified) json["lastModified"] = *partial.validator.lastModified;
  return json;
}

// A record that is not exactly what this launcher writes is no record: the entry starts over.
std::optional<PartialEntry> read_partial_record(const std::filesystem::path& staging, const std::string& name) {
  auto bytes = read_file_bytes(record_path(staging, name), kLargestRecord);
  if (!bytes) return std::nullopt;
  const Json json = Json::parse(*bytes, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  auto number = [&](const char* key) -> std::optional<std::uint64_t> {
    auto it = json.find(key);
    if (it == json.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
  };
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  const auto size = number("archiveSize"), offset = number("offset"), entrySize = number("size"),
             crc = number("crc"), dataStart = number("dataStart");
  if (!size || !offset || !entrySize || !crc || !dataStart || *crc > UINT32_MAX) return std::nullopt;
  PartialEntry partial{{text("etag"), text("lastModified"), *size}, *offset, *entrySize,
                       static_cast<std::uint32_t>(*crc), *dataStart};
  if (!partial.validator.usable()) return std::nullopt;
  return partial;
}

}  // namespace

ArchiveValidator validator_of(const HttpResponse& response, std::uint64_t size) {
  ArchiveValidator validator{std::nullopt, response.header("Last-Modified"), size};
  if (auto etag = response.header("ETag"); etag && !etag->starts_with("W/") && !etag->empty()) validator.etag = etag;
  if (validator.lastModified && validator.lastModified->empty()) validator.lastModified.reset();
  return validator;
}

Result<void, std::string> write_partial_record(const std::filesystem::path& staging, const std::string& name,
                                               const PartialEntry& partial) {
  auto written = write_file_atomically(record_path(staging, name), record_json(partial).dump());
  if (!written) return err(written.error().message());
  return {};
}

void drop_partial(const std::filesystem::path& staging, const std::string& name) {
  std::error_code ignored;
  std::filesystem::remove(record_path(staging, name), ignored);
  std::filesystem::remove(staging / name, ignored);
}

Result<std::map<std::string, ResumePoint>, std::string> prepare_staging(const InstallFolders& folders,
                                                                        const ArchiveValidator& validator,
                                                                        const std::vector<ArchiveEntry>& selected) {
  std::map<std::string, ResumePoint> kept;
  if (validator.usable()) {
    for (const ArchiveEntry& entry : selected) {
      const auto partial = read_partial_record(folders.staging, entry.name);
      if (!partial || *partial != PartialEntry{validator, entry.offset, entry.size, entry.crc, partial->dataStart}) {
        continue;
      }
      // The data must lie inside the entry's span, and a whole or empty file gains nothing from a resume.
      std::error_code error;
      const auto status = std::filesystem::symlink_status(folders.staging / entry.name, error);
      const auto have = error || !std::filesystem::is_regular_file(status)
                            ? 0
                            : std::filesystem::file_size(folders.staging / entry.name, error);
      const bool fits = partial->dataStart >= entry.offset + kLocalHeaderLength &&
                        partial->dataStart + entry.size <= entry.end;
      if (!error && fits && have > 0 && have < entry.size) {
        kept[entry.name] = {partial->dataStart, have};
      }
    }
  }
  std::error_code error;
  std::filesystem::create_directories(folders.staging, error);
  if (error) return err(error.message());
  // Everything else goes: leftovers of another archive version, of a finished entry or of a foreign hand.
  std::vector<std::filesystem::path> leftovers;
  for (auto it = std::filesystem::directory_iterator(folders.staging, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name.ends_with(kRecordSuffix)) name.resize(name.size() - kRecordSuffix.size());
    if (!kept.contains(name)) leftovers.push_back(it->path());
  }
  for (const auto& leftover : leftovers) {
    std::error_code ignored;
    std::filesystem::remove_all(leftover, ignored);
  }
  return kept;
}

}  // namespace velmora
