/*
 * Checks how captured audio chunks queue behind a slow connection, that a start signal is taken
 * once, and how an idle countdown restarts, stops and fires. The sender tests hold each send
 * suspended until they release it, and run the Qt event loop between steps so that queued work can
 * proceed. The timer tests use a manual clock, so minutes pass without waiting; events are
 * processed after each advance.
 */
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeAudioSender.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceIdleTimer.h"
#include "tests/Quillfen/RealtimeVoice/VoiceTestApplication.h"
#include "tests/support/QtEventLoopWaits.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <coroutine>
#include <string>
#include <thread>
#include <vector>

namespace quillfen::voice_sender_test {

using namespace std::chrono_literals;

using voice_test::application;

// A connection whose sends finish only when the test lets them: it logs each chunk as its send begins.
struct SlowConnection {
    std::vector<std::string> started;
    // Holds one suspended send only. A second send starting early would overwrite the handle, and
    // the first could then no longer be resumed.
    std::coroutine_handle<> pending;
    int finished = 0;

    struct Gate {
        SlowConnection& connection;
        // Returning false makes every send suspend, so none can finish before release() is called.
        bool await_ready() { return false; }
        void await_suspend(std::coroutine_handle<> handle) { connection.pending = handle; }
        void await_resume() { ++connection.finished; }
    };
    // The chunk is taken by value so that it belongs to the coroutine and does not depend on the
    // caller's string.
    QCoro::Task<> send(std::string chunk)
    {
        started.push_back(std::move(chunk));
        co_await Gate{*this};
    }
    void release()
    {
        // The handle is cleared before resuming, because resuming may lead straight to the next
        // send, which stores its own handle here. Clearing it afterwards would lose that one.
        auto handle = std::exchange(pending, {});
        ASSERT_TRUE(handle);
        handle.resume();
    }
};

class RealtimeVoiceSenderTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }
    // A fixed wait, not a wait for a condition, because some tests must show that nothing further
    // happens.
    void settle() { quillfen::testing::runEventsFor(30ms); }

    SlowConnection connection;
};

TEST_F(RealtimeVoiceSenderTest, KeepsTheNewestEightWhileASendRunsAndSendsInOrder)
{
    XAIRealtimeAudioSender sender([this](std::string chunk) { return connection.send(std::move(chunk)); });
    sender.send("first");
    settle();
    ASSERT_EQ(connection.started, std::vector<std::string>{"first"});
    // Nine more from the capture thread while "first" is on its way, with an empty one among them.
    std::thread capture([&] {
        for (int i = 1; i <= 9; ++i) {
            sender.send("c" + std::to_string(i));
            // The empty chunk must not take a place in the queue. If it did, the newest eight
            // would begin at c3 and c2 would be missing below.
            if (i == 4)
                sender.send(std::string());
        }
    });
    capture.join();
    settle();
    EXPECT_EQ(connection.started.size(), 1U) << "a second send began before the first ended";
    for (int i = 0; i < 9 && connection.pending; ++i) {
        connection.release();
        settle();
    }
    // With "first" running, c1 to c9 compete for eight places, so the oldest, c1, is dropped. That
    // makes 1 + 8 = 9 sends.
    EXPECT_EQ(connection.started, (std::vector<std::string>{"first", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"}));
    EXPECT_EQ(connection.finished, 9);
    sender.finish();
    settle();
}

TEST_F(RealtimeVoiceSenderTest, FinishDropsWaitingChunksAndLetsTheRunningSendEnd)
{
    auto sender = std::make_unique<XAIRealtimeAudioSender>(
        [this](std::string chunk) { return connection.send(std::move(chunk)); });
    sender->send("running");
    settle();
    sender->send("waiting 1");
    sender->send("waiting 2");
    sender->finish();
    sender->send("after");
    // The sender is destroyed while its send is still suspended. Releasing it afterwards shows
    // that the running send can end without the sender.
    sender.reset();
    connection.release();
    settle();
    EXPECT_EQ(connection.started, std::vector<std::string>{"running"});
    EXPECT_EQ(connection.finished, 1);
}

TEST(RealtimeVoiceCaptureStartSignalTest, ExactlyOneOfManyThreadsTakesIt)
{
    // A fresh signal in each round gives the four threads repeated chances to collide.
    for (int round = 0; round < 20; ++round) {
        XAIRealtimeCaptureStartSignal signal;
        std::atomic<int> taken{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] { taken += signal.take() ? 1 : 0; });
        for (auto& thread : threads)
            thread.join();
        ASSERT_EQ(taken.load(), 1);
        EXPECT_FALSE(signal.take());
    }
}

class RealtimeVoiceIdleTimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        timer.onTimeout = [this] { ++timeouts; };
        timer.timeout = 180s;
        timer.setMonitoring(true);
    }
    void advance(std::chrono::nanoseconds by)
    {
        // Moving the clock is followed by a pass of the event loop, so that a timeout delivered as
        // an event arrives before the test checks the count.
        clock->advance(by);
        QCoreApplication::processEvents();
    }

    // Declared before the timer because members are initialised in order and the timer is built
    // from it.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    XAIRealtimeVoiceIdleTimer timer{clock};
    int timeouts = 0;
};

