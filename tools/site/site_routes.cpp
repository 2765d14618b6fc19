#include <charconv>

#include "routing.h"

namespace site {
namespace {

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A plain page of the site as a browser shows it ("Читать на сайте").
Reply site_page(const std::string& title, const std::string& body) {
  return html_reply(200, "<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>" + escape_html(title) +
                             " — Velmora</title></head><body><header><a href=\"/\">Velmora</a> · "
                             "<a href=\"/wiki/\">Вики</a> · <a href=\"/rules\">Правила</a> · "
                             "<a href=\"/map\">Карта</a></header><main><h1>" +
                             escape_html(title) + "</h1>" + body + "</main></body></html>");
}

Json not_found(const std::string& message) { return {{"ok", false}, {"error", message}}; }

template <class Number>
bool read_number(const std::string& text, Number& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

const Article* find_article(const Site& site, const std::string& idText) {
  unsigned long long id = 0;
  if (!read_number(idText, id)) return nullptr;
  for (const Article& article : site.content.articles) {
    if (article.entry.at("id").get<unsigned long long>() == id) return &article;
  }
  return nullptr;
}

Json neighbour(const WikiPage& page) { return {{"slug", page.slug}, {"title", page.title}}; }

void add_article_routes(httplib::Server& server, Site& site) {
  serve(server, site, "/articles/api/list", [&site](const httplib::Request& request, const Fault&) {
    std::size_t count = 10;
    if (!read_number(request.get_param_value("n"), count) || count == 0) count = 10;
    Json articles = Json::array();
    for (const Article& article : site.content.articles) {
      if (articles.size() >= count) break;
      articles.push_back(article.entry);
    }
    return json_reply(200, {{"ok", true}, {"articles", std::move(articles)}});
  });
  serve(server, site, "/articles/api/view", [&site](const httplib::Request& request, const Fault&) {
    const Article* article = find_article(site, request.get_param_value("id"));
    if (!article) return json_reply(404, not_found("Статья не найдена"));
    Json answer = {{"ok", true}};
    for (const auto& [key, value] : article->entry.items()) answer[key] = value;
    answer["contentHtml"] = article->html;
    return json_reply(200, answer);
  });
  serve(server, site, R"(/articles/view/(\d+))", [&site](const httplib::Request& request, const Fault&) {
    const Article* article = find_article(site, request.matches[1]);
    if (!article) return html_reply(404, "<!doctype html><title>404</title><h1>Статья не найдена</h1>");
    return site_page(article->entry.at("title").get<std::string>(), article->html);
  });
}

void add_wiki_routes(httplib::Server& server, Site& site) {
  serve(server, site, "/wiki/api/index", [&site](const httplib::Request&, const Fault&) {
    return json_reply(200, {{"ok", true}, {"categories", site.content.wikiCategories}});
  });
  serve(server, site, "/wiki/api/page", [&site](const httplib::Request& request, const Fault&) {
    const std::string slug = request.get_param_value("p");
    const auto& pages = site.content.wikiPages;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if (pages[i].slug != slug) continue;
      const WikiPage& page = pages[i];
      return json_reply(200, {{"ok", true},
                              {"slug", page.slug},
                              {"title", page.title},
                              {"catSlug", page.catSlug},
                              {"catName", page.catName},
                              {"contentHtml", page.html},
                              {"prev", i > 0 ? neighbour(pages[i - 1]) : Json(nullptr)},
                              {"next", i + 1 < pages.size() ? neighbour(pages[i + 1]) : Json(nullptr)}});
    }
    return json_reply(404, not_found("Страница не найдена"));
  });
  serve(server, site, "/wiki/", [&site](const httplib::Request& request, const Fault&) {
    const std::string slug = request.get_param_value("p");
    std::string list;
    for (const WikiPage& page : site.content.wikiPages) {
      if (page.slug == slug) return site_page(page.title, page.html);
      list += "<li><a href=\"/wiki/?c=" + page.catSlug + "&amp;p=" + page.slug + "\">" + escape_html(page.title) +
              "</a></li>";
    }
    return site_page("Вики", "<ul>" + list + "</ul>");
  });
}

void add_page_routes(httplib::Server& server, Site& site) {
  serve(server, site, "/", [&site](const httplib::Request&, const Fault&) {
    std::string list;
    for (const Article& article : site.content.articles) {
      list += "<li><a href=\"" + article.entry.at("url").get<std::string>() + "\">" +
              escape_html(article.entry.at("title").get<std::string>()) + "</a></li>";
    }
    return site_page("Новости сообщества", "<ul>" + list + "</ul>");
  });
  serve(server, site, "/rules", [&site](const httplib::Request&, const Fault&) {
    return html_reply(200, site.content.rulesHtml);
  });
  serve(server, site, "/map", [&site](const httplib::Request& request, const Fault&) {
    const bool embedded = request.get_param_value("embed") == "launcher";
    Reply reply = html_reply(200, replace_all(site.content.mapHtml, "{{MODE}}", embedded ? "embed" : "full"));
    if (embedded) {
      const std::string policy = site.with_live([](LiveSettings& live) { return live.mapPolicy; });
      if (!policy.empty()) reply.headers.emplace_back("Content-Security-Policy", policy);
    }
    return reply;
  });
  serve(server, site, "/launcher/latest.json", [&site](const httplib::Request&, const Fault&) {
    return text_reply(200, "application/json", site.content.latestManifest);
  });
}

}  // namespace

void add_site_routes(httplib::Server& server, Site& site) {
  add_article_routes(server, site);
  add_wiki_routes(server, site);
  add_page_routes(server, site);
  for (const char* folder : {"uploads", "images"}) {
    server.set_mount_point(std::string("/") + folder, (site.content.publicFolder / folder).string());
  }
  server.set_file_extension_and_mimetype_mapping("svg", "image/svg+xml");
  if (site.options.updateManifest) {
    // A route rather than a mount point, so that package downloads are logged and can be faulted like any answer.
    const std::filesystem::path folder = site.options.updateManifest->parent_path();
    serve(server, site, R"(/launcher/files/([A-Za-z0-9_][A-Za-z0-9._-]*))",
          [folder](const httplib::Request& request, const Fault&) {
            const std::filesystem::path file = folder / request.matches[1].str();
            if (!std::filesystem::is_regular_file(file)) return text_reply(404, "text/plain; charset=utf-8", "нет файла");
            // Ranges as a release host answers them, so that a cut download can go on where it stopped.
            Reply reply = text_reply(200, "application/octet-stream", read_whole_file(file));
            reply.rangeable = true;
            return reply;
          });
  }
}

}  // namespace site
