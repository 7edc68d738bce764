/*
 * Calls the functions behind the card's text, sizes and pickers directly and compares their
 * results with exact values. Clock, size, date and meter checks pass plain numbers or dates. The
 * status, picker and recording-length checks take a service from a RecorderFixture, then change
 * its fields between calls. Those changes accumulate within a test, so an expectation depends on
 * the assignments above it and the lines can't be freely reordered.
 */
#include "Quillfen/Recorder/RecorderCardText.h"
#include "tests/Quillfen/Recorder/RecorderServiceFixture.h"

#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

// What the recorder card shows: its texts, sizes, meter segments and pickers, computed from the
// recorder service.

namespace quillfen::recorder_card_test {

using namespace RecorderCardText;
using recorder_test::RecorderFixture;

TEST(RecorderCardTest, ClockTextsAndSizes)
{
    // Minutes don't roll over into hours: 21,907 s is 365 whole minutes and 7 s. Fractions are
    // cut, not rounded, and a negative time reads as zero.
    EXPECT_EQ(elapsedText(6 * 3600 + 5 * 60 + 7), "365:07");
    EXPECT_EQ(elapsedText(-3), "00:00");
    EXPECT_EQ(elapsedText(0.9), "00:00");
    EXPECT_EQ(playbackClockText(75 * 60), "75:00");
    EXPECT_EQ(playbackClockText(3599.9), "59:59");
    struct Height {
        int recordings;
        int sources;
        double height;
    };
    // The base is 232. A second and a third source add 51 each; the first recording adds 41 and
    // the next two 23 each. Both counts stop mattering after three, so 5 recordings with 3 sources
    // and 7 with 5 both give 421.
    for (const Height h : {Height{0, 0, 232}, Height{0, 1, 232}, Height{1, 1, 273}, Height{0, 2, 283},
             Height{5, 3, 232 + 2 * 51 + 41 + 2 * 23}, Height{7, 5, 421}}) {
        EXPECT_DOUBLE_EQ(cardHeight(h.recordings, h.sources), h.height) << h.recordings << " " << h.sources;
    }
    EXPECT_DOUBLE_EQ(recentListHeight(1), 20);
    EXPECT_DOUBLE_EQ(recentListHeight(2), 43);
    EXPECT_DOUBLE_EQ(recentListHeight(5), 66);
}

// A recording's start reads as the locale writes a month, day, hour and minute, in whatever zone.
TEST(RecorderCardTest, StartTimesFollowTheLocale)
{
    // Holds the default locale in force at the start. The default is process-wide, so without the
    // restore at the end later tests would run under fr_FR.
    const QLocale previous;
    const Date started = Date::fromUnix(1767794700); // 2026-01-07 14:05 UTC
    const std::pair<const char*, const char*> locales[] = {
        {"de_DE", R"(^\d\d\.\d\d\., \d\d:\d\d$)"},
        {"en_US", "^\\d\\d/\\d\\d, \\d{1,2}:\\d\\d\u202F(AM|PM)$"},
        {"fr_FR", R"(^\d\d/\d\d \d\d:\d\d$)"},
    };
    for (const auto& [name, pattern] : locales) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        const QString text = QString::fromStdString(startTimeText(started));
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(pattern)).match(text).hasMatch())
            << name << ": " << text.toStdString();
    }
    QLocale::setDefault(previous);
}

TEST(RecorderCardTest, MetersAndPeakTexts)
{
    // The floor of -60 reads as minus infinity, while -59.6, just above it, is rounded to a
    // number. Rounding -0.4 keeps its minus sign.
    EXPECT_EQ(peakText(-60), "\u2212\u221E dBFS");
    EXPECT_EQ(peakText(-59.6), "-60 dBFS");
    EXPECT_EQ(peakText(-0.4), "-0 dBFS");
    const auto lit = [](double peak) {
        int count = 0;
        for (int i = 0; i < 30; ++i)
            count += meterSegmentLit(i, peak);
        return count;
    };
    // Thirty segments span 60 dB, 2 dB each, and a segment lights only once the peak reaches its
    // top: -0.4 is 59.6 dB above the floor, which fills 29 segments and not the last.
    EXPECT_EQ(lit(-60), 0);
    EXPECT_EQ(lit(-59.6), 0);
    EXPECT_EQ(lit(-58), 1);
    EXPECT_EQ(lit(-0.4), 29);
    EXPECT_EQ(lit(0), 30);
    int colours[3] = {0, 0, 0};
    for (int i = 0; i < 30; ++i)
        ++colours[meterSegmentColour(i)];
    EXPECT_EQ(colours[0], 21);
    EXPECT_EQ(colours[1], 6);
    EXPECT_EQ(colours[2], 3);
}

