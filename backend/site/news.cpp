#include "site/news.h"

#include "platform/atomic_write.h"
#include "platform/file_bytes.h"

namespace velmora {
namespace {

constexpr const char* kNewsUnavailable = "Не удалось загрузить новости";

Json news_answer(Json articles, bool offline) {
  Json answer = Json::object();
  answer["articles"] = std::move(articles);
  answer["offline"] = offline;
  return answer;
}

}  // namespace

Result<Json, std::string> fetch_news_list(const SiteClient& site) {
  auto answer = site_json_request(site, "/articles/api/list?lang=ru&n=10");
  if (!answer) return err(std::move(answer).error());
  auto articles = answer->find("articles");
  if (articles == answer->end() || !articles->is_array()) return err(std::string("в ответе нет массива \"articles\""));
  return std::move(*articles);
}

Result<Json> fetch_news(const SiteClient& site, const std::filesystem::path& cacheFile) {
  if (auto articles = fetch_news_list(site)) {
    // A cache that cannot be written only costs the offline fallback; the fresh list is still the answer.
    (void)write_file_atomically(cacheFile, to_compact_json(*articles), platform::FileKind::sharedFile);
    return news_answer(std::move(*articles), false);
  }
  auto saved = read_file_bytes(cacheFile);
  if (!saved) return CommandError{"news_unavailable", kNewsUnavailable};
  auto articles = parse_json_strict(*saved);
  if (!articles) return CommandError{"news_unavailable", kNewsUnavailable};
  return news_answer(std::move(*articles), true);
}

Result<Json> fetch_article(const SiteClient& site, std::uint32_t id) {
  auto answer = site_json_request(site, "/articles/api/view?id=" + std::to_string(id) + "&lang=ru");
  if (!answer) return CommandError{"article_unavailable", std::move(answer).error()};
  return std::move(*answer);
}

std::filesystem::path news_cache_file(const AppState& app) { return app.folders.dataRoot / "news-cache.json"; }

Answer fetch_news_command(CommandContext& context) {
  const SiteClient site{context.app.deployment.siteOrigin};
  const auto cacheFile = news_cache_file(context.app);
  try {
    return context.pools.blocking.run_and_wait([&] { return fetch_news(site, cacheFile); });
  } catch (const std::exception&) {
    return CommandError{"news_unavailable", kNewsUnavailable};
  }
}

Answer fetch_article_command(CommandContext& context) {
  auto id = context.args.value("id");
  if (!id) return std::move(id).error();
  if (!id->is_number_unsigned() || id->get<std::uint64_t>() > UINT32_MAX) {
    return context.args.wrong_type("id", "целым числом от 0 до 4294967295", *id);
  }
  const SiteClient site{context.app.deployment.siteOrigin};
  const auto number = id->get<std::uint32_t>();
  try {
    return context.pools.blocking.run_and_wait([&] { return fetch_article(site, number); });
  } catch (const std::exception& breakdown) {
    return CommandError{"article_unavailable", breakdown.what()};
  }
}

}  // namespace velmora
