#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>

#include "core/command.h"

namespace velmora {

// The support report: one ZIP the player hands to the community's admins, holding the launcher's and the game's
// logs and settings with every password and sign-in removed.
inline constexpr std::uint64_t kSupportReportLimit = std::uint64_t{16} << 20;
// A log enters the report cut to its last bytes; settings files larger than this are left out.
inline constexpr std::size_t kReportLogTail = std::size_t{2} << 20;
inline constexpr std::size_t kReportSettingsLimit = std::size_t{1} << 20;

// The Downloads folder when the user has one, the data root when not. A Downloads entry that is not a real folder
// (a link, a FIFO, a file) is refused rather than written through.
Result<std::filesystem::path> support_report_folder(const std::optional<std::filesystem::path>& downloads,
                                                    const Folders& folders);

// "velmora-report-2026-12-14-064012.zip", in local time.
std::string support_report_name(std::time_t made);

// Writes the report for the selected server into `folder`, in one pass through the atomic write; answers its path.
Result<std::filesystem::path> write_support_report(AppState& app, const std::filesystem::path& folder,
                                                   std::time_t made);

// The command: the report made on a blocking worker; answers {"path", "folder"}.
Answer make_support_report_command(CommandContext& context);

// Opens the folder reports are written to; the opener's text when no program could open it.
Answer open_support_report_folder_command(CommandContext& context);

}  // namespace velmora
