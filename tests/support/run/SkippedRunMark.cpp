// A test program run for a whole suite says so when every test it ran was skipped, so that CTest can
// tell such a run from one that passed (tests/support/write-test-list.py): GoogleTest's own mark of a
// skipped test is printed too when the suite's other tests pass or fail.
#include <gtest/gtest.h>

#include <cstdio>

namespace quillfen::testing {
namespace {

class SkippedRunMark final : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramEnd(const ::testing::UnitTest& run) override
    {
        if (run.skipped_test_count() > 0 && run.successful_test_count() == 0 && run.failed_test_count() == 0
            && !run.ad_hoc_test_result().Failed()) {
            std::printf("Every test of this run was skipped.\n");
            std::fflush(stdout);
        }
    }
};

[[maybe_unused]] const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SkippedRunMark);
    return true;
}();

} // namespace
} // namespace quillfen::testing
