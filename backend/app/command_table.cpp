#include "app/command_table.h"

#include "core/app_view.h"
#include "core/server_commands.h"
#include "core/settings_commands.h"
#include "game/client_settings_commands.h"
#include "game/force_close.h"
#include "game/game_folder.h"
#include "game/launch.h"
#include "game/logs_folder.h"
#include "game/screenshot_thumbnail.h"
#include "game/screenshots.h"
#include "site/open_url.h"

namespace velmora {
namespace {

using enum RunsOn;

// Every command the pages may call, by area.
constexpr Command kCommands[] = {
    // State, servers and launcher settings
    {"get_state", task, get_state_command},
    {"select_server", task, select_server_command},
    {"set_server_password", task, set_server_password_command},
    {"update_settings", task, update_settings_command},

    // The game
    {"choose_game_folder", task, choose_game_folder_command},
    {"launch", task, launch_command},
    {"force_close_game", task, force_close_game_command},
    {"open_logs_folder", windowThread, open_logs_folder_command},
    {"get_client_settings", task, get_client_settings_command},
    {"set_client_setting", task, set_client_setting_command},
    {"list_screenshots", task, list_screenshots_command},
    {"screenshot_thumbnail", task, screenshot_thumbnail_command},
    {"delete_screenshot", task, delete_screenshot_command},
    {"open_screenshots_folder", task, open_screenshots_folder_command},

    // Site content
    {"open_url", windowThread, open_url_command},
};

}  // namespace

std::span<const Command> command_table() { return kCommands; }

}  // namespace velmora
