#include "site/web_address.h"

#include <curl/curl.h>

#include <memory>

namespace velmora {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
std::optional<std::string> scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_letter(url[0])) return std::nullopt;
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    if (!is_letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
    scheme += lower(c);
  }
  return scheme;
}

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::optional<std::string> host_of(const std::string& url) {
  std::unique_ptr<CURLU, UrlFree> handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* host = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr) return std::nullopt;
  std::string text(host);
  curl_free(host);
  if (text.empty()) return std::nullopt;
  for (char& c : text) c = lower(c);
  return text;
}

}  // namespace

std::optional<WebAddress> parse_web_address(std::string_view url) {
  auto scheme = scheme_of(url);
  if (!scheme) return std::nullopt;
  if (*scheme != "http" && *scheme != "https") return WebAddress{std::move(*scheme), ""};
  auto host = host_of(std::string(url));
  if (!host) return std::nullopt;
  return WebAddress{std::move(*scheme), std::move(*host)};
}

}  // namespace velmora
