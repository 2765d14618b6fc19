#include "core/app_view.h"
#include "core/dispatch.h"
#include "core/server_commands.h"
#include "core/settings_commands.h"
#include "game/game_folder.h"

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
};

}  // namespace

std::span<const Command> command_table() { return kCommands; }

}  // namespace velmora
