#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "routing.h"

namespace site {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool read_file_into(const std::string& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (path.empty() || !file) return false;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

enum class PasswordCheck { accepted, wrong, locked };

// Wrong passwords are counted per archive; after `passwordAttempts` of them the archive answers 429 for a while.
PasswordCheck check_password(Site& site, const std::string& server, const httplib::Request& request) {
  // The HTTP library of this site already undoes percent-escapes in header values; another one would not.
  const std::string sent = request.get_header_value("X-Server-Password");
  const bool right = request.has_header("X-Server-Password") &&
                     (sent == site.options.modsPassword || percent_decode(sent) == site.options.modsPassword);
  return site.with_live([&](LiveSettings& live) {
    const auto now = std::chrono::steady_clock::now();
    if (auto until = live.lockedUntil.find(server); until != live.lockedUntil.end()) {
      if (now < until->second) return PasswordCheck::locked;
      live.lockedUntil.erase(until);
    }
    if (right) {
      live.wrongPasswords[server] = 0;
      return PasswordCheck::accepted;
    }
    if (++live.wrongPasswords[server] >= site.options.passwordAttempts) {
      live.wrongPasswords[server] = 0;
      live.lockedUntil[server] = now + std::chrono::seconds(site.options.passwordLockSeconds);
    }
    return PasswordCheck::wrong;
  });
}

// A strong validator, as a file server gives one: the size and a hash of the last 64 KiB, which hold the central
// directory (every re-upload that moves or changes an entry changes it).
std::string archive_etag(const std::string& bytes) {
  const std::size_t tail = std::min<std::size_t>(bytes.size(), 65536);
  const std::size_t hash = std::hash<std::string_view>{}(std::string_view(bytes).substr(bytes.size() - tail));
  return "\"" + std::to_string(bytes.size()) + "-" + std::to_string(hash) + "\"";
}

}  // namespace

void add_archive_routes(httplib::Server& server, Site& site) {
  // A test's own archive bytes for a server (any layout a test needs: comments, extra fields, compressed or
  // broken entries), served by that server's archive path until the next reset. Not logged, never faulted.
  server.Get("/__control/archive", [&site](const httplib::Request& request, httplib::Response& response) {
    const std::string serverId = request.get_param_value("server");
    std::string bytes;
    const bool known = site.mods.archive_of(serverId) != nullptr;
    const bool read = known && read_file_into(request.get_param_value("file"), bytes);
    if (!read) {
      response.status = 400;
      response.set_content(R"({"ok":false,"error":"server and a readable file are needed"})", "application/json");
      return;
    }
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    site.with_live([&](LiveSettings& live) { live.archiveUploaded[serverId] = shared; });
    response.set_content(R"({"ok":true})", "application/json");
  });
  for (const auto& [path, serverId] : site.archivePaths) {
    const ModArchive* archive = site.mods.archive_of(serverId);
    serve(server, site, path, [&site, archive](const httplib::Request& request, const Fault& fault) {
      if (archive->password) {
        switch (check_password(site, archive->server, request)) {
          case PasswordCheck::locked:
            return json_reply(429, {{"ok", false}, {"error", "Слишком много неверных паролей"}});
          case PasswordCheck::wrong:
            return json_reply(401, {{"ok", false}, {"error", "Неверный пароль"}});
          case PasswordCheck::accepted:
            break;
        }
      }
      const auto body = site.with_live([&](LiveSettings& live) {
        const bool before = live.archiveReplaced[archive->server];
        if (fault.replaceArchive) live.archiveReplaced[archive->server] = true;
        if (auto uploaded = live.archiveUploaded.find(archive->server); uploaded != live.archiveUploaded.end()) {
          return uploaded->second;
        }
        return before ? archive->replaced : archive->original;
      });
      Reply reply;
      reply.contentType = "application/zip";
      reply.body = body;
      reply.rangeable = true;
      reply.headers.emplace_back("ETag", archive_etag(*body));
      return reply;
    });
  }
}

}  // namespace site
