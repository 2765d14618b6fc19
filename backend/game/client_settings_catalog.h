#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/json.h"

namespace velmora {

enum class SettingKind { boolean, integer, decimal };

struct SettingOption {
  int32_t id;
  std::string_view label;
};

// One game client setting the launcher offers for editing.
struct CatalogEntry {
  std::string_view key;  // member name inside the kind's section
  SettingKind kind;
  std::string_view group;
  std::string_view label;
  std::string_view hint;
  double defaultValue;  // for booleans 0 is false, anything else true
  double min;
  double max;
  double step;   // the page's slider step; values between steps are stored as given
  double scale;  // the page multiplies the value by it for display
  std::string_view unit;
  std::span<const SettingOption> options;  // when not empty, the integer is a choice among these ids
};

std::span<const CatalogEntry> client_settings_catalog();

const CatalogEntry* find_catalog_entry(std::string_view key);

// "bool", "int" or "float", as the page receives it.
std::string_view kind_name(SettingKind kind);

// The section of the client settings file that holds settings of this kind.
std::string_view section_name(SettingKind kind);

// The catalog as the page receives it: one object per entry, numbers in decimal form, options as [id, label].
Json catalog_json();

}  // namespace velmora
