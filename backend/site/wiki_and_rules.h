#pragma once

#include <string_view>

#include "core/command.h"
#include "site/site_client.h"

namespace velmora {

// A wiki slug is one or more ASCII letters, digits, "-" or "_": it goes into the query string unescaped.
bool is_wiki_slug(std::string_view slug);

// The site's answers, unchanged; every failure is `site_unavailable` with the failing layer's text.
Result<Json> fetch_wiki_index(const SiteClient& site);
Result<Json> fetch_wiki_page(const SiteClient& site, std::string_view slug);
// The rules page's HTML as one JSON string, neither parsed nor tested.
Result<Json> fetch_rules(const SiteClient& site);

Answer fetch_wiki_index_command(CommandContext& context);
Answer fetch_wiki_page_command(CommandContext& context);
Answer fetch_rules_command(CommandContext& context);

}  // namespace velmora
