#include "app/check_deployment.h"

#include <fmt/format.h>

#include "app/startup.h"
#include "base/text.h"
#include "core/folders.h"
#include "mods/archive_source.h"
#include "mods/drive_source.h"
#include "mods/mod_sync.h"
#include "platform/known_folders.h"
#include "site/map_embed.h"
#include "site/master_list.h"
#include "site/news.h"
#include "site/server_status.h"
#include "site/site_client.h"
#include "site/update_fetch.h"
#include "site/update_manifest.h"
#include "site/wiki_and_rules.h"

namespace velmora {
namespace {

DeploymentCheck passed(std::string name, std::string detail) { return {std::move(name), true, std::move(detail)}; }

DeploymentCheck failed(std::string name, const std::string& problem, std::string_view consequence) {
  return {std::move(name), false, fmt::format("{} → {}", problem, consequence)};
}

DeploymentCheck check_news(const SiteClient& site) {
  auto articles = fetch_news_list(site);
  if (!articles) return failed("новости", articles.error(), "лаунчер покажет последний сохранённый список или «нет новостей»");
  return passed("новости", fmt::format("статей в списке: {}", articles->size()));
}

DeploymentCheck check_wiki(const SiteClient& site) {
  constexpr std::string_view kConsequence = "страница «Вики» покажет ошибку";
  auto index = fetch_wiki_index(site);
  if (!index) return failed("вики", index.error().message, kConsequence);
  const auto categories = index->find("categories");
  if (categories == index->end() || !categories->is_array()) {
    return failed("вики", "в ответе нет массива \"categories\"", kConsequence);
  }
  return passed("вики", fmt::format("разделов: {}", categories->size()));
}

DeploymentCheck check_rules(const SiteClient& site) {
  auto rules = fetch_rules(site);
  if (!rules) return failed("правила", rules.error().message, "страница «Правила» покажет ошибку");
  if (!rules->is_string() || rules->get_ref<const std::string&>().empty()) {
    return failed("правила", "страница пуста", "страница «Правила» останется пустой");
  }
  return passed("правила", fmt::format("страница, байт: {}", rules->get_ref<const std::string&>().size()));
}

DeploymentCheck check_map(const SiteClient& site, const Deployment& deployment) {
  constexpr std::string_view kConsequence = "карта откроется только в отдельном окне";
  auto url = map_embed_url(site, deployment.launcherPageOrigins);
  if (!url) return failed("карта", url.error().message, kConsequence);
  if (url->is_null()) {
    return failed("карта",
                  fmt::format("заголовок Content-Security-Policy страницы {} не называет в frame-ancestors ни {}, ни {}",
                              kMapEmbedPath, deployment.launcherPageOrigins[0], deployment.launcherPageOrigins[1]),
                  kConsequence);
  }
  return passed("карта", "frame-ancestors называет страницы лаунчера, карта встроится");
}

DeploymentCheck check_archive(const ServerConfig& server, const Settings& settings) {
  const std::string name = fmt::format("архив модов «{}»", server.id);
  const std::string_view consequence = server.modsFolder
                                           ? "синхронизация возьмёт моды из папки Google Диска"
                                           : "моды этого сервера не обновятся, игрок увидит ошибку синхронизации";
  ArchiveSource source{*server.modsArchive, std::nullopt, SyncNetwork{}.limits};
  const auto stored = settings.serverPasswords.find(server.id);
  if (server.modsPassword && stored != settings.serverPasswords.end()) source.password = stored->second;
  auto entries = read_entry_list(source);
  if (server.modsPassword && !source.password) {
    // Without the password only the refusal can be checked: it must be the one the launcher recognises.
    if (!entries && entries.error() == kPasswordRefusedText) {
      return passed(name, "закрыт паролем (401); пароль не сохранён в настройках, содержимое не проверено");
    }
    if (entries) return failed(name, "архив отдаётся без пароля", "закрытый паролем сервер открыт всем");
    return failed(name, entries.error(), consequence);
  }
  if (!entries) return failed(name, entries.error(), consequence);
  std::uint64_t bytes = 0;
  for (const ArchiveEntry& entry : *entries) bytes += entry.size;
  return passed(name, fmt::format("модов: {}, байт в них: {}; размер и хвост архива отдаются по Range",
                                  entries->size(), bytes));
}

DeploymentCheck check_drive(const ServerConfig& server, const Deployment& deployment) {
  const std::string name = fmt::format("папка Google Диска «{}»", server.id);
  constexpr std::string_view kConsequence = "если архив модов недоступен, модам неоткуда взяться";
  const DriveSource source{*server.modsFolder, deployment.driveWebOrigin, deployment.driveDownloadOrigin,
                           SyncNetwork{}.limits};
  auto entries = list_drive_folder(source);
  if (!entries) return failed(name, entries.error(), kConsequence);
  if (entries->empty()) return failed(name, "в папке нет ни одного файла мода", kConsequence);
  auto probe = probe_drive_file(source, entries->front().id);
  if (!probe) return failed(name, fmt::format("{}: {}", entries->front().name, probe.error()), kConsequence);
  return passed(name, fmt::format("файлов модов: {}; {} отдаёт размер и дату", entries->size(), entries->front().name));
}

DeploymentCheck check_master_list(const Deployment& deployment) {
  constexpr std::string_view kName = "список серверов игры";
  std::vector<const ServerConfig*> listed;
  std::vector<std::string> wanted;
  for (const ServerConfig& server : deployment.servers) {
    if (!server.listed) continue;
    listed.push_back(&server);
    wanted.push_back(normalise_game_address(server.address));
  }
  if (listed.empty()) return passed(std::string(kName), "ни один сервер не помечен listed, список не спрашивается");
  auto counts = master_list_counts(wanted, deployment.masterServerOrigin, StatusLimits{}.masterList);
  if (!counts) return failed(std::string(kName), counts.error(), "состояние серверов с listed не будет показано");
  std::vector<std::string> missing;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (!(*counts)[i]) missing.push_back(fmt::format("«{}» ({})", listed[i]->id, wanted[i]));
  }
  if (!missing.empty()) {
    return failed(std::string(kName), fmt::format("в списке нет {}", fmt::join(missing, ", ")),
                  "лаунчер покажет такой сервер «не в сети»");
  }
  return passed(std::string(kName), fmt::format("серверов с listed найдено: {}", listed.size()));
}

DeploymentCheck check_update(const SiteClient& site, const Deployment& deployment) {
  constexpr std::string_view kName = "обновления лаунчера";
  constexpr std::string_view kConsequence = "лаунчер не сможет обновиться сам";
  auto text = site_text_request(site, "/launcher/latest.json");
  if (!text) return failed(std::string(kName), text.error(), kConsequence);
  auto manifest = parse_update_manifest(text->body, kUpdatePlatform);
  if (!manifest) return failed(std::string(kName), manifest.error(), kConsequence);
  if (!manifest->package) {
    return passed(std::string(kName), fmt::format("latest.json: версия {}, сборки для {} нет (обновлять нечего)",
                                                  manifest->version, kUpdatePlatform));
  }
  // The launcher takes only a newer version; asked as the oldest launcher, the check fetches and verifies any.
  UpdateSource source;
  source.endpoint = deployment.updateEndpoint();
  source.publicKey = deployment.updatePublicKey;
  source.runningVersion = "0.0.0";
  source.downloadFolder = std::filesystem::temp_directory_path();
  std::optional<PartialUpdate> kept;
  auto update = fetch_update(source, kept);
  if (!update) return failed(std::string(kName), update.error(), kConsequence);
  if (!*update) return passed(std::string(kName), fmt::format("latest.json: версия {}", manifest->version));
  return passed(std::string(kName), fmt::format("latest.json: версия {}, пакет {} байт, подпись верна",
                                                (*update)->version, (*update)->package.size()));
}

}  // namespace

