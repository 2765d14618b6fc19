#pragma once

#include <filesystem>

namespace velmora {

// Whether the file opens as a zip archive whose central directory the zip reader accepts.
bool opens_as_zip(const std::filesystem::path& file);

}  // namespace velmora
