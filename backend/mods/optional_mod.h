#pragma once

#include <string_view>

#include "base/json.h"

namespace velmora {

inline constexpr std::string_view kOptionalModCatalogId = "hitchlog";
inline constexpr std::string_view kOptionalModId = "velmorahitchlog";
inline constexpr std::string_view kOptionalModFileName = "VelmoraHitchLog.zip";

// The optional mod's archive as compiled into the program.
std::string_view optional_mod_payload();

// The optional mod catalog as the page gets it: {"id","name","description","steps","installed"} per entry.
Json optional_mods_json(bool hitchLogInstalled);

}  // namespace velmora
