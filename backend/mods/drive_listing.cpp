#include "mods/drive_listing.h"

#include "base/text.h"
#include "mods/mod_file_name.h"

namespace velmora {
namespace {

constexpr std::string_view kEntryMarker = "id=\"entry-";
constexpr std::string_view kTitleMarker = "flip-entry-title\">";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size()) {
    out.append(text, at, found - at);
    out += to;
  }
  out.append(text, at);
  text = std::move(out);
}

// One pass per entity, "&amp;" last: an escaped entity ("&amp;lt;") stays the text "&lt;".
std::string decode_title(std::string_view title) {
  std::string text(title);
  replace_all(text, "&#39;", "'");
  replace_all(text, "&quot;", "\"");
  replace_all(text, "&lt;", "<");
  replace_all(text, "&gt;", ">");
  replace_all(text, "&amp;", "&");
  return text;
}

bool is_drive_id(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::vector<DriveEntry> parse_drive_listing(std::string_view page) {
  std::vector<DriveEntry> entries;
  std::size_t at = page.find(kEntryMarker);
  while (at != std::string_view::npos) {
    const std::size_t start = at + kEntryMarker.size();
    const std::size_t next = page.find(kEntryMarker, start);
    const std::string_view part = page.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
    at = next;

    const std::string_view id = part.substr(0, part.find('"'));
    const std::size_t title = part.find(kTitleMarker);
    if (title == std::string_view::npos) continue;
    const std::string_view rest = part.substr(title + kTitleMarker.size());
    std::string name = decode_title(rest.substr(0, rest.find('<')));
    // A title that is not UTF-8 could be installed under its bytes but not recorded as such in the state file (a
    // JSON text), so a later sync could never remove it.
    if (!is_drive_id(id) || !is_valid_utf8(name) || !is_mod_file_name(name)) continue;
    entries.push_back({std::string(id), std::move(name)});
  }
  return entries;
}

}  // namespace velmora
