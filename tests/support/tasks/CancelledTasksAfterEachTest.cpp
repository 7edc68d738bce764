// Linked into every suite of the application's folders. A model destroyed by a test cancels its
// tasks, but a cancelled task that waits on a timer or a queued call ends only on a later turn of the
// event loop; a test that ends straight after would leave its frame waiting for good. After each test
// the loop turns until every cancelled task has ended, so that no test's tasks run into the next one
// and none is left behind when the program exits.

#include "Quillfen/Foundation/CancelledTasks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>

namespace quillfen::testing {
namespace {

void endCancelledTasks(const std::string& of)
{
    if (!drainCancelledTasks(std::chrono::seconds(5)))
        std::cerr << "Cancelled tasks of " << of << " were still waiting after 5 s" << std::endl;
}

class CancelledTasksEnd final : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        endCancelledTasks(std::string(test.test_suite_name()) + "." + test.name());
    }
    // After the suite's own tear-down, for what it made for all its tests.
    void OnTestSuiteEnd(const ::testing::TestSuite& suite) override { endCancelledTasks(suite.name()); }
};

[[maybe_unused]] const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CancelledTasksEnd);
    return true;
}();

} // namespace
} // namespace quillfen::testing