std::vector<DeploymentCheck> check_deployment_sites(const Deployment& deployment, const Settings& settings) {
  const SiteClient site{deployment.siteOrigin};
  std::vector<DeploymentCheck> checks;
  checks.push_back(check_news(site));
  checks.push_back(check_wiki(site));
  checks.push_back(check_rules(site));
  checks.push_back(check_map(site, deployment));
  for (const ServerConfig& server : deployment.servers) {
    if (server.modsArchive) checks.push_back(check_archive(server, settings));
    if (server.modsFolder) checks.push_back(check_drive(server, deployment));
  }
  checks.push_back(check_master_list(deployment));
  checks.push_back(check_update(site, deployment));
  return checks;
}

int run_check_deployment(const std::filesystem::path& file, std::ostream& out) {
  auto deployment = load_checked_deployment(file);
  if (!deployment) {
    out << "нет  файл: " << deployment.error() << " → лаунчер с этим файлом не запустится (код 3)\n";
    return 3;
  }
  out << "ok   файл: " << path_text(file) << "; серверов: " << deployment->servers.size() << ", сайт "
      << deployment->siteOrigin << '\n'
      << std::flush;
  const Settings settings = load_settings(launcher_folders(platform::read_known_folders()).settingsFile());
  bool allPassed = true;
  for (const DeploymentCheck& check : check_deployment_sites(*deployment, settings)) {
    out << (check.ok ? "ok   " : "нет  ") << check.name << ": " << check.detail << '\n' << std::flush;
    allPassed = allPassed && check.ok;
  }
  return allPassed ? 0 : 1;
}

}  // namespace velmora
