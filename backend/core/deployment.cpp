#include "core/deployment.h"

#include "base/built_in_config.h"
#include "base/json.h"
#include "platform/file_bytes.h"
#include "platform/file_system.h"

namespace velmora {
namespace {

struct UrlParts {
  std::string scheme;  // "https" or "http"
  std::string host;    // as written; an IPv6 host keeps its brackets
  std::string rest;    // the path and anything after it, empty for an origin
};

bool is_host_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool is_port(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  unsigned port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    port = port * 10 + static_cast<unsigned>(c - '0');
  }
  return port >= 1 && port <= 65535;
}

// A scheme of its own, such as the one the window serves the launcher's pages under: a lower-case letter, then
// lower-case letters, digits, "+", "-" or ".".
std::optional<std::string> any_scheme(std::string_view url) {
  const size_t end = url.find("://");
  if (end == std::string_view::npos || end == 0 || url[0] < 'a' || url[0] > 'z') return std::nullopt;
  for (char c : url.substr(0, end)) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!ok) return std::nullopt;
  }
  return std::string(url.substr(0, end));
}

enum class Schemes { web, any };

// "scheme://host[:port][/path]": no user part, no query or fragment, a host of name characters or a bracketed IPv6
// address. Anything else is none, so that no text can pass as one host while a client connects to another.
std::optional<UrlParts> split_url(std::string_view url, Schemes schemes = Schemes::web) {
  UrlParts parts;
  for (const char* scheme : {"https", "http"}) {
    if (url.starts_with(std::string(scheme) + "://")) parts.scheme = scheme;
  }
  if (parts.scheme.empty() && schemes == Schemes::any) parts.scheme = any_scheme(url).value_or("");
  if (parts.scheme.empty()) return std::nullopt;
  url.remove_prefix(parts.scheme.size() + 3);
  const size_t authorityEnd = url.find('/');
  std::string_view authority = url.substr(0, authorityEnd);
  parts.rest = authorityEnd == std::string_view::npos ? "" : std::string(url.substr(authorityEnd));
  if (parts.rest.find_first_of("?#") != std::string::npos) return std::nullopt;
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view inside = host.substr(1, host.size() - 2);
    if (inside.empty() || inside.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) {
      return std::nullopt;
    }
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(':')) return std::nullopt;
      port = after.substr(1);
      if (!is_port(port)) return std::nullopt;
    }
  } else {
    const size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
      if (!is_port(port)) return std::nullopt;
    }
    if (host.empty() || host.starts_with('.') || host.starts_with('-')) return std::nullopt;
    for (char c : host) {
      if (!is_host_byte(c)) return std::nullopt;
    }
  }
  parts.host = std::string(host);
  return parts;
}

// 127.0.0.0/8 written as four decimal parts, "localhost" or [::1]: the hosts that never leave the machine.
bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  int parts = 0;
  std::string_view rest = host;
  while (true) {
    const size_t dot = rest.find('.');
    const std::string_view part = rest.substr(0, dot);
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string_view::npos) return false;
    if (std::stoi(std::string(part)) > 255) return false;
    if (++parts == 1 && part != "127") return false;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return parts == 4;
}

enum class UrlKind { origin, url };

Result<void, std::string> apply_origin(const Json& value, const char* key, bool allowLoopbackHttp,
                                       std::string& out, UrlKind kind = UrlKind::origin) {
  if (!value.is_string()) return err(std::string(key) + ": ожидалась строка");
  std::string origin = value.get<std::string>();
  while (origin.ends_with('/')) origin.pop_back();
  const std::optional<UrlParts> parts = split_url(origin);
  const bool shaped = parts && (kind == UrlKind::url || parts->rest.empty());
  const bool allowed = shaped && (parts->scheme == "https" || (allowLoopbackHttp && is_loopback_host(parts->host)));
  if (!allowed) {
    return err(std::string(key) + ": нужен адрес вида " +
               (kind == UrlKind::origin ? "https://host[:port]" : "https://host[:port][/путь]") +
               " без имени пользователя, запроса и фрагмента" +
               (allowLoopbackHttp ? " (http:// допускается только на loopback)" : ", только https://"));
  }
  out = std::move(origin);
  return {};
}

