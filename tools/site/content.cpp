#include "content.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>

namespace site {
namespace {

Json read_json_file(const std::filesystem::path& file) {
  try {
    return Json::parse(read_whole_file(file));
  } catch (const Json::exception& e) {
    throw std::runtime_error(file.string() + ": " + e.what());
  }
}

std::vector<Article> load_articles(const std::filesystem::path& folder) {
  std::vector<Article> articles;
  for (Json entry : read_json_file(folder / "index.json")) {
    const int id = entry.at("id").get<int>();
    entry["url"] = "/articles/view/" + std::to_string(id);
    articles.push_back({entry, read_whole_file(folder / (std::to_string(id) + ".html"))});
  }
  std::stable_sort(articles.begin(), articles.end(), [](const Article& a, const Article& b) {
    return a.entry.at("created").get<long long>() > b.entry.at("created").get<long long>();
  });
  return articles;
}

std::vector<const Json*> sorted_by_sort(std::vector<const Json*> items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const Json* a, const Json* b) { return a->at("sort").get<double>() < b->at("sort").get<double>(); });
  return items;
}

bool is_top_level(const Json& category) {
  auto parent = category.find("parentSlug");
  return parent == category.end() || parent->is_null() || parent->get<std::string>().empty();
}

// Child categories first, then the category's own pages, as the launcher's tree draws a branch.
std::vector<WikiPage> wiki_reading_order(const Json& categories, const std::filesystem::path& pagesFolder) {
  std::vector<WikiPage> pages;
  std::set<std::string> seen;
  std::function<void(const Json&)> visit = [&](const Json& category) {
    std::vector<const Json*> children;
    for (const Json& other : categories) {
      if (!is_top_level(other) && other.at("parentSlug") == category.at("slug")) children.push_back(&other);
    }
    for (const Json* child : sorted_by_sort(children)) visit(*child);
    std::vector<const Json*> own;
    for (const Json& page : category.at("pages")) own.push_back(&page);
    for (const Json* page : sorted_by_sort(own)) {
      const std::string slug = page->at("slug").get<std::string>();
      if (!seen.insert(slug).second) throw std::runtime_error("wiki: страница " + slug + " указана дважды");
      pages.push_back({slug, page->at("title").get<std::string>(), category.at("slug").get<std::string>(),
                       category.at("name").get<std::string>(), read_whole_file(pagesFolder / (slug + ".html"))});
    }
  };
  std::vector<const Json*> top;
  for (const Json& category : categories) {
    if (is_top_level(category)) top.push_back(&category);
  }
  for (const Json* category : sorted_by_sort(top)) visit(*category);
  return pages;
}

}  // namespace

std::string read_whole_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(file.string() + ": файл не читается");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

SiteContent load_content(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& manifest) {
  SiteContent content;
  content.articles = load_articles(folder / "articles");
  content.wikiCategories = read_json_file(folder / "wiki" / "index.json");
  content.wikiPages = wiki_reading_order(content.wikiCategories, folder / "wiki" / "pages");
  content.rulesHtml = read_whole_file(folder / "rules.html");
  content.mapHtml = read_whole_file(folder / "map.html");
  content.latestManifest = read_whole_file(manifest ? *manifest : folder / "launcher" / "latest.json");
  content.publicFolder = folder / "public";
  return content;
}

}  // namespace site
