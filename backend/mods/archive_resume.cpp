#include "mods/archive_resume.h"


#include "base/json.h"
#include "platform/file_roots.h"

namespace velmora {
namespace {

constexpr std::string_view kRecordSuffix = ".resume";
constexpr std::size_t kLargestRecord = 4096;

std::string record_name(const std::string& name) { return name + std::string(kRecordSuffix); }

// The staging folder through the profile folder that holds it, as every change to it goes.
Result<platform::Folder, std::string> open_staging(const std::filesystem::path& staging, platform::Create create) {
  auto profile = platform::Folder::open_root(staging.parent_path());
  if (!profile) return err(profile.error().message());
  auto folder = profile->folder(staging.filename(), create);
  if (!folder) return err(folder.error().message());
  return std::move(*folder);
}

Json record_json(const PartialEntry& partial) {
  Json json{{"archiveSize", partial.validator.size}, {"offset", partial.offset}, {"size", partial.size},
            {"crc", partial.crc}, {"dataStart", partial.dataStart}};
  if (partial.validator.etag) json["etag"] = *partial.validator.etag;
  if (partial.validator.lastModified) json["lastModified"] = *partial.validator.lastModified;
  return json;
}

// A record that is not exactly what this launcher writes is no record: the entry starts over.
std::optional<PartialEntry> read_partial_record(const platform::Folder& staging, const std::string& name) {
  auto bytes = staging.read(record_name(name), kLargestRecord);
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
  auto folder = open_staging(staging, platform::Create::yes);
  if (!folder) return err(std::move(folder).error());
  auto written = folder->write(record_name(name), record_json(partial).dump(), platform::FileKind::sharedFile);
  if (!written) return err(written.error().message());
  return {};
}

void drop_partial(const std::filesystem::path& staging, const std::string& name) {
  auto folder = open_staging(staging, platform::Create::no);
  if (!folder) return;
  (void)folder->remove(record_name(name));
  (void)folder->remove(name);
}

Result<std::map<std::string, ResumePoint>, std::string> prepare_staging(const InstallFolders& folders,
                                                                        const ArchiveValidator& validator,
                                                                        const std::vector<ArchiveEntry>& selected) {
  auto staging = open_staging(folders.staging, platform::Create::yes);
  if (!staging) return err(std::move(staging).error());
  std::map<std::string, ResumePoint> kept;
  if (validator.usable()) {
    for (const ArchiveEntry& entry : selected) {
      const auto partial = read_partial_record(*staging, entry.name);
      if (!partial || *partial != PartialEntry{validator, entry.offset, entry.size, entry.crc, partial->dataStart}) {
        continue;
      }
      // The data must lie inside the entry's span, and a whole or empty file gains nothing from a resume.
      const auto staged = staging->entry(entry.name);
      const bool fits = partial->dataStart >= entry.offset + kLocalHeaderLength &&
                        partial->dataStart + entry.size <= entry.end;
      if (staged && staged->kind == platform::FolderEntry::Kind::regular && fits && staged->size > 0 &&
          staged->size < entry.size) {
        kept[entry.name] = {partial->dataStart, staged->size};
      }
    }
  }
  // Everything else goes: leftovers of another archive version, of a finished entry or of a foreign hand.
  auto listed = staging->list("", platform::EntryDetails::kindOnly);
  if (!listed) return err(listed.error().message());
  for (const platform::FolderEntry& item : *listed) {
    std::string name = item.name;
    if (name.ends_with(kRecordSuffix)) name.resize(name.size() - kRecordSuffix.size());
    if (!kept.contains(name)) (void)staging->remove_tree(item.name);
  }
  return kept;
}

}  // namespace velmora
