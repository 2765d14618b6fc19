#include <gtest/gtest.h>

#include "mods/test_archive.h"
#include "mods/zip_directory.h"

namespace velmora {
namespace {

using test::TestEntry;

Result<std::vector<ArchiveEntry>, std::string> directory_of(const std::string& archive) {
  auto record = find_end_record(archive);
  if (!record) return err(std::move(record).error());
  return read_central_directory(archive.substr(record->directoryOffset, record->directorySize), *record);
}

std::string extra_record(std::uint16_t id, const std::string& data) {
  const auto size = static_cast<std::uint16_t>(data.size());
  return std::string{static_cast<char>(id & 0xFF), static_cast<char>(id >> 8), static_cast<char>(size & 0xFF),
                     static_cast<char>(size >> 8)} +
         data;
}

// Entries that the reader cannot fetch faithfully make the whole archive broken: two of one name would be fetched
// into one file (one of them again on every sync), and one that needs ZIP64 has its true size and place elsewhere.
TEST(CentralDirectoryRefusals, DuplicateNamesAndZip64EntriesAreABrokenArchive) {
  const std::string zip64 = extra_record(0x0001, std::string(16, '\0'));
  const std::string timestamp = extra_record(0x5455, std::string(5, '\1'));
  struct Case {
    const char* name;
    std::vector<TestEntry> entries;
    bool accepted;
  };
  const Case cases[] = {
      {"two entries of one name", {{"a.zip", "one"}, {"b.zip", "two"}, {"a.zip", "three"}}, false},
      {"names that differ in case only", {{"a.zip", "one"}, {"A.zip", "two"}}, true},
      {"a ZIP64 record in the extra field", {{"a.zip", "one", zip64}}, false},
      {"a ZIP64 record after another record", {{"a.zip", "one", timestamp + zip64}}, false},
      {"another record only", {{"a.zip", "one", timestamp}}, true},
      {"a record cut short by the field's end", {{"a.zip", "one", timestamp + std::string("\x01\x00\x10", 3)}}, true},
      {"a ZIP64 size marker", {{"a.zip", "one", "", 0, false, 0xFFFFFFFF}}, false},
  };
  for (const Case& c : cases) {
    auto entries = directory_of(test::build_test_archive(c.entries));
    EXPECT_EQ(entries.ok(), c.accepted) << c.name;
    if (!c.accepted && !entries) {
      EXPECT_EQ(entries.error(), kArchiveBrokenText) << c.name;
    }
  }
}

}  // namespace
}  // namespace velmora
