#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Replaces every invalid UTF-8 sequence with U+FFFD (one per maximal invalid subpart).
std::string utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// A system path as the text the launcher stores and sends.
std::string path_text(const std::filesystem::path& path);

// UTF-8 text (a name from an archive, a setting, the page) as a system path. Every path made from text goes through
// here: on Windows the narrow constructor would read the bytes in the ANSI code page, so a Cyrillic name came out
// as another name. Invalid UTF-8 becomes U+FFFD there; where names are bytes they are kept as they are.
std::filesystem::path path_from_text(std::string_view text);

// The path's name as the system keeps it, in UTF-8: its bytes where names are bytes (possibly not UTF-8), converted
// where names are UTF-16 (a lone surrogate then becomes bytes that are not UTF-8 either).
std::string path_bytes(const std::filesystem::path& path);

// Leading and trailing Unicode White_Space removed; `text` must be valid UTF-8.
std::string_view trim_white_space(std::string_view text);

// Splits at runs of Unicode White_Space; no quoting rules.
std::vector<std::string> split_at_white_space(std::string_view text);

// Outside text made safe for a log line: every control character (C0, DEL, C1), line and paragraph separator and
// bidirectional control becomes "\u" and four hexadecimal digits, invalid UTF-8 becomes U+FFFD, and the result is
// cut at a character boundary to at most `bound` bytes, a cut marked by "…". A terminal showing the line obeys
// nothing in it, and one line stays one line.
std::string escape_control_characters(std::string_view text, std::size_t bound);

}  // namespace velmora
