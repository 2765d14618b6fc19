#pragma once

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include "game/client_settings_file.h"

namespace velmora {

// The members of stringSettings that make up the player's sign-in, in the order they are carried over.
inline constexpr std::array<std::string_view, 7> kSignInKeys = {
    "sessionkey", "sessionsignature", "playeruid", "playername", "mptoken", "useremail", "entitlements"};

// stringSettings holds non-empty texts for sessionkey, sessionsignature and playeruid.
bool holds_complete_sign_in(const ClientSettings& settings);

// Copies the sign-in of the candidate folder whose settings file holds a complete sign-in and was modified last
// (the earlier candidate on equal times) into `settings`, the profile's settings. Sign-in keys the chosen
// settings lack are removed. Nothing changes when no candidate qualifies or the profile itself is the newest.
void carry_sign_in_over(ClientSettings& settings, const std::filesystem::path& profile,
                        const std::vector<std::filesystem::path>& candidates, std::string_view settingsFileName);

}  // namespace velmora
