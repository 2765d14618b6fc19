#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmora::platform {

// $XDG_STATE_HOME (~/.local/state when unset), where the launcher keeps its log.
std::optional<std::filesystem::path> user_state_folder();

// The desktop's Downloads folder, when the user's folder settings name one.
std::optional<std::filesystem::path> downloads_folder();

// PRETTY_NAME of /etc/os-release (NAME and VERSION when it has none); "неизвестна" when unreadable.
std::string os_release();

// The WebKitGTK version the running program uses, or "не загружен" in a process without it.
std::string web_engine_version();

// The renderer the window uses, as chosen at its start: DMA-BUF or software.
std::string renderer_name();

}  // namespace velmora::platform
