#include "site/site_client.h"

#include "base/text.h"

namespace velmora {
namespace {

Result<std::string, std::string> read_site_body(HttpResponse& response) {
  auto body = response.read_up_to(kSiteBodyCap + 1);
  if (!body) return err(std::move(body).error());
  if (body->size() > kSiteBodyCap) return err(std::string("Ответ сайта слишком большой"));
  return body;
}

}  // namespace

std::vector<HttpHeader> launcher_headers() {
  return {{"User-Agent", std::string(kLauncherUserAgent)}, {"Accept", "*/*"}};
}

Result<HttpResponse, std::string> site_request(const SiteClient& site, std::string_view path) {
  HttpRequest request{site.origin + std::string(path), launcher_headers(), HttpLimits{.body = OverallDeadline(site.limit)}};
  auto response = http_get(request);
  if (!response) return err(std::move(response).error());
  if (is_error_status(response->status())) return err(http_status_text(response->status()));
  return response;
}

Result<SiteText, std::string> site_text_request(const SiteClient& site, std::string_view path) {
  auto response = site_request(site, path);
  if (!response) return err(std::move(response).error());
  auto body = read_site_body(*response);
  if (!body) return err(std::move(body).error());
  return SiteText{response->status(), response->headers(), utf8_lossy(*body)};
}

Result<Json, std::string> site_json_request(const SiteClient& site, std::string_view path) {
  auto response = site_request(site, path);
  if (!response) return err(std::move(response).error());
  auto body = read_site_body(*response);
  if (!body) return err(std::move(body).error());
  auto document = parse_json_strict(*body);
  if (!document) return err(std::move(document).error());
  const Json& value = *document;
  if (!value.is_object()) return err(std::string("Сайт вернул ошибку"));
  auto ok = value.find("ok");
  if (ok == value.end() || !ok->is_boolean() || !ok->get<bool>()) return err(std::string("Сайт вернул ошибку"));
  return document;
}

}  // namespace velmora
