#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A suite whose SetUpTestSuite failed has its tests reported as skipped, and CTest takes a skip line over the exit
// status: the tests would count as skipped, never as failed. The program stops at the first such test instead, with
// the failure's exit status and before any skip line is printed.
class SuiteSetupFailures : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& test) override {
    const testing::TestSuite* suite = testing::UnitTest::GetInstance()->current_test_suite();
    if (suite == nullptr || !suite->ad_hoc_test_result().Failed()) return;
    std::printf("[  FAILED  ] %s.%s: the suite's SetUpTestSuite failed (its message is above)\n", test.test_suite_name(),
                test.name());
    std::fflush(stdout);
    std::_Exit(1);
  }
};

const bool kInstalled = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new SuiteSetupFailures);
  return true;
}();

}  // namespace
