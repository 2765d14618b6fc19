#include "mods/mod_inspection.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "base/text.h"
#include "mods/json5.h"
#include "platform/file_stream.h"
#include "platform/file_system.h"

namespace velmora {
namespace {

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

// Only an entry at the archive's root counts, its name compared with ASCII letters folded.
bool is_mod_info_name(const char* name) {
  constexpr std::string_view wanted = "modinfo.json";
  const std::string_view entry(name);
  return std::equal(entry.begin(), entry.end(), wanted.begin(), wanted.end(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + 32) : a) == b;
  });
}

// The player's folders may hold anything under a mod's name: a FIFO or a device is refused, never waited on.
Result<Archive, std::string> open_archive(const std::filesystem::path& file) {
  auto opened = platform::open_file_for_reading(file);
  if (!opened) return err(opened.error().message());
  std::FILE* handle = platform::read_stream_of(std::move(*opened));
  if (!handle) return err(std::error_code(errno, std::generic_category()).message());
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_filep_create(handle, 0, -1, &error);
  zip_error_fini(&error);
  if (!source) {
    std::fclose(handle);
    return err(std::string(kNotAModArchive));
  }
  zip_error_init(&error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (!archive) {
    zip_source_free(source);  // closes the file too
    return err(std::string(kNotAModArchive));
  }
  return Archive(archive);
}

}  // namespace

Result<ModInfo, std::string> read_mod_info(std::string_view bytes, std::string_view fileName) {
  if (!is_valid_utf8(bytes)) return err(std::string(kUnreadableModInfo));
  constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
  while (bytes.starts_with(byteOrderMark)) bytes.remove_prefix(byteOrderMark.size());
  auto parsed = parse_json5(bytes);
  if (!parsed || !parsed->is_object()) return err(std::string(kUnreadableModInfo));
  return mod_info_from(*parsed, fileName);
}

Result<ModInfo, std::string> inspect_mod(const std::filesystem::path& file) {
  auto archive = open_archive(file);
  if (!archive) return err(std::move(archive).error());
  zip_t* zip = archive->get();

  const zip_int64_t count = zip_get_num_entries(zip, 0);
  zip_int64_t found = -1;
  for (zip_int64_t index = 0; index < count && found < 0; ++index) {
    const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
    if (name && is_mod_info_name(name)) found = index;
  }
  if (found < 0) return err(std::string(kNoModInfo));

  Entry entry(zip_fopen_index(zip, static_cast<zip_uint64_t>(found), 0));
  if (!entry) return err(std::string(zip_error_strerror(zip_get_error(zip))));
  std::string content;
  zip_stat_t stat;
  if (zip_stat_index(zip, static_cast<zip_uint64_t>(found), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
    content.reserve(static_cast<std::size_t>(std::min<zip_uint64_t>(stat.size, kModInfoReadLimit)));
  }
  char buffer[16384];
  while (content.size() < kModInfoReadLimit) {
    const std::size_t wanted = std::min(sizeof buffer, kModInfoReadLimit - content.size());
    const zip_int64_t got = zip_fread(entry.get(), buffer, wanted);
    if (got < 0) return err(std::string(kUnreadableModInfo));
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return read_mod_info(content, path_text(file.filename()));
}

}  // namespace velmora
