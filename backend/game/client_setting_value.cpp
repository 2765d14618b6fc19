#include "game/client_setting_value.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velmora {
namespace {

// A JSON integer as a signed 64-bit number; decimals and integers beyond that range are none.
std::optional<int64_t> json_integer(const Json& value) {
  if (value.is_number_unsigned()) {
    const uint64_t number = value.get<uint64_t>();
    if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::nullopt;
}

std::optional<ClientSettings> chosen_option(const CatalogEntry& entry, const Json& value) {
  const std::optional<int64_t> id = json_integer(value);
  if (!id) return std::nullopt;
  const bool offered = std::any_of(entry.options.begin(), entry.options.end(),
                                   [&](const SettingOption& option) { return option.id == *id; });
  if (!offered) return std::nullopt;
  return ClientSettings(*id);
}

}  // namespace

std::optional<ClientSettings> value_to_store(const CatalogEntry& entry, const Json& value) {
  switch (entry.kind) {
    case SettingKind::boolean:
      if (!value.is_boolean()) return std::nullopt;
      return ClientSettings(value.get<bool>());
    case SettingKind::integer: {
      if (!entry.options.empty()) return chosen_option(entry, value);
      if (!value.is_number() || std::isnan(value.get<double>())) return std::nullopt;
      // std::round rounds halves away from zero; the clamped value always fits.
      const double clamped = std::clamp(value.get<double>(), entry.min, entry.max);
      return ClientSettings(static_cast<int64_t>(std::round(clamped)));
    }
    case SettingKind::decimal:
      if (!value.is_number() || std::isnan(value.get<double>())) return std::nullopt;
      return ClientSettings(std::clamp(value.get<double>(), entry.min, entry.max));
  }
  return std::nullopt;
}

}  // namespace velmora