TEST_F(RealtimeVoiceIdleTimerTest, FiresOnceAfterTheTimeoutAndRestartsFromFullLength)
{
    timer.restart();
    EXPECT_TRUE(timer.isCounting());
    advance(179s);
    // User input at 2:59 starts a fresh three minutes.
    timer.restart();
    // Now at 181 s, past the first deadline of 180 s. The restart at 179 s moved it to 359 s, so
    // 358 s is still quiet and the next second fires.
    advance(2s);
    EXPECT_EQ(timeouts, 0);
    advance(177s);
    EXPECT_EQ(timeouts, 0);
    advance(1s);
    EXPECT_EQ(timeouts, 1);
    EXPECT_FALSE(timer.isCounting());
    advance(600s);
    EXPECT_EQ(timeouts, 1);
}

TEST_F(RealtimeVoiceIdleTimerTest, NeverCountsWithoutTimeoutOrMonitoring)
{
    timer.timeout.reset();
    timer.restart();
    EXPECT_FALSE(timer.isCounting());
    timer.timeout = 180s;
    timer.setMonitoring(false);
    timer.restart();
    EXPECT_FALSE(timer.isCounting());
    advance(400s);
    EXPECT_EQ(timeouts, 0);
}

TEST_F(RealtimeVoiceIdleTimerTest, StopEndsTheCountdownUntilTheNextRestart)
{
    timer.restart();
    const auto generation = timer.generation();
    advance(100s);
    timer.stop();
    // The generation changes on stop, which distinguishes the ended countdown from a later one.
    EXPECT_NE(timer.generation(), generation);
    EXPECT_FALSE(timer.isMonitoring());
    EXPECT_FALSE(timer.isCounting());
    advance(400s);
    EXPECT_EQ(timeouts, 0);
    // Stopping also switched monitoring off, so restart() alone would not count again.
    timer.setMonitoring(true);
    timer.restart();
    advance(180s);
    EXPECT_EQ(timeouts, 1);
}

TEST_F(RealtimeVoiceIdleTimerTest, DestroyedTimerNeverCallsBack)
{
    auto own = std::make_unique<XAIRealtimeVoiceIdleTimer>(clock);
    own->onTimeout = [this] { ++timeouts; };
    own->timeout = 1s;
    own->setMonitoring(true);
    own->restart();
    own.reset();
    // The fixture still holds the clock, so time can pass the deadline after the timer is gone.
    // The fixture's own timer was never restarted and cannot add to the count.
    advance(5s);
    EXPECT_EQ(timeouts, 0);
}

} // namespace quillfen::voice_sender_test
