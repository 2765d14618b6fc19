#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "base/result.h"

namespace velmora {

// The mod file names the launcher installed into a profile's Mods folder and still answers for; ordered by bytes.
using ManagedSet = std::set<std::string>;

// Never fails: a missing, unreadable or malformed state file is an empty set.
ManagedSet read_managed_set(const std::filesystem::path& stateFile);

// {"managed": [...]} with two-space indentation, written atomically; the error is the system's text.
std::string managed_set_text(const ManagedSet& names);
Result<void, std::string> write_managed_set(const std::filesystem::path& stateFile, const ManagedSet& names);

}  // namespace velmora
