#pragma once

#include <filesystem>

#include "site.h"

namespace site {

// Points the built-in server catalog (read from `catalogFile`) at this site: game addresses at the probe port,
// mod archives and Drive folders at the site's own routes. Fills `site.servers`, `archivePaths`, `driveFolders`.
// Throws std::runtime_error when a server's archive has no content.
void point_catalog_at_site(const std::filesystem::path& catalogFile, Site& site);

// The VELMORA_DEPLOYMENT file: every outside service of the launcher is this site.
void write_deployment_file(const std::filesystem::path& file, const Site& site);

}  // namespace site
