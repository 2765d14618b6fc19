#include "site/update_manifest.h"

namespace velmora {
namespace {

std::string bad(std::string_view what) { return "неверное описание обновления: " + std::string(what); }

}  // namespace

Result<UpdateManifest, std::string> parse_update_manifest(std::string_view text, std::string_view platform) {
  Json manifest = Json::parse(text, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) return err(bad("это не объект JSON"));
  const auto version = manifest.find("version");
  if (version == manifest.end() || !version->is_string()) return err(bad("нет версии"));
  UpdateManifest result;
  result.version = version->get<std::string>();
  auto semantic = parse_semantic_version(result.version);
  if (!semantic) return err(bad("версия \"" + result.version + "\" не по правилам semver"));
  result.semantic = std::move(*semantic);

  const auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object()) return err(bad("нет списка платформ"));
  if (const auto entry = platforms->find(std::string(platform)); entry != platforms->end()) {
    if (!entry->is_object()) return err(bad("сборка для " + std::string(platform) + " не объект"));
    const auto url = entry->find("url");
    const auto signature = entry->find("signature");
    if (url == entry->end() || !url->is_string() || signature == entry->end() || !signature->is_string()) {
      return err(bad("у сборки нет адреса или подписи"));
    }
    result.package = UpdateManifest::Package{url->get<std::string>(), signature->get<std::string>()};
  }

  result.description = Json::object();
  result.description["version"] = result.version;
  for (const char* member : {"notes", "pub_date"}) {
    if (auto found = manifest.find(member); found != manifest.end() && found->is_string()) {
      result.description[member] = *found;
    }
  }
  return result;
}

}  // namespace velmora
