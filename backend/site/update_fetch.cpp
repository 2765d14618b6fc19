#include "site/update_fetch.h"

#include <fmt/format.h>

#include <charconv>
#include <vector>

#include "site/minisign.h"
#include "site/site_client.h"
#include "site/update_manifest.h"
#include "site/web_address.h"

namespace velmora {
namespace {

// A size announced beyond the cap is refused before any byte is read.
bool announces_more_than(const HttpResponse& response, std::size_t cap) {
  auto length = response.header("Content-Length");
  if (!length) return false;
  unsigned long long announced = 0;
  auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), announced);
  return error == std::errc::result_out_of_range || (error == std::errc() && announced > cap);
}

// The body of a GET answered 200, up to `cap` bytes; a longer body is refused, not cut.
Result<std::string, std::string> download(const std::string& url, HttpLimits limits, std::size_t cap,
                                          std::string_view tooLarge) {
  auto response = http_get({url, launcher_headers(), limits});
  if (!response) return err(std::move(response).error());
  if (response->status() != 200) return err(http_status_text(response->status()));
  if (announces_more_than(*response, cap)) return err(std::string(tooLarge));
  auto body = response->read_up_to(cap + 1);
  if (!body) return err(std::move(body).error());
  if (body->size() > cap) return err(std::string(tooLarge));
  return body;
}

// A signed package is as good from a CDN as from the site, but only https keeps its transfer from being watched or
// stalled by anyone on the way; plain http is left to a deployment whose manifest itself is plain http on loopback.
Result<void, std::string> check_package_address(const std::string& url, const std::string& endpoint) {
  const auto package = parse_web_address(url);
  if (package && package->scheme == "https") return {};
  const auto manifest = parse_web_address(endpoint);
  if (package && manifest && package->scheme == "http" && manifest->scheme == "http" &&
      package->host == manifest->host) {
    return {};
  }
  return err("пакет обновления отклонён: его адрес не https (" + url + ")");
}

// The package written to a file as it arrives, hashed on the way for a prehashed signature.
struct ReceivedPackage {
  platform::PackageFile file;
  std::array<std::uint8_t, 64> hash;
};

// The first byte and the whole size a 206 answer names in "Content-Range: bytes FIRST-LAST/TOTAL".
struct ContentRange {
  std::size_t first = 0;
  std::optional<std::size_t> total;
};

std::optional<ContentRange> content_range(const HttpResponse& response) {
  auto value = response.header("Content-Range");
  if (!value || !value->starts_with("bytes ")) return std::nullopt;
  std::string_view text = std::string_view(*value).substr(6);
  ContentRange range;
  auto [dash, error] = std::from_chars(text.data(), text.data() + text.size(), range.first);
  if (error != std::errc() || dash == text.data() + text.size() || *dash != '-') return std::nullopt;
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view total = text.substr(slash + 1);
  if (total != "*") {
    std::size_t size = 0;
    auto [end, bad] = std::from_chars(total.data(), total.data() + total.size(), size);
    if (bad != std::errc() || end != total.data() + total.size()) return std::nullopt;
    range.total = size;
  }
  return range;
}

