#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "core/app_state.h"

namespace velmora {

// The deployment values as start-up takes them: built in, the override file applied, the update key readable.
Result<Deployment, std::string> load_checked_deployment(const std::optional<std::filesystem::path>& overrideFile);

// The one AppState over these values, wired to the subsystems it reaches (the game's version probe).
std::unique_ptr<AppState> assemble_app_state(Deployment deployment, platform::KnownFolders known, Settings settings);

// Builds the one AppState as the program's start does: deployment and catalog, settings, the corrected selection
// and the discovered game folder. Corrections stay in memory; nothing is written, created or started.
// The error is the fatal start-up text.
Result<std::unique_ptr<AppState>, std::string> start_up(const std::optional<std::filesystem::path>& deploymentOverride,
                                                         const platform::KnownFolders& known);

// Opens the launcher's log for the rest of the process; it is told the stored server passwords to keep out.
void start_launcher_log(const AppState& app);

}  // namespace velmora
