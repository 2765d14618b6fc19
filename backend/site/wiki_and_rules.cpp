#include "site/wiki_and_rules.h"

#include <algorithm>

namespace velmora {
namespace {

CommandError site_unavailable(std::string text) { return {"site_unavailable", std::move(text)}; }

template <class Work>
Answer on_blocking_pool(CommandContext& context, Work work) {
  try {
    return context.pools.blocking.run_and_wait(std::move(work));
  } catch (const std::exception& breakdown) {
    return site_unavailable(breakdown.what());
  }
}

}  // namespace

bool is_wiki_slug(std::string_view slug) {
  return !slug.empty() && std::all_of(slug.begin(), slug.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

Result<Json> fetch_wiki_index(const SiteClient& site) {
  auto answer = site_json_request(site, "/wiki/api/index?lang=ru");
  if (!answer) return site_unavailable(std::move(answer).error());
  return std::move(*answer);
}

Result<Json> fetch_wiki_page(const SiteClient& site, std::string_view slug) {
  if (!is_wiki_slug(slug)) return site_unavailable("Такой статьи нет");
  auto answer = site_json_request(site, "/wiki/api/page?p=" + std::string(slug) + "&lang=ru");
  if (!answer) return site_unavailable(std::move(answer).error());
  return std::move(*answer);
}

Result<Json> fetch_rules(const SiteClient& site) {
  auto answer = site_text_request(site, "/rules");
  if (!answer) return site_unavailable(std::move(answer).error());
  return Json(std::move(answer->body));
}

Answer fetch_wiki_index_command(CommandContext& context) {
  const SiteClient site{context.app.deployment.siteOrigin};
  return on_blocking_pool(context, [&] { return fetch_wiki_index(site); });
}

Answer fetch_wiki_page_command(CommandContext& context) {
  auto slug = context.args.string("slug");
  if (!slug) return std::move(slug).error();
  const SiteClient site{context.app.deployment.siteOrigin};
  return on_blocking_pool(context, [&] { return fetch_wiki_page(site, *slug); });
}

Answer fetch_rules_command(CommandContext& context) {
  const SiteClient site{context.app.deployment.siteOrigin};
  return on_blocking_pool(context, [&] { return fetch_rules(site); });
}

}  // namespace velmora
