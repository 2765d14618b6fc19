#include "site/update_fetch.h"

#include <fmt/format.h>

#include <charconv>

#include "site/minisign.h"
#include "site/site_client.h"
#include "site/update_manifest.h"

namespace velmora {
namespace {

// The body of a GET answered 200, up to `cap` bytes; a longer body is refused, not cut.
Result<std::string, std::string> download(const std::string& url, HttpLimits limits, std::size_t cap,
                                          std::string_view tooLarge) {
  auto response = http_get({url, launcher_headers(), limits});
  if (!response) return err(std::move(response).error());
  if (response->status() != 200) return err(http_status_text(response->status()));
  if (auto length = response->header("Content-Length")) {
    // A size announced beyond the cap is refused before any byte is read.
    unsigned long long announced = 0;
    auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), announced);
    if (error == std::errc::result_out_of_range || (error == std::errc() && announced > cap)) {
      return err(std::string(tooLarge));
    }
  }
  auto body = response->read_up_to(cap + 1);
  if (!body) return err(std::move(body).error());
  if (body->size() > cap) return err(std::string(tooLarge));
  return body;
}

}  // namespace

Result<std::optional<DownloadedUpdate>, std::string> fetch_update(const UpdateSource& source) {
  auto key = parse_minisign_public_key(source.publicKey);
  if (!key) return err(std::move(key).error());
  auto running = parse_semantic_version(source.runningVersion);
  if (!running) return err(fmt::format("версия лаунчера \"{}\" не по правилам semver", source.runningVersion));

  auto text = download(source.endpoint, HttpLimits{.overall = source.manifestLimit}, source.manifestCap,
                       "описание обновления слишком большое");
  if (!text) return err(std::move(text).error());
  auto manifest = parse_update_manifest(*text, kUpdatePlatform);
  if (!manifest) return err(std::move(manifest).error());
  if (compare_versions(manifest->semantic, *running) <= 0) return std::optional<DownloadedUpdate>();
  if (!manifest->package) {
    return err(fmt::format("для версии {} нет сборки для {}", manifest->version, kUpdatePlatform));
  }

  auto package = download(manifest->package->url, source.packageLimits, source.packageCap,
                          "пакет обновления слишком большой");
  if (!package) return err("не удалось скачать обновление: " + package.error());
  auto verified = verify_minisign(*key, manifest->package->signature, *package);
  if (!verified) return err(std::move(verified).error());
  return std::optional<DownloadedUpdate>(
      DownloadedUpdate{manifest->version, std::move(manifest->description), std::move(*package)});
}

}  // namespace velmora
