/*
 * Runs captures over scripted streams and, in the last test, over a PulseAudio server that is
 * suspended in mid-capture. The scripted stream hands out a set number of blocks and then parks
 * its reader, so a test can wait for that state before it calls stop. Handlers and stream share
 * ownership of the counters, and the use count afterwards shows which of them are gone. A stream
 * is moved into the capture at start, so the raw pointer a test keeps is good only while the
 * capture's thread still owns the stream.
 */
#include "platform/Audio/AudioCaptureThread.h"
#include "platform/Audio/AudioSystem.h"
#include "platform/Audio/PulseAudioSystem.h"
#include "tests/support/PrivateSoundServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

// Reading a capture on a thread of its own: stopping interrupts a read that waits, joins the thread
// within its bound, and hands nothing on afterwards, also when the sound server has stopped answering.

namespace quillfen::audio_capture_thread_test {

using namespace std::chrono_literals;

// A stream whose reads give `blocks` blocks of ones, then wait: until interrupted when it `honours`
// interrupts, else until the test opens its gate (a read stuck in a call that nothing can end).
class WaitingStream final : public AudioCaptureStream {
public:
    // `keepsake` lives as long as the stream.
    WaitingStream(int blocks, bool honours, std::shared_ptr<void> keepsake = nullptr)
        : m_blocks(blocks)
        , m_honours(honours)
        , m_keepsake(std::move(keepsake))
    {
    }
    std::optional<std::string> read(void* data, std::size_t byteCount) override
    {
        std::unique_lock lock(m_mutex);
        if (m_blocks > 0) {
            --m_blocks;
            // Fills the block with ones, which the handler from counting() looks for in the first
            // byte.
            std::memset(data, 1, byteCount);
            return std::nullopt;
        }
        // Set under the lock that the wait below releases, so once waitUntilWaiting has seen the
        // flag, a following interrupt() or open() cannot slip in before the wait and be lost.
        m_waiting = true;
        m_changed.notify_all();
        // When interrupts are not honoured, m_interrupted alone leaves this condition false and
        // only open() ends the wait.
        m_changed.wait(lock, [&] { return (m_honours && m_interrupted) || m_open; });
        // A reader let go by open() still reports an interrupt that came earlier, because the flag
        // is not cleared.
        if (m_interrupted)
            return std::string("interrupted");
        return std::nullopt;
    }
    void interrupt() override
    {
        std::lock_guard lock(m_mutex);
        m_interrupted = true;
        m_changed.notify_all();
    }
    bool waitUntilWaiting()
    {
        std::unique_lock lock(m_mutex);
        // False after ten seconds without a parked reader. The flag stays set once raised, so
        // later calls return at once.
        return m_changed.wait_for(lock, 10s, [&] { return m_waiting; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_blocks;
    bool m_honours;
    bool m_waiting = false;
    bool m_interrupted = false;
    bool m_open = false;
    // Released with the stream, so the use count of the object it shares tells a test when the
    // stream has been destroyed.
    std::shared_ptr<void> m_keepsake;
};

struct Counts {
    // Atomic because the handlers add to it while the test reads it from its own thread.
    std::atomic<int> blocks{0};
    std::atomic<int> ends{0};
};

// Both handlers copy the shared pointer, so a live set of handlers adds two to its use count.
AudioCaptureThread::Handlers counting(const std::shared_ptr<Counts>& counts)
{
    AudioCaptureThread::Handlers handlers;
    handlers.onBlock = [counts](const std::uint8_t* bytes, std::size_t count) {
        // Eight is the block size the tests pass to start, so a block of another size or without
        // the stream's ones goes uncounted.
        if (count == 8 && bytes[0] == 1)
            counts->blocks += 1;
    };
    handlers.onEnded = [counts](const std::string&) { counts->ends += 1; };
    return handlers;
}

TEST(AudioCaptureThreadTest, StopInterruptsAWaitingReadAndJoins)
{
    auto stream = std::make_unique<WaitingStream>(3, true);
    WaitingStream* waiting = stream.get();
    auto counts = std::make_shared<Counts>();
    AudioCaptureThread capture;
    capture.start(std::move(stream), 8, "test-capture", counting(counts));
    ASSERT_TRUE(capture.isRunning());
    ASSERT_TRUE(waiting->waitUntilWaiting());
    EXPECT_TRUE(capture.stop(10s)) << "joined";
    EXPECT_FALSE(capture.isRunning());
    // The stream parks on its fourth read, after three blocks.
    EXPECT_EQ(counts->blocks.load(), 3);
    EXPECT_EQ(counts->ends.load(), 0) << "a stop is not the stream's end";
    EXPECT_FALSE(capture.stop()) << "a second stop has nothing to do";
}

TEST(AudioCaptureThreadTest, AReadThatIgnoresTheInterruptIsLeftBehindWithinTheBound)
{
    auto counts = std::make_shared<Counts>();
    auto stream = std::make_unique<WaitingStream>(1, false, counts);
    WaitingStream* waiting = stream.get();
    {
        AudioCaptureThread capture;
        capture.start(std::move(stream), 8, "test-capture", counting(counts));
        ASSERT_TRUE(waiting->waitUntilWaiting());
        EXPECT_FALSE(capture.stop(50ms)) << "not joined: the read never came back";
        // Before the stop there were four owners: the test's pointer, the two handlers and the
        // stream's keepsake. Dropping the handlers leaves two.
        EXPECT_EQ(counts.use_count(), 2) << "the handlers went with the stop, the stream stays with its thread";
    }
    // The stream still lives with its thread: once its read comes back, nothing is handed on and
    // the thread ends by itself.
    waiting->open();
    EXPECT_TRUE(testing::waitUntil([&] { return counts.use_count() == 1; }, 10s)) << "the stream went with its thread";
    EXPECT_EQ(counts->blocks.load(), 1);
    EXPECT_EQ(counts->ends.load(), 0);
}

TEST(AudioCaptureThreadTest, AStreamThatFailsEndsTheCaptureOnce)
{
    class Failing final : public AudioCaptureStream {
    public:
        std::optional<std::string> read(void*, std::size_t) override { return std::string("gone"); }
    };
    // The handler refers to the mutex and the list, so both are declared before the capture and
    // outlive it.
    std::mutex mutex;
    std::vector<std::string> ends;
    AudioCaptureThread::Handlers handlers;
    handlers.onEnded = [&](const std::string& failure) {
        std::lock_guard lock(mutex);
        ends.push_back(failure);
    };
    AudioCaptureThread capture;
    capture.start(std::make_unique<Failing>(), 8, "test-capture", std::move(handlers));
    EXPECT_TRUE(testing::waitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return !ends.empty();
        },
        10s));
    // The stream's failure does not reset the running state; that takes a stop, which here still
    // has a thread to join.
    EXPECT_TRUE(capture.isRunning()) << "until stopped";
    EXPECT_TRUE(capture.stop());
    EXPECT_EQ(ends, std::vector<std::string>{"gone"});
}

TEST(AudioCaptureThreadTest, ACaptureOfAServerThatStoppedAnsweringStopsWithinASecond)
{
    const std::string pulseaudio = testing::findProgram("pulseaudio");
    if (pulseaudio.empty()) {
        // A missing server is a failure on CI, where a skip could go unnoticed, and a skip
        // elsewhere.
        if (std::getenv("CI"))
            FAIL() << "pulseaudio is not installed: the private sound server cannot be started";
        GTEST_SKIP() << "pulseaudio is not installed: the private sound server cannot be started";
    }
    testing::PrivateSoundServer server(pulseaudio, {true, true});
    ASSERT_TRUE(server.ready()) << "the private sound server did not start";
    testing::ServerAddress address(server.address());
    PulseAudioSystem audio;
    ASSERT_TRUE(testing::waitUntil([&] { return !audio.defaultOutputMonitor().empty(); }, 10s));

    for (const char* device : {"speakers.monitor", "microphone"}) {
        AudioCaptureRequest request;
        request.streamName = "Capture thread test";
        request.device = device;
        std::string error;
        auto stream = audio.openCapture(request, error);
        ASSERT_TRUE(stream) << device << ": " << error;
        auto counts = std::make_shared<Counts>();
        AudioCaptureThread::Handlers handlers;
        handlers.onBlock = [counts](const std::uint8_t*, std::size_t) { counts->blocks += 1; };
        handlers.onEnded = [counts](const std::string&) { counts->ends += 1; };
        AudioCaptureThread capture;
        capture.start(std::move(stream), request.fragmentBytes, "test-capture", std::move(handlers));
        // Blocks are required from the monitor alone; the microphone may be waiting from the
        // start.
        if (std::string(device) == "speakers.monitor") {
            EXPECT_TRUE(testing::waitUntil([&] { return counts->blocks.load() > 0; }, 10s)) << "the monitor delivers";
        }

        // From here the server cannot answer, so the stop has to succeed without its help.
        server.suspend();
        testing::waitUntilReadingWaits([&] { return long(counts->blocks.load()); });
        const auto before = std::chrono::steady_clock::now();
        const bool joined = capture.stop(5s);
        const auto took = std::chrono::steady_clock::now() - before;
        // Resumed before the checks, so that the next device is opened on a server that answers.
        server.resume();
        EXPECT_TRUE(joined) << device << ": the waiting read was interrupted";
        // Tighter than the five seconds given to stop, so a stop that merely ran out its bound
        // would fail here.
        EXPECT_LT(took, 1s) << device;
        const int blocks = counts->blocks.load();
        EXPECT_EQ(counts->ends.load(), 0) << device;
        EXPECT_EQ(counts.use_count(), 1) << device << ": the handlers went with the stop";
        EXPECT_EQ(counts->blocks.load(), blocks);
    }
}

} // namespace quillfen::audio_capture_thread_test
