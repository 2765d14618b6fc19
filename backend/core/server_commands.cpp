#include "core/server_commands.h"

#include "base/errors.h"
#include "base/log.h"
#include "core/app_view.h"

namespace velmora {

Result<Json> select_server(AppState& app, const std::string& id, bool proxy) {
  const ServerConfig* server = find_server(app.servers, id);
  if (!server) return CommandError{"unknown_server", "Такого сервера нет"};
  if (!has_access(*server, app.settings.copy())) return CommandError{"no_access", "Нет доступа к этому серверу"};
  auto saved = app.change_settings([&](Settings& settings) {
    settings.selectedServer = id;
    // The relay choice is one global switch; a server without a relay leaves it as it is.
    if (server->proxyAddress) settings.useProxy = proxy;
  });
  if (!saved) return io_error(saved.error());
  return build_app_view(app);
}

Result<Json> set_server_password(AppState& app, const std::string& id, const std::string& password) {
  auto saved = app.change_settings([&](Settings& settings) {
    if (password.empty()) {
      settings.serverPasswords.erase(id);
    } else {
      settings.serverPasswords[id] = password;
      log_forget(password);
    }
  });
  if (!saved) return io_error(saved.error());
  return build_app_view(app);
}

Answer select_server_command(CommandContext& context) {
  auto id = context.args.string("id");
  if (!id) return std::move(id).error();
  auto proxy = context.args.boolean("proxy");
  if (!proxy) return std::move(proxy).error();
  return select_server(context.app, *id, *proxy);
}

Answer set_server_password_command(CommandContext& context) {
  auto id = context.args.string("id");
  if (!id) return std::move(id).error();
  auto password = context.args.string("password");
  if (!password) return std::move(password).error();
  for (const auto& [name, text] : {std::pair{"id", &*id}, std::pair{"password", &*password}}) {
    if (auto refusal = stored_text_refusal(*text)) {
      return ArgumentError{std::string("Команда set_server_password: аргумент «") + name + "» " + *refusal};
    }
  }
  return set_server_password(context.app, *id, *password);
}

}  // namespace velmora
