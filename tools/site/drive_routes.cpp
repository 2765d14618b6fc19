#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "routing.h"

namespace site {
namespace {

std::string url_encode(std::string_view text) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string http_date(std::int64_t unixSeconds) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[parts.tm_wday], parts.tm_mday,
                months[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

std::string listing_entry(const std::string& origin, const std::string& id, const std::string& title, bool folder) {
  const std::string link = folder ? origin + "/drive/folders/" + id : origin + "/file/d/" + id + "/view?usp=drive_web";
  return "<div class=\"flip-entry\" id=\"entry-" + id + "\" tabindex=\"0\" role=\"link\">"
         "<div class=\"flip-entry-info\"><a href=\"" + link + "\" target=\"_blank\">"
         "<div class=\"flip-entry-thumb\"><img src=\"/images/" + (folder ? "drive-folder" : "drive-file") +
         ".svg\" alt=\"\"></div><div class=\"flip-entry-title\">" + escape_html(title) +
         "</div></a></div><div class=\"flip-entry-last-modified\"><div>2 мар.</div></div></div>\n";
}

Reply listing_page(const Site& site, const std::string& serverId, const std::string& folderTitle) {
  std::string entries;
  std::vector<const ModFile*> mods;
  if (const ModArchive* archive = site.mods.archive_of(serverId)) {
    for (const std::string& name : archive->modNames) mods.push_back(site.mods.find_by_name(name));
  }
  std::sort(mods.begin(), mods.end(), [](const ModFile* a, const ModFile* b) { return a->name < b->name; });
  for (const DriveExtra& extra : site.mods.driveExtras) {
    if (extra.folder) entries += listing_entry(site.origin, extra.id, extra.title, true);
  }
  for (const ModFile* mod : mods) entries += listing_entry(site.origin, mod->driveId, mod->name, false);
  for (const DriveExtra& extra : site.mods.driveExtras) {
    if (!extra.folder) entries += listing_entry(site.origin, extra.id, extra.title, false);
  }
  return html_reply(200, "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + escape_html(folderTitle) +
                             " – Google Диск</title></head><body><div class=\"flip-entries\">\n" + entries +
                             "</div></body></html>");
}

}  // namespace

void add_drive_routes(httplib::Server& server, Site& site) {
  serve(server, site, "/embeddedfolderview", [&site](const httplib::Request& request, const Fault&) {
    const std::string id = request.get_param_value("id");
    if (auto folder = site.driveFolders.find(id); folder != site.driveFolders.end()) {
      return listing_page(site, folder->second, "Моды сервера");
    }
    for (const DriveExtra& extra : site.mods.driveExtras) {
      if (extra.folder && extra.id == id) return listing_page(site, "", extra.title);
    }
    return html_reply(404, "<!DOCTYPE html><html><body><p>Папка не найдена</p></body></html>");
  });
  serve(server, site, "/download", [&site](const httplib::Request& request, const Fault&) {
    const std::string id = request.get_param_value("id");
    if (const ModFile* mod = site.mods.find_by_drive_id(id)) {
      const std::int64_t modified = site.with_live([&](LiveSettings& live) {
        auto touched = live.driveModified.find(mod->name);
        return touched == live.driveModified.end() ? mod->modified : touched->second;
      });
      Reply reply;
      reply.contentType = "application/zip";
      reply.body = mod->shared;
      reply.headers = {{"Last-Modified", http_date(modified)},
                       {"Content-Disposition", "attachment; filename*=UTF-8''" + url_encode(mod->name)}};
      return reply;
    }
    for (const DriveExtra& extra : site.mods.driveExtras) {
      if (!extra.folder && extra.id == id) {
        Reply reply = text_reply(200, "text/plain; charset=utf-8", extra.text);
        reply.headers = {{"Last-Modified", http_date(1700000000)}};
        return reply;
      }
    }
    return html_reply(404, "<!DOCTYPE html><html><body><p>Файл не найден</p></body></html>");
  });
}

}  // namespace site
