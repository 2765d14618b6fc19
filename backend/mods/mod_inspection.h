#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "mods/mod_info.h"

namespace velmora {

inline constexpr std::string_view kNotAModArchive = "Это не архив мода";
inline constexpr std::string_view kNoModInfo = "В архиве нет modinfo.json, это не мод Vintage Story";
inline constexpr std::string_view kUnreadableModInfo = "Не удалось прочитать modinfo.json";

// A longer modinfo.json is cut here, which bounds the memory a hostile archive can ask for.
inline constexpr std::size_t kModInfoReadLimit = 1 << 20;

// Opens a mod archive and reads the record from its root modinfo.json; reads only the archive's central directory
// and that one entry, and changes nothing. The failure is a text for the player.
Result<ModInfo, std::string> inspect_mod(const std::filesystem::path& file);

// The record from the bytes of a modinfo.json (UTF-8, byte order marks allowed, JSON5, an object at the top).
Result<ModInfo, std::string> read_mod_info(std::string_view bytes, std::string_view fileName);

}  // namespace velmora
