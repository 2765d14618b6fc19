#include "core/settings_commands.h"

#include "base/errors.h"
#include "base/log.h"
#include "core/app_view.h"
#include "core/secret_values.h"

namespace velmora {
namespace {

template <class T>
Result<void, ArgumentError> read_patch_member(const Arguments& args, const Json& patch, const char* key,
                                              const char* expected, std::optional<T>& out) {
  auto it = patch.find(key);
  if (it == patch.end() || it->is_null()) return {};
  const bool typeMatches = std::is_same_v<T, bool> ? it->is_boolean() : it->is_string();
  if (!typeMatches) return args.wrong_type(std::string("patch.") + key, expected, *it);
  if constexpr (std::is_same_v<T, std::string>) {
    if (auto refusal = stored_text_refusal(it->template get_ref<const std::string&>())) {
      return ArgumentError{"Команда update_settings: аргумент «patch." + std::string(key) + "» " + *refusal};
    }
  }
  out = it->template get<T>();
  return {};
}

}  // namespace

Result<Json> update_settings(AppState& app, const SettingsPatch& patch) {
  auto saved = app.change_settings([&patch](Settings& settings) {
    if (patch.minimizeOnLaunch) settings.minimizeOnLaunch = *patch.minimizeOnLaunch;
    if (patch.launchArgs) {
      settings.launchArgs = *patch.launchArgs;
      for (const std::string& secret : settings_secrets(settings)) log_forget(secret);
    }
    if (patch.embers) settings.embers = *patch.embers;
  });
  if (!saved) return io_error(saved.error());
  return build_app_view(app);
}

Answer update_settings_command(CommandContext& context) {
  auto patchObject = context.args.object("patch");
  if (!patchObject) return std::move(patchObject).error();
  SettingsPatch patch;
  for (auto step : {read_patch_member(context.args, *patchObject, "minimizeOnLaunch", "логическим значением",
                                      patch.minimizeOnLaunch),
                    read_patch_member(context.args, *patchObject, "launchArgs", "строкой", patch.launchArgs),
                    read_patch_member(context.args, *patchObject, "embers", "логическим значением", patch.embers)}) {
    if (!step) return std::move(step).error();
  }
  return update_settings(context.app, patch);
}

}  // namespace velmora