// The origins the window serves the launcher's pages under, compared with the site's frame-ancestors tokens: two
// origins of any scheme, shaped like the others.
Result<void, std::string> apply_page_origins(const Json& value, std::array<std::string, 2>& out) {
  const char* const shape = "launcherPageOrigins: ожидался массив из двух адресов вида scheme://host[:port]";
  if (!value.is_array() || value.size() != 2) return err(shape);
  std::array<std::string, 2> origins;
  for (size_t i = 0; i < origins.size(); ++i) {
    if (!value[i].is_string()) return err(shape);
    std::string origin = value[i].get<std::string>();
    while (origin.ends_with('/')) origin.pop_back();
    const std::optional<UrlParts> parts = split_url(origin, Schemes::any);
    if (!parts || !parts->rest.empty()) return err(std::string(shape) + ", получено: " + value[i].get<std::string>());
    origins[i] = std::move(origin);
  }
  out = std::move(origins);
  return {};
}

// minisign prints the key line alone ("RW" and 54 more base64 characters); the launcher wants the whole key file,
// comment line included, in base64, as the key id and algorithm are read from it.
std::string public_key_shape_error(const Json& value) {
  std::string text = "updatePublicKey: нужен весь файл открытого ключа minisign (.pub, две строки) в base64 — "
                     "152 символа, например вывод «base64 -w0 minisign.pub»";
  if (!value.is_string()) return text;
  std::string_view given = value.get_ref<const std::string&>();
  while (!given.empty() && (given.back() == '\n' || given.back() == '\r' || given.back() == ' ')) given.remove_suffix(1);
  if (given.size() == 56 && given.starts_with("RW")) {
    text += "; получена только строка ключа, которую печатает minisign";
  } else if (given.starts_with("untrusted comment:")) {
    text += "; получен сам файл, а не его base64";
  } else {
    text += "; получено символов: " + std::to_string(value.get_ref<const std::string&>().size());
  }
  return text;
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
      step = apply_origin(value, "modCatalogUrl", false, deployment.modCatalogUrl, UrlKind::url);
    } else if (key == "updatePublicKey") {
      if (!value.is_string() || value.get<std::string>().size() != 152) {
        step = err(public_key_shape_error(value));
      } else {
        deployment.updatePublicKey = value.get<std::string>();
      }
    } else if (key == "launcherPageOrigins") {
      step = apply_page_origins(value, deployment.launcherPageOrigins);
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

Result<Deployment, std::string> built_in_deployment() {
  Deployment deployment;
  auto servers = parse_catalog(built_in_servers_text());
  if (!servers) return err("servers.json собран вместе с лаунчером: " + servers.error());
  deployment.servers = std::move(*servers);

  auto builtIn = parse_json_strict(built_in_deployment_text());
  if (!builtIn) return err("deployment.json собран вместе с лаунчером: " + builtIn.error());
  if (auto applied = apply(*builtIn, false, deployment); !applied) {
    return err("deployment.json собран вместе с лаунчером: " + applied.error());
  }
  return deployment;
}

Result<void, std::string> apply_deployment_override(std::string_view text, Deployment& deployment) {
  auto values = parse_json_strict(text);
  if (!values) return err(std::move(values).error());
  // Applied to a copy, so that a refused override leaves nothing half applied.
  Deployment changed = deployment;
  if (auto applied = apply(*values, true, changed); !applied) return applied;
  deployment = std::move(changed);
  return {};
}

Result<Deployment, std::string> load_deployment(const std::optional<std::filesystem::path>& overrideFile) {
  auto deployment = built_in_deployment();
  if (!deployment || !overrideFile) return deployment;
  const std::string where = "VELMORA_DEPLOYMENT (" + overrideFile->string() + "): ";
  // The file the environment names is taken as given, a link to it included.
  auto text = platform::read_regular_file(*overrideFile, kSettingsFileLimit);
  if (!text) return err(where + "файл не читается: " + text.error().message());
  if (auto applied = apply_deployment_override(*text, *deployment); !applied) return err(where + applied.error());
  return deployment;
}

}  // namespace velmora
