#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace velmora::platform {

// Keeps the main view's top document on the packaged page at its one address, for the view's whole life:
// - no page in it may move or reload the top document, nor open a window; frames load the community site (and
//   blank documents) only, and nothing is downloaded;
// - a top document that is not the packaged page, a dead web process, or one that has not answered for five
//   seconds (ended then), brings the packaged page back, at most three times a minute; past that the window shows a plain native error with "try again" and "close".
// `window` holds `view` as its only child. Main thread only.
void guard_main_view(GtkWindow* window, WebKitWebView* view, const std::string& siteOrigin);

// False while the page has been silent for a second or more: what it should do on a click, the window does.
bool page_answers(WebKitWebView* view);

// The only way the top document becomes the packaged page: the guard refuses every other load of it.
void load_packaged_page(WebKitWebView* view);

}  // namespace velmora::platform
