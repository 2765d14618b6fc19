#pragma once

#include <string_view>

#include "core/command.h"

namespace velmora {

// Hands a web address to the system browser. Only addresses that begin, byte for byte, with "https://" or "http://"
// are accepted; anything else is `bad_url`. The opener's refusal is `open_failed` with the opener's text.
Result<void> open_url(platform::Shell& shell, std::string_view url);

// `open_url {url}` → null; answered at once on the window thread.
Answer open_url_command(CommandContext& context);

}  // namespace velmora
