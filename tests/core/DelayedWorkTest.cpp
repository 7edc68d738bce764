#include "core/DelayedWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(DelayedWork, RunsOnceWhenItsTimeComesOnAThreadOfItsOwn)
{
    std::atomic<int> runs = 0;
    std::atomic<bool> elsewhere = false;
    const auto made = Clock::now();
    std::atomic<Clock::time_point> ran{};
    const auto caller = std::this_thread::get_id();
    {
        DelayedWork work(100ms, [&] {
            elsewhere = std::this_thread::get_id() != caller;
            ran = Clock::now();
            ++runs;
        });
        for (const auto end = Clock::now() + 10s; runs == 0 && Clock::now() < end;) {
            std::this_thread::sleep_for(5ms);
        }
        std::this_thread::sleep_for(200ms); // a second run would come by now
    }
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(elsewhere);
    EXPECT_GE(ran.load() - made, 100ms);
}

// An owner that ends before the work's time (a program quitting early): the work is not done, and the
// owner's end neither waits out the delay nor leaves a thread behind.
TEST(DelayedWork, EndedBeforeItsTimeTheWorkIsNotDone)
{
    for (const bool explicitly : {true, false}) {
        SCOPED_TRACE(explicitly ? "cancelled" : "destroyed");
        std::atomic<int> runs = 0;
        const auto started = Clock::now();
        {
            auto work = std::make_unique<DelayedWork>(10min, [&] { ++runs; });
            if (explicitly) {
                work->cancel();
                std::this_thread::sleep_for(50ms);
                EXPECT_EQ(runs, 0);
            }
            work.reset();
        }
        EXPECT_LT(Clock::now() - started, 5s);
        EXPECT_EQ(runs, 0);
    }
}

TEST(DelayedWork, CancellingWhileTheWorkRunsWaitsForItsEnd)
{
    std::atomic<bool> started = false;
    std::atomic<bool> finished = false;
    DelayedWork work(0ms, [&] {
        started = true;
        std::this_thread::sleep_for(300ms);
        finished = true;
    });
    for (const auto end = Clock::now() + 10s; !started && Clock::now() < end;) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(started);
    work.cancel();
    EXPECT_TRUE(finished);
    work.cancel(); // a second cancel, and the destructor after it, have nothing left to do
}

} // namespace
} // namespace quillfen
