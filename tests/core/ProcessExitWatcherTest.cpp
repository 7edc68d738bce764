/*
 * Checks that ProcessExitWatcher::waitForExit blocks until a process is gone, returns at once for
 * ids it cannot watch, and sits through signals. The waits run on other threads where a test needs
 * a time limit or must act meanwhile.
 */
#include "core/power/ProcessExitWatcher.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillfen {
namespace {

using namespace std::chrono_literals;

// Runs the wait on another thread; true when it returned within `limit`.
bool returnsWithin(std::int32_t pid, std::chrono::milliseconds limit)
{
    // The future of std::async waits in its destructor, so a false result reaches the caller only
    // after the wait has ended after all.
    auto done = std::async(std::launch::async, [pid] { ProcessExitWatcher::waitForExit(pid); });
    return done.wait_for(limit) == std::future_status::ready;
}

TEST(ProcessExitWatcherTest, ReturnsAtOnceForIdsItCannotWatch)
{
    for (std::int32_t pid : {0, 1, -5}) {
        EXPECT_TRUE(returnsWithin(pid, 1s)) << pid;
    }
    // A process that has exited and been reaped.
    testing::Subprocess gone({"/bin/true"});
    ASSERT_TRUE(gone.waitForExit(5s).has_value());
    EXPECT_TRUE(returnsWithin(gone.pid(), 1s));
}

TEST(ProcessExitWatcherTest, ReturnsWhenAWatchedChildExits)
{
    testing::Subprocess child({"/bin/sleep", "0.5"});
    ASSERT_TRUE(child.started());
    const auto start = std::chrono::steady_clock::now();
    ProcessExitWatcher::waitForExit(child.pid());
    const auto waited = std::chrono::steady_clock::now() - start;
    // The clock starts after the child does, so slightly less than its 0.5 seconds may be
    // measured; 300ms leaves room for that.
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 5s);
}

TEST(ProcessExitWatcherTest, ASignalDoesNotEndTheWait)
{
    // A handler without SA_RESTART makes the signal interrupt poll() with EINTR.
    struct sigaction action { };
    action.sa_handler = [](int) {};
    struct sigaction old { };
    ::sigaction(SIGUSR1, &action, &old);

    testing::Subprocess child({"/bin/sleep", "30"});
    std::promise<pthread_t> threadID;
    auto waiting = std::async(std::launch::async, [&] {
        // Handed over so the main thread can aim signals at exactly this thread.
        threadID.set_value(::pthread_self());
        ProcessExitWatcher::waitForExit(child.pid());
    });
    const pthread_t waiter = threadID.get_future().get();
    // Gives the waiter time to get from publishing its id into the blocking wait.
    std::this_thread::sleep_for(100ms);
    for (int i = 0; i < 5; ++i) {
        ::pthread_kill(waiter, SIGUSR1);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
    // Also needed for the end of the test: `waiting` would otherwise block in its destructor until
    // the 30 second sleep is over.
    child.kill(SIGKILL);
    EXPECT_EQ(waiting.wait_for(5s), std::future_status::ready);
    ::sigaction(SIGUSR1, &old, nullptr);
}

} // namespace
} // namespace quillfen
