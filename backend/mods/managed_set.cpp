#include "mods/managed_set.h"

#include "base/json.h"
#include "platform/atomic_write.h"
#include "platform/file_bytes.h"

namespace velmora {
namespace {

// Far more than any real server's mod list; a larger file is not ours.
constexpr std::uintmax_t kLargestStateFile = 16 * 1024 * 1024;

}  // namespace

ManagedSet read_managed_set(const std::filesystem::path& stateFile) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(stateFile, error) || std::filesystem::file_size(stateFile, error) > kLargestStateFile ||
      error) {
    return {};
  }
  auto bytes = read_file_bytes(stateFile);
  if (!bytes) return {};
  auto parsed = parse_json_strict(*bytes);
  if (!parsed || !parsed->is_object()) return {};
  auto managed = parsed->find("managed");
  if (managed == parsed->end() || !managed->is_array()) return {};
  ManagedSet names;
  for (const Json& name : *managed) {
    if (!name.is_string()) return {};
    names.insert(name.get<std::string>());
  }
  return names;
}

std::string managed_set_text(const ManagedSet& names) {
  Json list = Json::array();
  for (const std::string& name : names) list.push_back(name);
  return Json{{"managed", std::move(list)}}.dump(2, ' ', false, Json::error_handler_t::replace);
}

Result<void, std::string> write_managed_set(const std::filesystem::path& stateFile, const ManagedSet& names) {
  auto written = write_file_atomically(stateFile, managed_set_text(names), platform::FileKind::privateFile);
  if (!written) return err(written.error().message());
  return {};
}

}  // namespace velmora
