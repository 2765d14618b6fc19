#include "core/secret_values.h"

#include "base/log.h"
#include "base/text.h"

namespace velmora {
namespace {

void add_path_parts(std::vector<std::string>& words, const std::filesystem::path& path) {
  for (const auto& part : path) {
    const std::string text = path_text(part);
    if (!text.empty() && text != "/") words.push_back(text);
  }
}

}  // namespace

std::vector<std::string> settings_secrets(const Settings& settings) {
  std::vector<std::string> secrets;
  for (const auto& [server, password] : settings.serverPasswords) secrets.push_back(password);
  const std::vector<std::string> arguments = split_at_white_space(settings.launchArgs);
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--pw" && i + 1 < arguments.size()) secrets.push_back(arguments[i + 1]);
    if (arguments[i].starts_with("--pw=")) secrets.push_back(arguments[i].substr(5));
  }
  return secrets;
}

std::vector<std::string> readable_words(const AppState& app, const Settings& settings) {
  std::vector<std::string> words = {"Velmora",   "Vintagestory", "VintagestoryData", "profiles", "user-mods",
                                    "Mods",      "Logs",         "Cache",            "Saves",    "Screenshots",
                                    "launcher",  "settings",     "client",           "server",   "game"};
  for (const ServerConfig& server : app.servers) {
    words.push_back(server.id);
    words.push_back(server.name);
  }
  add_path_parts(words, app.folders.dataRoot);
  add_path_parts(words, app.folders.cacheRoot);
  if (settings.gamePath) add_path_parts(words, path_from_text(*settings.gamePath));
  return words;
}

void teach_launcher_log(const AppState& app) {
  const Settings settings = app.settings.copy();
  for (const std::string& word : readable_words(app, settings)) log_keep_readable(word);
  for (const std::string& secret : settings_secrets(settings)) log_forget(secret);
}

}  // namespace velmora
