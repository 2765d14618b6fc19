#include "platform/linux/window/web_context.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>

#include "base/log.h"

#include "platform/linux/window/load_refusal.h"
#include "platform/linux/window/page_memory_limit.h"

namespace velmora::platform {
namespace {

std::uint64_t machine_memory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  return pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) : 0;
}

unsigned chosen_limit() {
  const char* given = std::getenv("VELMORA_PAGE_MEMORY_LIMIT_MIB");
  if (given) {
    if (auto limit = page_memory_limit_override(given)) return *limit;
  }
  return page_memory_limit_mib(machine_memory());
}

unsigned& limit_in_force() {
  static unsigned limit = 0;
  return limit;
}

// The engine frees what it can from half the limit on and ends the process at the limit itself. It looks every
// two seconds: a frame allocating hundreds of MB a second gets little past the limit.
WebKitMemoryPressureSettings* memory_pressure_settings(unsigned limitMib) {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, limitMib);
  // The conservative threshold must stay below the strict one at every step: the strict one goes up first.
  webkit_memory_pressure_settings_set_strict_threshold(settings, 0.75);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.5);
  webkit_memory_pressure_settings_set_kill_threshold(settings, 1.0);
  webkit_memory_pressure_settings_set_poll_interval(settings, 2.0);
  return settings;
}

}  // namespace

WebKitWebContext* create_web_context() {
  limit_in_force() = chosen_limit();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitMemoryPressureSettings* memory = memory_pressure_settings(limit_in_force());
  auto* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  g_object_unref(data);
  refuse_downloads(context);
  log_info(LogArea::window, fmt::format("предел памяти страницы: {} МиБ", limit_in_force()));
  return context;
}

unsigned page_memory_limit() { return limit_in_force(); }

// "LinkPreconnect" also governs the engine's own connection to a navigation's host while the navigation is still
// being decided: with it on, a link the window then cancels has already opened a connection there (plain or TLS).
// The others are hints a page gives (<link rel=dns-prefetch|prefetch>, preconnect in early hints).
void refuse_speculative_connections(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); i++) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string_view name = webkit_feature_get_identifier(feature);
    if (name == "LinkPreconnect" || name == "LinkPreconnectEarlyHints" || name == "LinkDNSPrefetch" ||
        name == "LinkPrefetch") {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
}

}  // namespace velmora::platform
