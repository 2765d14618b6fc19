#include "site/open_url.h"

namespace velmora {

Result<void> open_url(platform::Shell& shell, std::string_view url) {
  if (!url.starts_with("https://") && !url.starts_with("http://")) {
    return CommandError{"bad_url", "Такую ссылку открыть нельзя"};
  }
  if (auto opened = shell.open(url); !opened) return CommandError{"open_failed", std::move(opened).error()};
  return {};
}

Answer open_url_command(CommandContext& context) {
  auto url = context.args.string("url");
  if (!url) return std::move(url).error();
  if (auto opened = open_url(context.shell, *url); !opened) return std::move(opened).error();
  return Json(nullptr);
}

}  // namespace velmora
