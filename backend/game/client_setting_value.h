#pragma once

#include <optional>

#include "base/json.h"
#include "game/client_settings_catalog.h"
#include "game/client_settings_file.h"

namespace velmora {

// The value to store for `entry` from what the page sent, or nothing when it does not fit the entry:
// a boolean for bool; an integer equal to one of the option ids for a choice; any number for int, clamped into
// the range and rounded half away from zero; any number for float, clamped and kept decimal.
std::optional<ClientSettings> value_to_store(const CatalogEntry& entry, const Json& value);

}  // namespace velmora
