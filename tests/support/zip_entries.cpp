#include "support/zip_entries.h"

#include <gtest/gtest.h>
#include <zip.h>

namespace velmora::test {

std::map<std::string, std::string> zip_entries(const std::string& archiveBytes) {
  std::map<std::string, std::string> entries;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(archiveBytes.data(), archiveBytes.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error) : nullptr;
  if (!archive) {
    ADD_FAILURE() << "not a readable ZIP: " << zip_error_strerror(&error);
    if (source) zip_source_free(source);
    return entries;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, i, 0, &stat);
    std::string content(stat.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, i, 0);
    if (!file) {
      ADD_FAILURE() << "entry does not open: " << stat.name;
      continue;
    }
    EXPECT_EQ(zip_fread(file, content.data(), content.size()), static_cast<zip_int64_t>(content.size())) << stat.name;
    char probe;
    EXPECT_EQ(zip_fread(file, &probe, 1), 0) << "CRC-32 or size mismatch in " << stat.name;
    zip_fclose(file);
    entries[stat.name] = std::move(content);
  }
  zip_close(archive);
  return entries;
}

}  // namespace velmora::test
