// Two DJ decks over a private PulseAudio with a null sink: a deck's stream runs only while its track
// plays. Loaded and never played, paused, or played to its end, no deck keeps the sound server busy
// with silence.
#include "DJDeckTestTracks.h"

#include "Quillfen/DJDeck/DJDeckPlayer.h"
#include "Quillfen/Foundation/Clock.h"
#include "platform/Audio/PulseAudioSystem.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"

#include <QCoroTask>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace quillfen::dj_deck_sound_server_test {

using namespace std::chrono_literals;

// An empty list passes as well, so a deck that has opened no stream counts the same as one whose
// stream is corked.
bool allCorked(const std::vector<std::string>& streams)
{
    return std::all_of(streams.begin(), streams.end(), [](const std::string& corked) { return corked == "yes"; });
}

TEST(DJDeckSoundServerTest, NoStreamRunsWhileEveryDeckIsPaused)
{
    const std::string pulseaudio = testing::findProgram("pulseaudio");
    if (pulseaudio.empty() || testing::findProgram("pactl").empty()) {
        // Without the programs a developer's run is skipped, but with CI set in the environment it
        // fails, so the check cannot drop out of CI unnoticed.
        if (std::getenv("CI") != nullptr)
            FAIL() << "pulseaudio and pactl are needed for the private sound server";
        GTEST_SKIP() << "pulseaudio and pactl are not installed: the private sound server cannot be started";
    }
    testing::ensureWidgetApplication("djdeck_tests", "offscreen");
    testing::PrivateSoundServer server(pulseaudio, {false, true});
    ASSERT_TRUE(server.ready()) << "the private sound server did not start";
    testing::ServerAddress address(server.address());
    auto audio = std::make_shared<PulseAudioSystem>();
    // The decks are made only once the server's null sink is listed as an output, so that their
    // streams have a device to play to.
    ASSERT_TRUE(testing::waitUntil([&] { return !audio->devices(AudioDeviceDirection::output).empty(); }, 10s));

    testing::TemporaryDirectory folder;
    djdeck_tracks::DrumPattern pattern;
    pattern.sampleRate = 48000;
    // Long enough to be caught playing, and short enough to reach its end well inside the 10
    // seconds allowed below.
    pattern.seconds = 1.5;
    djdeck_tracks::writeWAV(folder.file("one.wav"), djdeck_tracks::drumPattern(pattern), 48000);
    djdeck_tracks::writeWAV(folder.file("two.wav"), djdeck_tracks::drumPattern(pattern), 48000);
    DJDeckPlayerServices services;
    services.audio = audio;
    services.clock = std::make_shared<SystemClock>();
    DJDeckPlayer one(services);
    DJDeckPlayer two(services);
    ASSERT_TRUE(QCoro::waitFor(one.load(folder.file("one.wav"))).ok());
    ASSERT_TRUE(QCoro::waitFor(two.load(folder.file("two.wav"))).ok());
    const auto streams = [&] { return testing::playbackStreamsCorked(server.address(), "Zentrova DJ deck"); };
    EXPECT_TRUE(allCorked(streams())) << "loaded, never played";

    one.togglePlayback();
    // One snapshot serves the count, and exactly one "no" is wanted: zero would mean that deck one
    // is silent, two that the idle deck runs as well.
    const std::vector<std::string> playing = streams();
    EXPECT_EQ(std::count(playing.begin(), playing.end(), "no"), 1) << "the playing deck's stream runs";
    one.pause();
    EXPECT_TRUE(allCorked(streams())) << "paused";

    // Played to its end, the deck stops by itself, and so does its stream.
    two.togglePlayback();
    // The condition runs the event loop itself on each poll, so that work queued for this thread
    // is handled while the test waits for the deck to stop.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return !two.isPlaying.peek();
        },
        10s));
    // Polled rather than read once: the deck's own flag has changed by now, but the server may
    // report the cork a little later.
    EXPECT_TRUE(testing::waitUntil([&] { return allCorked(streams()); }, 5s)) << "played to its end";
}

} // namespace quillfen::dj_deck_sound_server_test
