#include "platform/linux/window/opener.h"

#include <gio/gio.h>

namespace velmora::platform {
namespace {

constexpr const char* kNoApplication = "В системе нет приложения, которое может это открыть";

}  // namespace

Result<void, std::string> open_with_desktop(std::string_view target) {
  const std::string text(target);
  GError* error = nullptr;
  char* uri = nullptr;
  if (g_uri_peek_scheme(text.c_str()) != nullptr) {
    uri = g_strdup(text.c_str());
  } else {
    uri = g_filename_to_uri(text.c_str(), nullptr, &error);
  }
  if (uri) g_app_info_launch_default_for_uri(uri, nullptr, &error);
  g_free(uri);
  if (error) {
    // The desktop's own text for this case is often English even on a Russian system.
    std::string message = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) ? kNoApplication : error->message;
    g_error_free(error);
    return err(std::move(message));
  }
  return {};
}

}  // namespace velmora::platform
