#include "deployment.h"

#include <fstream>
#include <stdexcept>

namespace site {
namespace {

std::string url_path(const std::string& url) {
  const auto scheme = url.find("://");
  const auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return slash == std::string::npos ? "/" : url.substr(slash);
}

}  // namespace

void point_catalog_at_site(const std::filesystem::path& catalogFile, Site& site) {
  Json catalog;
  try {
    catalog = Json::parse(read_whole_file(catalogFile));
  } catch (const Json::exception& e) {
    throw std::runtime_error(catalogFile.string() + ": " + e.what());
  }
  const std::string gameAddress = "127.0.0.1:" + std::to_string(site.probePort);
  site.servers = Json::array();
  for (Json server : catalog) {
    const std::string id = server.at("id").get<std::string>();
    server["address"] = gameAddress;
    if (server.contains("proxyAddress") && !server["proxyAddress"].is_null()) {
      server["proxyAddress"] = "localhost:" + std::to_string(site.probePort);
    }
    if (server.contains("modsArchive") && !server["modsArchive"].is_null()) {
      if (!site.mods.archive_of(id)) throw std::runtime_error("mods/catalog.json: нет архива для сервера " + id);
      std::string path = url_path(server["modsArchive"].get<std::string>());
      server["modsArchive"] = site.origin + path;
      site.archivePaths[path.substr(0, path.find('?'))] = id;
    }
    if (server.contains("modsFolder") && !server["modsFolder"].is_null()) {
      site.driveFolders[server["modsFolder"].get<std::string>()] = id;
    }
    site.servers.push_back(std::move(server));
  }
}

void write_deployment_file(const std::filesystem::path& file, const Site& site) {
  const Json document = {{"siteOrigin", site.origin},
                         {"servers", site.servers},
                         {"driveWebOrigin", site.origin},
                         {"driveDownloadOrigin", site.origin},
                         {"masterServerOrigin", site.origin}};
  const std::filesystem::path temporary = file.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << document.dump(2) << '\n';
    if (!out.flush()) throw std::runtime_error(file.string() + ": файл не записывается");
  }
  std::filesystem::rename(temporary, file);
}

}  // namespace site
