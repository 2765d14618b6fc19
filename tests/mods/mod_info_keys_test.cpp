#include <gtest/gtest.h>

#include "mods/json5.h"
#include "mods/mod_info.h"

namespace velmora {
namespace {

// modinfo.json keys are matched without letter case, and of two keys that differ only in case the later one in the
// file wins, also when one of them is repeated exactly.
TEST(ModInfoKeys, TheLastOccurrenceWinsAcrossExactRepeatsAndCaseVariants) {
  const struct {
    const char* text;
    const char* modId;
  } cases[] = {
      {R"({"modid":"first","MODID":"second","modid":"third"})", "third"},
      {R"({"MODID":"first","modid":"second","MODID":"third"})", "third"},
      {R"({"modid":"first","modid":"second","MODID":"third"})", "third"},
      {R"({"ModId":"first","modid":"second","ModId":"third","MODID":"fourth"})", "fourth"},
      {R"({"modid":"first","name":"x","modid":"second"})", "second"},
      {R"({"MODID":"first","modid":"second","modid":7})", "mod"},  // the last one is no text: absent
  };
  for (const auto& c : cases) {
    auto parsed = parse_json5(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(mod_info_from(*parsed, "Mod.zip").modId, c.modId) << c.text;
  }
}

TEST(ModInfoKeys, ARepeatedKeyTakesThePlaceOfItsLastOccurrence) {
  auto parsed = parse_json5("{a:1, b:2, a:3, c:4, b:5}");
  ASSERT_TRUE(parsed);
  std::vector<std::string> order;
  for (const auto& [key, value] : parsed->items()) order.push_back(key);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ((*parsed)["a"], 3);
  EXPECT_EQ((*parsed)["b"], 5);
}

}  // namespace
}  // namespace velmora
