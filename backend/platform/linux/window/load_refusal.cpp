#include "platform/linux/window/load_refusal.h"

#include <libsoup/soup.h>

#include <string_view>

namespace velmora::platform {
namespace {

gboolean on_decide_destination(WebKitDownload* download, gchar*, gpointer) {
  webkit_download_cancel(download);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  webkit_download_cancel(download);
}

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (!headers) return false;
  const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition");
  if (!disposition) return false;
  std::string_view value(disposition);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  return value.size() >= 10 && g_ascii_strncasecmp(value.data(), "attachment", 10) == 0;
}

}  // namespace

void refuse_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

bool shown_in_place(WebKitResponsePolicyDecision* decision) {
  return webkit_response_policy_decision_is_mime_type_supported(decision) &&
         !is_attachment(webkit_response_policy_decision_get_response(decision));
}

}  // namespace velmora::platform
