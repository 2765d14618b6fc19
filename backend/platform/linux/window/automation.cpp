/*
 * Enables WebDriver automation on a WebKit context and answers each session it starts.
 * allow_automation stores the parsed version in a file-level variable and connects
 * on_automation_started. That handler labels each new session with kAutomationName and the
 * version, then routes the session's requests for web views to the caller's function, passed along
 * as a raw pointer.
 */
#include "platform/linux/window/automation.h"

#include <cstdio>

namespace velmora::platform {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return (*static_cast<std::function<WebKitWebView*()>*>(data))();
}

struct Version {
  unsigned major = 0, minor = 0, micro = 0;
};

Version version;

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kAutomationName);
  webkit_application_info_set_version(info, version.major, version.minor, version.micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

void allow_automation(WebKitWebContext* context, const std::string& versionText,
                      std::function<WebKitWebView*()>* browsingContext) {
  // Fields sscanf cannot match keep their earlier value, zero at first; "2.5" sets major and minor
  // and leaves micro at 0.
  std::sscanf(versionText.c_str(), "%u.%u.%u", &version.major, &version.minor, &version.micro);
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), browsingContext);
}

}  // namespace velmora::platform
