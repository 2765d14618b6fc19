#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Where a text comes from decides how a weak value is looked for in it.
enum class RedactionScope {
  // The launcher's own lines: by how they are built they hold no secret, so a weak value is not searched at all
  // (replacing every "main" would only hide server ids and paths, and tell what the password was).
  launcherLine,
  // The game's logs, written by a program that prints what it likes: a weak value is replaced where it stands as a
  // whole token.
  gameLog,
};

struct Redacted {
  std::string text;
  std::size_t replaced = 0;  // how many values were replaced by "***"
};

// The backstop behind building secrets out of every text: the values that must never be shown, looked for in every
// form a text may carry them in (as they are, percent-encoded in either case of hexadecimal digits, JSON-escaped,
// base64), the longest first so that a value that begins another never leaves the rest of that one. A value shorter
// than 6 characters, or equal to a word that must stay readable (a server id or name, a common path part), is weak.
// After the values, the argument after "--pw" and the value of an "X-Server-Password" header are replaced by where
// they stand.
class SecretSet {
 public:
  static constexpr std::size_t kWeakBelow = 6;

  // Empty values are ignored.
  void add(std::string_view secret);
  // Compared without ASCII case.
  void keep_readable(std::string_view word);

  Redacted redact(std::string_view text, RedactionScope scope) const;

 private:
  struct Pattern {
    std::string bytes;
    bool weak;
  };
  void rebuild();

  std::vector<std::string> secrets_;
  std::vector<std::string> readable_;
  std::vector<Pattern> patterns_;  // the longest first
  std::array<std::vector<std::size_t>, 256> byFirstByte_;
};

}  // namespace velmora
