#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "core/identity.h"
#include "site/http_client.h"

namespace velmora {

// A site request, JSON or text, must be complete from connecting to its last byte within this time.
inline constexpr std::chrono::milliseconds kSiteRequestLimit{8000};

// The largest site answer read into memory; a longer one is a failure rather than a silently cut page.
inline constexpr std::size_t kSiteBodyCap = 16 * 1024 * 1024;

// "User-Agent: VelmoraLauncher/0.2.2" and "Accept: */*": the only headers the launcher sets on such requests.
std::vector<HttpHeader> launcher_headers();

// Where the site is and how long a request may take; the product uses the deployment's origin and 8 seconds.
struct SiteClient {
  std::string origin;  // "https://host", no trailing slash
  std::chrono::milliseconds limit = kSiteRequestLimit;
};

// The answer of a site text request: status, headers, and the body as text (invalid UTF-8 replaced by U+FFFD).
struct SiteText {
  int status = 0;
  std::vector<HttpHeader> headers;
  std::string body;
};

// GET origin + path (the path starts with "/" and already holds its query). An error status fails here, before any
// body byte is read; the body is left to the caller, still under the same time limit.
Result<HttpResponse, std::string> site_request(const SiteClient& site, std::string_view path);

// The site request with its whole body read as text.
Result<SiteText, std::string> site_text_request(const SiteClient& site, std::string_view path);

// The site request decoded as one of the site API's JSON documents: only an object whose "ok" member is the
// boolean true is an answer, returned whole; anything else is "Сайт вернул ошибку" or the decoder's text.
Result<Json, std::string> site_json_request(const SiteClient& site, std::string_view path);

}  // namespace velmora
