#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace substitute_game {

// An empty optional means success; otherwise the text says what went wrong.
using Failure = std::optional<std::string>;

// Writes every byte, retrying short writes and interrupted calls; one write(2) per call when the
// descriptor accepts it all, so lines written by two streams into one file keep their order.
bool write_all(int fd, std::string_view bytes);

// Writes a sibling "<name>.XXXXXX.tmp" of its own, flushes it to disk and renames it over the target, creating
// the parent folders first, so a reader never sees a half-written file and two writers never share a temporary.
Failure write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// The whole file, or nothing when it is missing or unreadable.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// The folder that holds the running executable, found through /proc/self/exe.
std::optional<std::filesystem::path> executable_folder();

}  // namespace substitute_game
