#include "app/command_table.h"

#include "app/support_report.h"

#include "core/app_view.h"
#include "core/server_commands.h"
#include "core/settings_commands.h"
#include "game/client_settings_commands.h"
#include "game/force_close.h"
#include "game/game_folder.h"
#include "game/launch.h"
#include "game/logs_folder.h"
#include "game/screenshot_thumbnail.h"
#include "game/screenshot_view.h"
#include "game/screenshots.h"
#include "mods/clear_cache.h"
#include "mods/mod_sync.h"
#include "mods/user_mods_commands.h"
#include "site/map_embed.h"
#include "site/map_window.h"
#include "site/news.h"
#include "site/open_url.h"
#include "site/ping_servers.h"
#include "site/server_status.h"
#include "site/site_origin.h"
#include "site/update_commands.h"
#include "site/wiki_and_rules.h"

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
    {"make_support_report", task, make_support_report_command},
    {"open_support_report_folder", windowThread, open_support_report_folder_command},

    // The game
    {"choose_game_folder", task, choose_game_folder_command},
    {"launch", task, launch_command},
    {"force_close_game", task, force_close_game_command},
    {"open_logs_folder", windowThread, open_logs_folder_command},
    {"get_client_settings", task, get_client_settings_command},
    {"set_client_setting", task, set_client_setting_command},
    {"list_screenshots", task, list_screenshots_command},
    {"screenshot_thumbnail", task, screenshot_thumbnail_command},
    {"screenshot_view", task, screenshot_view_command},
    {"delete_screenshot", task, delete_screenshot_command},
    {"open_screenshots_folder", windowThread, open_screenshots_folder_command},

    // Mods: the server's, the player's own, and the caches
    {"sync_mods", task, sync_mods_command},
    {"cancel_sync_mods", task, cancel_sync_mods_command},
    {"list_user_mods", task, list_user_mods_command},
    {"add_user_mod", task, add_user_mod_command},
    {"move_user_mod", task, move_user_mod_command},
    {"remove_user_mod", task, remove_user_mod_command},
    {"install_optional_mod", task, install_optional_mod_command},
    {"clear_cache", task, clear_cache_command},

    // Site content
    {"open_url", windowThread, open_url_command},
    {"site_origin", windowThread, site_origin_command},
    {"fetch_news", task, fetch_news_command},
    {"fetch_article", task, fetch_article_command},
    {"fetch_wiki_index", task, fetch_wiki_index_command},
    {"fetch_wiki_page", task, fetch_wiki_page_command},
    {"fetch_rules", task, fetch_rules_command},
    {"map_embed_url", task, map_embed_url_command},
    {"open_map", task, open_map_command},
    {"server_status", task, server_status_command},
    {"ping_servers", task, ping_servers_command},

    // Launcher updates
    {"check_update", task, check_update_command},
    {"install_update", task, install_update_command},
};

}  // namespace

std::span<const Command> command_table() { return kCommands; }

}  // namespace velmora
