#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "platform/Audio/PulseAudioSystem.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/TestSkips.h"

#include <clocale>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

// The synthesizer through a real sound server: a private PulseAudio with a null sink, whose monitor
// records what the service plays.

namespace quillfen::synth_sound_server_test {

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "synth_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
    return app ? *app : *QCoreApplication::instance();
}

using testing::ServerAddress;
using testing::strongestFrequency;

// The pitch of a held note as the median of the strongest frequencies of five equal parts of `heard`.
// The private sound server is not scheduled in real time: on a busy machine its sink can render late
// and cut the played wave, and one cut near the middle of a single window moves that window's peak by
// a hertz and more, while every part of a note played at the wrong pitch is off.
double heldPitch(const std::vector<double>& heard, double rate, double low, double high)
{
    const std::size_t part = heard.size() / 5;
    std::vector<double> pitches;
    for (std::size_t k = 0; k < 5; ++k) {
        const auto from = heard.begin() + static_cast<std::ptrdiff_t>(k * part);
        pitches.push_back(
            strongestFrequency(std::vector<double>(from, from + static_cast<std::ptrdiff_t>(part)), rate, low, high));
    }
    std::nth_element(pitches.begin(), pitches.begin() + 2, pitches.end());
    return pitches[2];
}

TEST(SynthSoundServerEndToEndTest, PlayedNoteReachesTheSinkAtItsPitch)
{
    const std::string pulseaudio = testing::findProgram("pulseaudio");
    if (pulseaudio.empty())
        SKIP_WITHOUT_PEER() << "pulseaudio is not installed: the private sound server cannot be started";
    application();
    testing::PrivateSoundServer server(pulseaudio, {false, true});
    ASSERT_TRUE(server.ready()) << "the private sound server did not start";
    ServerAddress address(server.address());

    auto audio = std::make_shared<PulseAudioSystem>();
    ASSERT_TRUE(testing::waitUntil(
        [&] { return !audio->devices(AudioDeviceDirection::output).empty(); }, std::chrono::seconds(10)));
    const auto outputs = audio->devices(AudioDeviceDirection::output);
    ASSERT_EQ(outputs.size(), 1U);
    EXPECT_EQ(outputs[0].id, "speakers");
    EXPECT_EQ(outputs[0].channels, 2);
    EXPECT_EQ(audio->defaultDevice(AudioDeviceDirection::output), "speakers");
    bool monitorListed = false;
    for (const auto& input : audio->devices(AudioDeviceDirection::input))
        monitorListed = monitorListed || (input.id == "speakers.monitor" && input.isMonitor);
    EXPECT_TRUE(monitorListed);

    auto defaults = SettingsStore::inMemory();
    SynthesizerService synthesizer(defaults.get(), SynthesizerService::Services{audio, nullptr, nullptr});
    synthesizer.applySound({SynthInstrument::tidalOrgan, 0, 1, 0, 0, 0, 0.8});

    std::string error;
    AudioCaptureRequest request;
    request.streamName = "Synthesizer test monitor";
    request.device = "speakers.monitor";
    request.sampleRate = 48000;
    request.channels = 1;
    request.fragmentBytes = 4096;
    auto monitor = audio->openCapture(request, error);
    ASSERT_TRUE(monitor) << error;

    synthesizer.setActive(true);
    ASSERT_EQ(synthesizer.audioError.peek(), std::nullopt);
    synthesizer.pressNote(69, 127);

    // Up to 5 s of the monitor; keep 1 s once the note has sounded for 0.4 s (past its decay).
    std::vector<double> heard;
    int loudChunks = 0;
    std::vector<std::int16_t> chunk(2048);
    for (int i = 0; i < 120 && heard.size() < 48000; ++i) {
        ASSERT_EQ(monitor->read(chunk.data(), chunk.size() * 2), std::nullopt);
        double peak = 0;
        for (const auto s : chunk)
            peak = std::max(peak, std::abs(s / 32768.0));
        if (peak > 0.01)
            ++loudChunks;
        if (loudChunks > 10) {
            for (const auto s : chunk)
                heard.push_back(s / 32768.0);
        }
    }
    synthesizer.releaseNote(69);
    synthesizer.setActive(false);
    ASSERT_GE(heard.size(), 48000U) << "the note did not reach the sink's monitor";
    heard.resize(48000);
    EXPECT_NEAR(heldPitch(heard, 48000, 300, 600), 440, 1.5);
}

TEST(SynthSoundServerEndToEndTest, WithoutASoundServerTheServiceReportsItAndRunsOn)
{
    application();
    testing::TemporaryDirectory nowhere;
    ServerAddress address("unix:" + nowhere.file("no-server"));
    auto defaults = SettingsStore::inMemory();
    auto audio = std::make_shared<PulseAudioSystem>();
    EXPECT_TRUE(audio->devices(AudioDeviceDirection::output).empty());
    EXPECT_EQ(audio->defaultDevice(AudioDeviceDirection::output), "");
    SynthesizerService synthesizer(defaults.get(), SynthesizerService::Services{audio, nullptr, nullptr});
    synthesizer.setActive(true);
    EXPECT_TRUE(synthesizer.isActive.peek());
    ASSERT_TRUE(synthesizer.audioError.peek());
    EXPECT_NE(synthesizer.audioError.peek()->find("sound server"), std::string::npos) << *synthesizer.audioError.peek();
    synthesizer.pressNote(60, 100);
    synthesizer.releaseNote(60);
    synthesizer.setActive(false);
}

} // namespace quillfen::synth_sound_server_test
