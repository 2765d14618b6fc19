#pragma once

#include <cstddef>
#include <string>

namespace site {

// The game's public server list as its master server sends it: {"status":"ok","data":[…]} of about `targetBytes`,
// entries with their members in varying order and many members the launcher ignores. The entry for
// `listedAddress` sits in the middle, followed later by a second entry with the same address.
std::string build_master_list(const std::string& listedAddress, std::size_t targetBytes);

}  // namespace site