TEST(RecorderCardTest, StatusLineFollowsItsRules)
{
    RecorderFixture fixture;
    auto service = fixture.make();
    EXPECT_EQ(statusText(*service), "1 separate WAV track(s)");
    service->capturesAudioInput = false;
    EXPECT_EQ(statusText(*service), "0 separate WAV track(s)");
    service->capturesAudioInput = true;
    service->state = AudioRecorderState{AudioRecorderState::Kind::recording, {}};
    EXPECT_EQ(statusText(*service), "Saving 1 separate tracks");
    service->state = AudioRecorderState{AudioRecorderState::Kind::preparing, {}};
    EXPECT_EQ(statusText(*service), "Preparing audio capture…");
    service->state = AudioRecorderState::failed("Select System Audio, Audio Input, or both.");
    EXPECT_EQ(statusText(*service), "Select System Audio, Audio Input, or both.");
    // The state is still failed here, so this shows that playback's text wins over the failure
    // message.
    service->isPlaybackPlaying = true;
    service->playbackSource = AudioRecorderSource::audioInput;
    EXPECT_EQ(statusText(*service), "Playing input 1 locally");
    service->playbackError = std::string("Playback is unavailable for this track.");
    EXPECT_EQ(statusText(*service), "Playback is unavailable for this track.") << "an error comes first";
    // Both playback fields are cleared, and the state is reset below, so that nothing ranked
    // higher hides the recovered recording.
    service->playbackError = std::nullopt;
    service->isPlaybackPlaying = false;
    AudioRecordingSummary recovered;
    recovered.status = AudioRecordingStatus::recovered;
    service->recordings = std::vector<AudioRecordingSummary>{recovered};
    service->state = AudioRecorderState{};
    EXPECT_EQ(statusText(*service), "Previous recording recovered");
}

TEST(RecorderCardTest, PickersLeaveOutTheOtherInput)
{
    RecorderFixture fixture;
    auto service = fixture.make(); // Input 1: built-in
    using Items = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(secondInputPickerItems(*service), (Items{{"Off", ""}, {"USB Mic", "usb-mic"}}));
    service->capturesAudioInput = false;
    EXPECT_EQ(secondInputPickerItems(*service),
        (Items{{"Off", ""}, {"Built-in Microphone", "built-in"}, {"USB Mic", "usb-mic"}}))
        << "with Input 1 off every device is offered";
    service->selectedSecondAudioInputUID = std::string("usb-mic");
    // Input 2 now holds the USB microphone, so Input 1's menu drops it. The size is asserted
    // because the next line indexes the list.
    ASSERT_EQ(firstInputMenuDevices(*service).size(), 1u);
    EXPECT_EQ(firstInputMenuDevices(*service)[0].id, "built-in");
    fixture.audio->inputs.clear();
    service->refreshAudioInputs();
    // A chosen device that has vanished keeps its entry and its UID, so the picker can still show
    // the selection.
    EXPECT_EQ(secondInputPickerItems(*service), (Items{{"Off", ""}, {"Unavailable", "usb-mic"}}));
    EXPECT_EQ(deviceName(*service, service->selectedAudioInputUID.peek(), "No audio input"), "No audio input");
}

TEST(RecorderCardTest, RowsPlayTheRememberedOrTheFirstSource)
{
    AudioRecordingSummary recording;
    recording.sources = {AudioRecorderSource::systemAudio, AudioRecorderSource::audioInput};
    // Input 1 is preferred even when listed after system audio. Without it, system audio comes
    // before Input 2, and an empty list gives no source.
    EXPECT_EQ(playbackSource(recording, std::nullopt), AudioRecorderSource::audioInput);
    EXPECT_EQ(playbackSource(recording, AudioRecorderSource::systemAudio), AudioRecorderSource::systemAudio);
    EXPECT_EQ(playbackSource(recording, AudioRecorderSource::secondAudioInput), AudioRecorderSource::audioInput)
        << "a remembered source the recording lacks is ignored";
    recording.sources = {AudioRecorderSource::systemAudio, AudioRecorderSource::secondAudioInput};
    EXPECT_EQ(playbackSource(recording, std::nullopt), AudioRecorderSource::systemAudio);
    recording.sources.clear();
    EXPECT_EQ(playbackSource(recording, std::nullopt), std::nullopt);

    RecorderFixture fixture;
    auto service = fixture.make();
    AudioRecordingSummary open;
    open.startedAt = Date::fromReference(100);
    EXPECT_EQ(recordingTimeText(*service, open, std::nullopt), "0:00") << "no end time";
    open.endedAt = Date::fromReference(100 + 92.5);
    // 92.5 s is cut to 1:32, and the minutes aren't padded as they are in elapsedText.
    EXPECT_EQ(recordingTimeText(*service, open, std::nullopt), "1:32");
}

} // namespace quillfen::recorder_card_test
