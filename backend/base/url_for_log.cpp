#include "base/url_for_log.h"

#include "base/text.h"

namespace velmora {
namespace {

bool is_scheme_character(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return first ? letter : letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The length of "scheme:" at the start, or 0 when the text does not start with one.
size_t scheme_length(std::string_view url) {
  for (size_t i = 0; i < url.size(); ++i) {
    if (url[i] == ':') return i > 0 ? i + 1 : 0;
    if (!is_scheme_character(url[i], i == 0)) return 0;
  }
  return 0;
}

// "host", "host:port" or "[v6]:port" with a port of digits. Anything else is user information cut off early by a
// slash in it ("//user:pa/ss@host"), so it is not shown.
bool is_host_and_port(std::string_view authority) {
  const size_t bracket = authority.rfind(']');
  const size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket)) return true;
  for (char c : authority.substr(colon + 1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::string url_for_log(std::string_view url) {
  std::string kept;
  const size_t scheme = scheme_length(url);
  kept.append(url.substr(0, scheme));
  std::string_view rest = url.substr(scheme);
  std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  // A backslash ends the authority as a slash does: some parsers read it so, and the safer reading keeps less.
  if (rest.starts_with("//") || rest.starts_with("\\\\")) {
    path.remove_prefix(2);
    const std::string_view authority = path.substr(0, path.find_first_of("/\\"));
    const size_t at = authority.rfind('@');
    const std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    kept += "//";
    if (!is_host_and_port(host)) return escape_control_characters(kept + "\u2026", kUrlForLogBound);
    kept.append(host);
    path.remove_prefix(authority.size());
    // An "@" after the authority may end user information that held a slash ("//user/pass@host"): the path is
    // not shown then.
    if (at == std::string_view::npos && path.find('@') != std::string_view::npos) path = "/\u2026";
  } else if (scheme > 0) {
    // "mailto:", "data:" and the like: the whole rest is opaque.
    return escape_control_characters(kept, kUrlForLogBound);
  }
  kept.append(path);
  return escape_control_characters(kept, kUrlForLogBound);
}

}  // namespace velmora
