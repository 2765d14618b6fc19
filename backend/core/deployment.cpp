#include "core/deployment.h"

#include "core/built_in_config.h"
#include "core/file_bytes.h"
#include "core/json.h"

namespace velmora {
namespace {

bool is_loopback_http(const std::string& origin) {
  for (const char* prefix : {"http://127.", "http://localhost", "http://[::1]"}) {
    if (origin.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

Result<void, std::string> apply_origin(const Json& value, const char* key, bool allowLoopbackHttp,
                                       std::string& out) {
  if (!value.is_string()) return err(std::string(key) + ": ожидалась строка");
  std::string origin = value.get<std::string>();
  bool secure = origin.rfind("https://", 0) == 0;
  if (!secure && !(allowLoopbackHttp && is_loopback_http(origin))) {
    return err(std::string(key) + ": нужен адрес https:// (http:// допускается только на loopback)");
  }
  while (origin.ends_with('/')) origin.pop_back();
  out = std::move(origin);
  return {};
}

Result<void, std::string> apply(const Json& values, bool isOverride, Deployment& deployment) {
  if (!values.is_object()) return err("ожидался объект JSON");
  for (const auto& [key, value] : values.items()) {
    Result<void, std::string> step;
    if (key == "siteOrigin") {
      step = apply_origin(value, "siteOrigin", isOverride, deployment.siteOrigin);
    } else if (key == "driveWebOrigin") {
      step = apply_origin(value, "driveWebOrigin", isOverride, deployment.driveWebOrigin);
    } else if (key == "driveDownloadOrigin") {
      step = apply_origin(value, "driveDownloadOrigin", isOverride, deployment.driveDownloadOrigin);
    } else if (key == "masterServerOrigin") {
      step = apply_origin(value, "masterServerOrigin", isOverride, deployment.masterServerOrigin);
    } else if (key == "modCatalogUrl") {
      step = apply_origin(value, "modCatalogUrl", false, deployment.modCatalogUrl);
    } else if (key == "updatePublicKey") {
      if (!value.is_string() || value.get<std::string>().size() != 152) {
        step = err("updatePublicKey: ожидалась строка base64 из 152 символов");
      } else {
        deployment.updatePublicKey = value.get<std::string>();
      }
    } else if (key == "launcherPageOrigins") {
      if (!value.is_array() || value.size() != 2 || !value[0].is_string() || !value[1].is_string()) {
        step = err("launcherPageOrigins: ожидался массив из двух строк");
      } else {
        deployment.launcherPageOrigins = {value[0].get<std::string>(), value[1].get<std::string>()};
      }
    } else if (key == "servers") {
      auto servers = parse_catalog(value);
      if (!servers) {
        step = err("servers: " + servers.error());
      } else {
        deployment.servers = std::move(*servers);
      }
    } else {
      step = err("неизвестный параметр \"" + key + "\"");
    }
    if (!step) return step;
  }
  return {};
}

}  // namespace

Result<Deployment, std::string> load_deployment(const std::optional<std::filesystem::path>& overrideFile) {
  Deployment deployment;
  auto servers = parse_catalog(built_in_servers_text());
  if (!servers) return err("servers.json собран вместе с лаунчером: " + servers.error());
  deployment.servers = std::move(*servers);

  auto builtIn = parse_json_strict(built_in_deployment_text());
  if (!builtIn) return err("deployment.json собран вместе с лаунчером: " + builtIn.error());
  if (auto applied = apply(*builtIn, false, deployment); !applied) {
    return err("deployment.json собран вместе с лаунчером: " + applied.error());
  }
  if (!overrideFile) return deployment;

  const std::string where = "VELMORA_DEPLOYMENT (" + overrideFile->string() + "): ";
  auto text = read_file_bytes(*overrideFile);
  if (!text) return err(where + "файл не читается: " + text.error().message());
  auto values = parse_json_strict(*text);
  if (!values) return err(where + values.error());
  if (auto applied = apply(*values, true, deployment); !applied) return err(where + applied.error());
  return deployment;
}

}  // namespace velmora
