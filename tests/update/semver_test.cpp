#include <gtest/gtest.h>

#include "site/semver.h"

namespace velmora {
namespace {

int order(const char* a, const char* b) {
  auto left = parse_semantic_version(a);
  auto right = parse_semantic_version(b);
  EXPECT_TRUE(left && right) << a << " / " << b;
  return left && right ? compare_versions(*left, *right) : 0;
}

TEST(SemanticVersion, OrdersAsSemverDoes) {
  // Each version is lower than the next.
  const char* ascending[] = {"0.2.2",       "0.2.3-alpha",   "0.2.3-alpha.1", "0.2.3-alpha.beta", "0.2.3-beta",
                             "0.2.3-beta.2", "0.2.3-beta.11", "0.2.3-rc.1",    "0.2.3",            "0.2.10",
                             "0.10.0",      "1.0.0-0",       "1.0.0",         "2.0.0",            "18446744073709551615.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_LT(order(ascending[i], ascending[i + 1]), 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(order(ascending[i + 1], ascending[i]), 0) << ascending[i + 1] << " > " << ascending[i];
  }
  // Build metadata never orders.
  EXPECT_EQ(order("0.2.3+build.7", "0.2.3+other"), 0);
  EXPECT_EQ(order("0.2.3-rc.1+b1", "0.2.3-rc.1"), 0);
  // "rc-1" is one identifier, above "rc" by ASCII, whatever follows "rc".
  EXPECT_GT(order("1.0.0-rc-1", "1.0.0-rc.1"), 0);
}

TEST(SemanticVersion, RefusesWhatIsNotSemver) {
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3-01",
                           "1.2.3-a..b", "1.2.3+", "1.2.3+a..b", "1.2.3-a_b", " 1.2.3", "1.2.3 ", "-1.2.3", "1.2.x",
                           "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(text)) << '"' << text << '"';
  }
  auto version = parse_semantic_version("1.2.3-rc.01a+build-7.x");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->preRelease, (std::vector<std::string>{"rc", "01a"}));
  EXPECT_EQ(version->build, "build-7.x");
}

}  // namespace
}  // namespace velmora
