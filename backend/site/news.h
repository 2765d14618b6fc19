#pragma once

#include <cstdint>
#include <filesystem>

#include "core/command.h"
#include "site/site_client.h"

namespace velmora {

// The site's list of the ten newest Russian articles (its "articles" array), or why there is none.
Result<Json, std::string> fetch_news_list(const SiteClient& site);

// The list of the ten newest Russian articles as {"articles","offline"}: fresh from the site (and then saved as the
// news cache), or, when the site has no list to give, the last saved one with `offline` true. Neither: `news_unavailable`.
Result<Json> fetch_news(const SiteClient& site, const std::filesystem::path& cacheFile);

// One article as the site sends it, "ok" included; any failure is `article_unavailable` with the site client's text.
Result<Json> fetch_article(const SiteClient& site, std::uint32_t id);

// The cache beside the settings: the last list the site gave, as compact JSON.
std::filesystem::path news_cache_file(const AppState& app);

Answer fetch_news_command(CommandContext& context);
Answer fetch_article_command(CommandContext& context);

}  // namespace velmora
