#include "mods/mod_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

TEST(ModFileName, AcceptsBareZipNamesOnly) {
  const struct {
    std::string name;
    bool passes;
  } cases[] = {
      {"MyMod.ZIP", true},          {"my mod 1.2.zip", true},      {"Мод кузнеца.zip", true},
      {"a.b.zip", true},            {"mymod.zip.txt", false},      {".mymod.zip", false},
      {"a..b.zip", false},          {"dir/mod.zip", false},        {"dir\\mod.zip", false},
      {"c:mod.zip", false},         {"tab\tmod.zip", false},       {"zip", false},
      {".zip", false},              {"", false},                   {"del\x7Fmod.zip", false},
      {"c1\xC2\x85mod.zip", false}, {"nbsp\xC2\xA0mod.zip", true}, {std::string("nul\0mod.zip", 11), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_mod_file_name(c.name), c.passes) << c.name;
}

}  // namespace
}  // namespace velmora
