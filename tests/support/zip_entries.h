#pragma once

#include <map>
#include <string>

namespace velmora::test {

// Every entry of a ZIP held in memory by name, read back by libzip, which checks each entry's CRC-32 and size as
// it reads; a test failure is added for an archive or an entry that does not read back.
std::map<std::string, std::string> zip_entries(const std::string& archiveBytes);

}  // namespace velmora::test
