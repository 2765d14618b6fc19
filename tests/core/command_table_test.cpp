#include <gtest/gtest.h>

#include <algorithm>

#include "app/command_table.h"

namespace velmora {
namespace {

RunsOn place_of(std::string_view name) {
  const auto table = command_table();
  const auto found = std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == name; });
  if (found == table.end()) throw std::runtime_error("no command " + std::string(name));
  return found->runsOn;
}

// The openers hand their target to the desktop from the window thread, the other small answers are given there at
// once; everything else is a task.
TEST(CommandTable, OpenersAndSmallAnswersRunOnTheWindowThread) {
  for (const char* name : {"open_logs_folder", "open_screenshots_folder", "open_url", "site_origin"}) {
    EXPECT_EQ(place_of(name), RunsOn::windowThread) << name;
  }
  for (const char* name : {"get_state", "launch", "clear_cache", "list_screenshots", "open_map"}) {
    EXPECT_EQ(place_of(name), RunsOn::task) << name;
  }
}

}  // namespace
}  // namespace velmora
