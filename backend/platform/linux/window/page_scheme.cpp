#include "platform/linux/window/page_scheme.h"

#include <libsoup/soup.h>
#include <sys/random.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/linux/window/resource_paths.h"

namespace velmora::platform {
namespace {

struct GFree {
  void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFree>;

struct RequestTarget {
  std::string host;
  std::string path;  // percent-decoded
};

std::optional<RequestTarget> parse_target(const char* uri) {
  GError* error = nullptr;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, &error);
  if (!parsed) {
    g_clear_error(&error);
    return std::nullopt;
  }
  const char* host = g_uri_get_host(parsed);
  GText path(g_uri_unescape_string(g_uri_get_path(parsed), nullptr));  // refuses an encoded NUL
  std::optional<RequestTarget> target;
  if (host && path) target = RequestTarget{host, path.get()};
  g_uri_unref(parsed);
  return target;
}

void finish(WebKitURISchemeRequest* request, guint status, const std::string& contentType, GInputStream* body,
            gint64 length, const std::string& policy) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, length);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", contentType.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finish_with_status(WebKitURISchemeRequest* request, guint status, std::string_view text) {
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  GInputStream* body = g_memory_input_stream_new_from_bytes(bytes);
  finish(request, status, "text/plain; charset=utf-8", body, static_cast<gint64>(text.size()), "default-src 'none'");
  g_object_unref(body);
  g_bytes_unref(bytes);
}

// Files up to this size are answered from memory: WebKit reads a file stream in chunks through the thread pool and
// the main loop, which kept the page's first paint waiting tens of milliseconds for its own small files. Larger
// ones (the player's screenshots) are streamed.
constexpr goffset kReadWholeUpTo = 1 << 20;

void finish_with_file(WebKitURISchemeRequest* request, const std::filesystem::path& file, const std::string& policy) {
  GFile* handle = g_file_new_for_path(file.c_str());
  GError* error = nullptr;
  GFileInputStream* stream = g_file_read(handle, nullptr, &error);
  GFileInfo* info = stream ? g_file_input_stream_query_info(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, &error)
                           : nullptr;
  const goffset size = info ? g_file_info_get_size(info) : -1;
  GBytes* contents = nullptr;
  if (size >= 0 && size <= kReadWholeUpTo) {
    contents = g_input_stream_read_bytes(G_INPUT_STREAM(stream), static_cast<gsize>(size), nullptr, &error);
    if (contents && g_bytes_get_size(contents) != static_cast<gsize>(size)) g_clear_pointer(&contents, g_bytes_unref);
  }
  if (contents) {
    GInputStream* body = g_memory_input_stream_new_from_bytes(contents);
    finish(request, 200, mime_type_for(file), body, size, policy);
    g_object_unref(body);
    g_bytes_unref(contents);
  } else if (size > kReadWholeUpTo) {
    finish(request, 200, mime_type_for(file), G_INPUT_STREAM(stream), size, policy);
  } else {
    finish_with_status(request, 404, "Not Found");
  }
  g_clear_error(&error);
  if (info) g_object_unref(info);
  if (stream) g_object_unref(stream);
  g_object_unref(handle);
}

// The player's pictures are for the packaged page alone: the main view's top document must be that page, and the
// address must carry the key only that page was given (a frame of the site inside it could otherwise learn
// whether a guessed file exists and how large a picture is). Answers the file path, still percent-decoded.
std::optional<std::string> asset_path(const PageRoutes& routes, const std::string& path) {
  const char* top = webkit_web_view_get_uri(routes.mainView);
  if (!top || std::string_view(top) != kIndexUrl || routes.assetKey.empty()) return std::nullopt;
  const std::string prefix = "/" + routes.assetKey + "/";
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return path.substr(prefix.size());
}

void answer(WebKitURISchemeRequest* request, gpointer data) {
  const auto* routes = static_cast<const PageRoutes*>(data);
  // Only the main window's view may read the launcher's files: the map window shows an outside site.
  if (routes->mainView == nullptr || webkit_uri_scheme_request_get_web_view(request) != routes->mainView) {
    finish_with_status(request, 403, "Forbidden");
    return;
  }
  const auto target = parse_target(webkit_uri_scheme_request_get_uri(request));
  if (!target) {
    finish_with_status(request, 404, "Not Found");
    return;
  }
  if (target->host == "app") {
    if (auto file = resolve_page_file(routes->pagesRoot, target->path)) {
      finish_with_file(request, *file, routes->contentSecurityPolicy);
      return;
    }
    finish_with_status(request, 404, "Not Found");
    return;
  }
  if (target->host == "asset") {
    const auto path = asset_path(*routes, target->path);
    if (auto file = path ? resolve_asset_file(routes->assetFolders, *path) : std::nullopt) {
      finish_with_file(request, *file, "default-src 'none'");
      return;
    }
    finish_with_status(request, 403, "Forbidden");
    return;
  }
  finish_with_status(request, 404, "Not Found");
}

}  // namespace

std::string random_asset_key() {
  unsigned char bytes[16] = {};
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (errno != EINTR) {
      g_error("no random source for the asset key");
    }
  }
  static const char* const kDigits = "0123456789abcdef";
  std::string key;
  for (unsigned char byte : bytes) {
    key += kDigits[byte >> 4];
    key += kDigits[byte & 15];
  }
  return key;
}

std::string page_content_security_policy(const std::string& siteOrigin) {
  std::string images = std::string("'self' data: https: ") + kAssetOrigin;
  // The substitute site of the demo and the tests has no TLS: its own images come over plain http on loopback.
  if (siteOrigin.rfind("http://", 0) == 0) images += " " + siteOrigin;
  return "default-src 'self'; img-src " + images + "; font-src 'self'; frame-src " + siteOrigin +
         "; style-src 'self'; script-src 'self'; connect-src 'none'; object-src 'none'; base-uri 'none'";
}

void register_page_scheme(WebKitWebContext* context, PageRoutes* routes) {
  webkit_web_context_register_uri_scheme(context, kPageScheme, answer, routes, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace velmora::platform