Result<ReceivedPackage, std::string> receive_package(const std::string& url, const std::string& signature,
                                                     const UpdateSource& source, std::optional<PartialUpdate>& kept) {
  constexpr std::string_view kTooLarge = "пакет обновления слишком большой";
  std::optional<PartialUpdate> resumed;
  if (kept && kept->url == url && kept->signature == signature && kept->package.size() > 0 &&
      kept->package.size() < source.packageCap) {
    resumed = std::move(kept);
  }
  kept.reset();
  auto keep_resumed = [&] { kept = std::move(resumed); };

  std::vector<HttpHeader> headers = launcher_headers();
  if (resumed) headers.push_back({"Range", fmt::format("bytes={}-", resumed->package.size())});
  // The scheme and host rule holds for every address a redirect leads to, not only the manifest's.
  HttpRequest request{url, std::move(headers), source.packageLimits};
  request.acceptRedirect = [&source](const std::string& next) { return check_package_address(next, source.endpoint); };
  auto response = http_get(request);
  if (!response) {
    keep_resumed();
    return err(std::move(response).error());
  }

  std::optional<platform::PackageFile> file;
  MinisignHash hash;
  if (resumed && response->status() == 206) {
    // The answer must go on exactly where the kept bytes end; anything else starts over at the next check.
    const auto range = content_range(*response);
    if (!range || range->first != resumed->package.size()) return err(std::string("сайт ответил не той частью пакета"));
    if (range->total && *range->total > source.packageCap) return err(std::string(kTooLarge));
    file = std::move(resumed->package);
    auto hashed = file->with_content([&hash](std::string_view bytes) -> Result<void, std::string> {
      hash.update(bytes);
      return {};
    });
    if (!hashed) return err(std::move(hashed).error());
  } else if (response->status() == 200) {
    if (announces_more_than(*response, source.packageCap)) return err(std::string(kTooLarge));
    auto created = platform::PackageFile::create(source.downloadFolder);
    if (!created) return err(std::move(created).error());
    file = std::move(*created);
  } else {
    // A refusal for now (503, 429) keeps the bytes; one for these bytes (416) does not.
    if (response->status() != 416) keep_resumed();
    return err(http_status_text(response->status()));
  }

  std::vector<char> piece(64 * 1024);
  while (true) {
    auto got = response->read(piece);
    if (!got) {
      if (file->size() > 0) kept = PartialUpdate{url, signature, std::move(*file)};
      return err(std::move(got).error());
    }
    if (*got == 0) break;
    if (file->size() + *got > source.packageCap) return err(std::string(kTooLarge));
    const std::string_view bytes(piece.data(), *got);
    hash.update(bytes);
    if (auto written = file->append(bytes); !written) return err(std::move(written).error());
  }
  return ReceivedPackage{std::move(*file), hash.finish()};
}

}  // namespace

Result<std::optional<DownloadedUpdate>, std::string> fetch_update(const UpdateSource& source,
                                                                   std::optional<PartialUpdate>& kept) {
  auto key = parse_minisign_public_key(source.publicKey);
  if (!key) return err(std::move(key).error());
  auto running = parse_semantic_version(source.runningVersion);
  if (!running) return err(fmt::format("версия лаунчера \"{}\" не по правилам semver", source.runningVersion));

  auto text = download(source.endpoint, HttpLimits{.body = OverallDeadline(source.manifestLimit)}, source.manifestCap,
                       "описание обновления слишком большое");
  if (!text) return err(std::move(text).error());
  auto manifest = parse_update_manifest(*text, kUpdatePlatform);
  if (!manifest) return err(std::move(manifest).error());
  if (compare_versions(manifest->semantic, *running) <= 0) return std::optional<DownloadedUpdate>();
  if (!manifest->package) {
    return err(fmt::format("для версии {} нет сборки для {}", manifest->version, kUpdatePlatform));
  }

  // The signed comment ties the signature to one version and platform: an older signed package announced as a
  // newer version is refused before a byte of it is fetched.
  auto signature = read_minisign_signature(*key, manifest->package->signature);
  if (!signature) return err(std::move(signature).error());
  const std::string expected = fmt::format("velmora {} {}", manifest->version, kUpdatePlatform);
  if (signature->trustedComment != expected) {
    return err(fmt::format("подпись обновления выдана для \"{}\", а не для \"{}\"", signature->trustedComment,
                           expected));
  }
  if (auto address = check_package_address(manifest->package->url, source.endpoint); !address) {
    return err(std::move(address).error());
  }

  auto package = receive_package(manifest->package->url, manifest->package->signature, source, kept);
  if (!package) return err("не удалось скачать обновление: " + package.error());
  auto verified = signature->prehashed ? verify_minisign_hash(*key, *signature, package->hash)
                                       : package->file.with_content([&](std::string_view bytes) {
                                           return verify_minisign_message(*key, *signature, bytes);
                                         });
  if (!verified) return err(std::move(verified).error());
  return std::optional<DownloadedUpdate>(
      DownloadedUpdate{manifest->version, std::move(manifest->description), std::move(package->file)});
}

}  // namespace velmora
