// The sound server's connection (its main loop's thread) lives only while something uses it: a stream,
// a query, or an observer of the devices. A program that played a sound and stopped does not keep the
// thread for the rest of its run.
#include "platform/Audio/AudioSystem.h"
#include "platform/Audio/PulseAudioSystem.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quillfen::pulse_audio_session_test {

using namespace std::chrono_literals;

namespace {

// The threads of libpulse's threaded main loop in this process.
int loopThreads()
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == "threaded-ml" ? 1 : 0;
    }
    return count;
}

} // namespace

TEST(PulseAudioSession, TheServersThreadEndsWithTheLastStreamUnlessDevicesAreObserved)
{
    const std::string pulseaudio = testing::findProgram("pulseaudio");
    if (pulseaudio.empty()) {
        if (std::getenv("CI"))
            FAIL() << "pulseaudio is not installed: the private sound server cannot be started";
        GTEST_SKIP() << "pulseaudio is not installed: the private sound server cannot be started";
    }
    testing::PrivateSoundServer server(pulseaudio, {false, true});
    ASSERT_TRUE(server.ready()) << "the private sound server did not start";
    testing::ServerAddress address(server.address());
    PulseAudioSystem audio;
    const int before = loopThreads();

    // A query connects and lets go.
    ASSERT_TRUE(testing::waitUntil([&] { return !audio.devices(AudioDeviceDirection::output).empty(); }, 10s));
    EXPECT_EQ(loopThreads(), before);

    // A stream holds the connection while it lives, playing or paused.
    std::atomic<int> rendered{0};
    auto stream = audio.makeOutputStream(
        "Session test", AudioStreamFormat{48000, 2}, [&](float* const* channels, int count, std::size_t frames) {
            for (int c = 0; c < count; ++c)
                std::fill(channels[c], channels[c] + frames, 0.0F);
            rendered.fetch_add(1);
        });
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->start(), std::nullopt);
    EXPECT_TRUE(testing::waitUntil([&] { return rendered.load() > 0; }, 10s));
    EXPECT_EQ(loopThreads(), before + 1);
    stream->pause();
    EXPECT_EQ(loopThreads(), before + 1);
    stream.reset();
    EXPECT_EQ(loopThreads(), before) << "the last stream took the connection with it";

    // An observer of the devices keeps it, streams or not, until it goes.
    auto observation = audio.observeDevices([] {});
    EXPECT_EQ(loopThreads(), before + 1);
    auto second = audio.makeOutputStream(
        "Session test", AudioStreamFormat{48000, 2}, [](float* const* channels, int count, std::size_t frames) {
            for (int c = 0; c < count; ++c)
                std::fill(channels[c], channels[c] + frames, 0.0F);
        });
    ASSERT_EQ(second->start(), std::nullopt);
    EXPECT_EQ(loopThreads(), before + 1) << "one connection for both";
    second.reset();
    EXPECT_EQ(loopThreads(), before + 1);
    observation.reset();
    EXPECT_EQ(loopThreads(), before);
}

} // namespace quillfen::pulse_audio_session_test
