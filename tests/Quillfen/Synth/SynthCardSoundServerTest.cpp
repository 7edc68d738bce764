#include "Quillfen/Synth/SynthesizerService.h"
#include "Quillfen/Synth/Views/DesktopSynthesizerModule.h"
#include "Quillfen/Synth/Views/SynthControls.h"
#include "platform/Audio/PulseAudioSystem.h"
#include "tests/Quillfen/RealtimeVoice/SoundServerMeasures.h"
#include "tests/support/PrivateSoundServer.h"

#include "SynthViewsTestModel.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The synthesizer card over a private PulseAudio with a null sink: the synthesizer's stream is
// corked while nothing sounds, and a note on the card's keyboard opens it again and is heard on the
// sink's monitor.

namespace quillfen::synth_card_sound_server_test {

using namespace std::chrono_literals;
using quillfen::synthviewstesting::processSynthEvents;
using quillfen::synthviewstesting::SynthViewsTestModel;
using testing::ServerAddress;
constexpr double rate = voice_test::MonitorRecorder::rate;

// "yes" or "no" from the sound server's "Corked:" line of the synthesizer's stream; empty while the
// server lists no such stream.
std::string synthesizerStreamCorked(const std::string& server)
{
    const auto answers = testing::playbackStreamsCorked(server, "Zentrova Synthesizer");
    return answers.empty() ? std::string() : answers.back();
}

void sendMouse(QWidget* target, QEvent::Type type, QPointF at)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

TEST(SynthCardSoundServerTest, TheStreamIsCorkedWhileNothingSoundsAndANoteOnTheCardsKeyboardIsHeard)
{
    const std::string pulseaudio = testing::findProgram("pulseaudio");
    if (pulseaudio.empty() || testing::findProgram("pactl").empty()) {
        if (std::getenv("CI") != nullptr)
            FAIL() << "pulseaudio and pactl are needed for the private sound server";
        GTEST_SKIP() << "pulseaudio and pactl are not installed: the private sound server cannot be started";
    }
    testing::PrivateSoundServer server(pulseaudio, {false, true});
    ASSERT_TRUE(server.ready()) << "the private sound server did not start";
    ServerAddress address(server.address());
    auto audio = std::make_shared<PulseAudioSystem>();
    ASSERT_TRUE(testing::waitUntil([&] { return !audio->devices(AudioDeviceDirection::output).empty(); }, 10s));

    SynthViewsTestModel fixture(audio);
    SynthesizerService& synth = fixture.model->synthesizer();
    synth.applySound({SynthInstrument::tidalOrgan, 0, 1, 0, 0, 0, 0.8});
    {
        DesktopSynthesizerModule card(*fixture.model, DesktopDashboardPalette::darkWallpaper(), 1.0);
        card.resize(330, 174);
        card.show();
        processSynthEvents();
        ASSERT_TRUE(synth.isActive.peek());
        ASSERT_EQ(synth.audioError.peek(), std::nullopt);
        EXPECT_TRUE(testing::waitUntil([&] { return synthesizerStreamCorked(server.address()) == "no"; }, 10s))
            << "the stream plays once the card switches the synthesizer on";

        // Two seconds without a note, on the service's clock.
        fixture.clock->advance(1s);
        fixture.clock->advance(1s);
        processSynthEvents();
        EXPECT_TRUE(synth.outputRestsWhileQuiet());
        EXPECT_FALSE(synth.hasMeterTimer()) << "the meter stops with the output";
        EXPECT_TRUE(testing::waitUntil([&] { return synthesizerStreamCorked(server.address()) == "yes"; }, 10s));

        // A4 on the card's keyboard (its octave starts at C4).
        SynthMiniKeyboard* keyboard = card.keyboard();
        ASSERT_NE(keyboard, nullptr);
        const auto range = keyboard->noteRange();
        ASSERT_LE(range.first, 69);
        ASSERT_GE(range.second, 69);
        QPointF keyCentre;
        for (const auto& key : synthKeyboardLayout(range.first, range.second, keyboard->width(), keyboard->height())) {
            if (key.note == 69)
                keyCentre = QPointF(key.rect.center().x(), key.rect.bottom() - 4);
        }
        // The monitor heard from before the key: a quarter of a second of the resting stream first.
        std::string error;
        voice_test::MonitorRecorder monitor(*audio, "speakers.monitor", error);
        ASSERT_TRUE(monitor.isRecording()) << error;
        ASSERT_TRUE(testing::waitUntil([&] { return monitor.heardSamples() >= rate / 4; }, 10s))
            << "the monitor delivered nothing";
        const std::size_t pressedAt = monitor.heardSamples();
        sendMouse(keyboard, QEvent::MouseButtonPress, keyCentre);
        EXPECT_EQ(keyboard->pressedNote(), 69);
        EXPECT_FALSE(synth.outputRestsWhileQuiet());
        EXPECT_TRUE(synth.hasMeterTimer());
        EXPECT_EQ(synthesizerStreamCorked(server.address()), "no") << "the stream opens before the note is handed on";

        // The key held until half a second of the note was heard.
        std::size_t soundedAt = 0;
        EXPECT_TRUE(testing::waitUntil(
            [&] {
                const std::vector<double> heard = monitor.samples();
                if (soundedAt == 0) {
                    const auto loud = std::find_if(heard.begin() + static_cast<std::ptrdiff_t>(pressedAt), heard.end(),
                        [](double x) { return std::fabs(x) > 0.05; });
                    soundedAt = loud == heard.end() ? 0 : static_cast<std::size_t>(loud - heard.begin());
                }
                return soundedAt != 0 && heard.size() >= soundedAt + rate / 2;
            },
            10s))
            << "the note never reached the sink's monitor (loudest " << monitor.loudest() << ")";
        sendMouse(keyboard, QEvent::MouseButtonRelease, keyCentre);
        const std::vector<double> heard = monitor.samples();
        monitor.stop();
        ASSERT_NE(soundedAt, 0U);

        // Silence until the key, A4 after it. The press is placed by what the monitor had delivered by
        // then, so the delay counts the monitor's own delivery on top of the stream's resuming and its
        // buffer.
        const std::vector<double> before(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(pressedAt));
        EXPECT_LT(*std::max_element(
                      before.begin(), before.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); }),
            1e-3)
            << "something sounded before the key";
        const double delay = static_cast<double>(soundedAt - pressedAt) / rate;
        EXPECT_LT(delay, 0.15) << "the note sounded " << delay << " s after the key";
        const std::vector<double> note(heard.begin() + static_cast<std::ptrdiff_t>(soundedAt), heard.end());
        EXPECT_NEAR(testing::strongestFrequency(voice_test::withoutGaps(note, rate), rate, 400, 480), 440, 2)
            << "the note heard is not A4";
    }
    synth.setActive(false);
}

} // namespace quillfen::synth_card_sound_server_test
