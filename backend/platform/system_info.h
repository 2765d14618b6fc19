#pragma once

#include <string>

namespace velmora::platform {

// PRETTY_NAME of /etc/os-release (NAME and VERSION when it has none); "неизвестна" when unreadable.
std::string os_release();

// The WebKitGTK version the running program uses, or "не загружен" in a process without it.
std::string web_engine_version();

// The renderer the window uses, as chosen at its start: DMA-BUF or software.
std::string renderer_name();

}  // namespace velmora::platform
