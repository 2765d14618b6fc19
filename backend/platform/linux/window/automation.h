#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace velmora::platform {

// The name WebDriver clients give as browserName to drive the launcher.
inline constexpr const char* kAutomationName = "velmora";

// Lets WebKitWebDriver drive the launcher. `browsingContext` answers each browsing context the driver asks for
// (the main view first, then second windows); it must outlive the context.
void allow_automation(WebKitWebContext* context, const std::string& version,
                      std::function<WebKitWebView*()>* browsingContext);

}  // namespace velmora::platform
