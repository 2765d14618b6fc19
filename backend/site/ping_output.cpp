#include "site/ping_output.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "base/text.h"

namespace velmora {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> tokens_of(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && is_space(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !is_space(line[at])) ++at;
    if (at > start) tokens.push_back(line.substr(start, at - start));
  }
  return tokens;
}

bool starts_with_ttl(std::string_view token) {
  constexpr std::string_view ttl = "ttl=";
  if (token.size() < ttl.size()) return false;
  for (std::size_t i = 0; i < ttl.size(); ++i) {
    char c = token[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ttl[i]) return false;
  }
  return true;
}

std::optional<std::uint32_t> time_from_line(std::string_view line) {
  const auto tokens = tokens_of(line);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!starts_with_ttl(tokens[i])) continue;
    if (i + 1 < tokens.size()) {
      if (auto time = ping_time_from_token(tokens[i + 1])) return time;
    }
    if (i > 0) return ping_time_from_token(tokens[i - 1]);
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> ping_time_from_token(std::string_view token) {
  const auto mark = token.find_first_of("=<");
  if (mark == std::string_view::npos) return std::nullopt;
  std::size_t end = mark + 1;
  while (end < token.size() && ((token[end] >= '0' && token[end] <= '9') || token[end] == '.')) ++end;
  const std::string_view run = token.substr(mark + 1, end - mark - 1);
  // A plain decimal: digits with at most one dot and at least one digit.
  if (run.empty() || run == "." || run.find('.') != run.rfind('.')) return std::nullopt;
  double value = 0;
  const auto parsed = std::from_chars(run.data(), run.data() + run.size(), value, std::chars_format::fixed);
  if (parsed.ec != std::errc() || parsed.ptr != run.data() + run.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  const double rounded = std::round(value);
  if (rounded >= 4294967295.0) return 4294967295u;
  const auto whole = static_cast<std::uint32_t>(rounded);
  return whole == 0 ? 1 : whole;
}

std::optional<std::uint32_t> ping_time_from_output(std::string_view output) {
  const std::string text = utf8_lossy(output);
  std::string_view rest(text);
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    if (auto time = time_from_line(rest.substr(0, end))) return time;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

}  // namespace velmora
