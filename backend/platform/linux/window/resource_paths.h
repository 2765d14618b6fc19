#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform {

// The pages of the program at `program`: "ui" beside it in a build folder, else the installed tree's data folder,
// ../share/velmora/ui from its bin folder. Both are found relative to the program, so either tree can move.
std::filesystem::path pages_folder_of(const std::filesystem::path& program);

// A packaged page file for the percent-decoded path of a request ("/" is index.html): a regular file inside
// `root` after every link is resolved, or nothing.
std::optional<std::filesystem::path> resolve_page_file(const std::filesystem::path& root, std::string_view path);

// A file for the asset route: `requested` must name a regular file lying directly inside one of `folders` once
// every link is resolved (no subfolder, no way out through `..` or a link); otherwise nothing.
std::optional<std::filesystem::path> resolve_asset_file(const std::vector<std::filesystem::path>& folders,
                                                        const std::filesystem::path& requested);

// The Content-Type for a file name; module scripts need a JavaScript type. No parameters: the responses carry
// nosniff, and the engine compares the style sheet type as a whole. Every packaged text file is UTF-8.
std::string mime_type_for(const std::filesystem::path& file);

}  // namespace velmora::platform
