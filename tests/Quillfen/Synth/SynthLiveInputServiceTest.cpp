/*
 * Drives the synthesizer service's live input without real hardware: switching the microphone on
 * and off, turning its last second into a texture, and taking an imprint from a recorded track.
 * The fixture joins the service to a fake sound system, a manual clock and a permission question
 * that the test answers. Tests script the input before the start, run Qt events until capture or
 * analysis is done, then compare the published properties with the renderer's state. That state is
 * shared, so it is read and changed under the renderer's lock, and a refresh publishes direct
 * changes.
 */
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Synth/SynthMixExport.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "platform/Audio/FakeAudioSystem.h"

#include <clocale>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <limits>

namespace quillfen::synth_live_input_service_test {

using namespace std::chrono_literals;

constexpr const char* micOnMessage
    = "Mic is on. Rub or tap near it, then capture the last second to play it with keys.";
constexpr const char* textureReadyMessage
    = "Mic texture ready. Play the keyboard or record MIDI; the microphone is off.";
constexpr const char* noMicSoundMessage = "No usable mic sound. Enable the mic and try a louder swipe or tap.";
constexpr const char* recordFirstMessage = "Record a track before capturing its imprint.";
constexpr const char* imprintReadyMessage = "Imprint ready. Play the keyboard; choose an empty track to record it.";
constexpr const char* noToneMessage = "No audible tone found. Record a louder phrase and try again.";

// The service with a fake sound system whose one input is the built-in microphone, a manual clock
// and a microphone permission that the test answers.
class LiveInputServiceTest : public ::testing::Test {
protected:
    LiveInputServiceTest()
    {
        // Qt allows one application object per process, so the first fixture creates it and later
        // ones reuse it. It is never deleted, and argc and argv are static because Qt refers to
        // them for as long as the application lives.
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
        audio->inputs = {AudioDevice{"usb-mic", "USB Microphone", 1, false, false},
            AudioDevice{"builtin-mic", "Built-in Microphone", 2, true, false}};
        makeService();
    }
    ~LiveInputServiceTest() override
    {
        // Resetting by hand makes the service go before the drain, which gives tasks up to five
        // seconds, and before the members that its permission callback reaches through this.
        service.reset();
        TaskHandle::drain(5s);
    }

    void makeService()
    {
        SynthesizerService::Services services{audio, nullptr, clock};
        services.microphoneAccess = [this](std::function<void(bool)> answer) {
            ++accessQuestions;
            // With an answer set, the callback runs inside the question itself. Without one it is
            // stored, and the test decides when the answer arrives, even after the start was
            // cancelled.
            if (autoAnswer)
                answer(*autoAnswer);
            else
                pendingAnswer = std::move(answer);
        };
        service = std::make_unique<SynthesizerService>(defaults.get(), std::move(services));
        // A short analysis may end inside the call that starts it: the busy state is followed by its
        // changes.
        busyWatch = service->studioBusy.observe([this] { busyChanges.push_back(service->studioBusy.peek()); });
    }

    SynthTrackStudio& studio() { return service->renderer().studio(); }
    // Reads the published status and not the studio itself, so a direct change to a track shows
    // here only after refreshStudioStatus.
    const SynthTrackInfo& row(int track)
    {
        return service->studioStatus.peek().tracks[static_cast<std::size_t>(track)];
    }
    bool rendererHasMicrophone()
    {
        // The lock covers just this look at the pointer; the answer is a snapshot.
        std::lock_guard guard(service->renderer().lock());
        return service->renderer().microphone() != nullptr;
    }
    // Starts the microphone and lets the queued start and the permission answer run.
    void startMicrophone()
    {
        service->startMicrophone();
        QCoreApplication::processEvents();
    }
    // Scripts the input: `samples` at 48,000 Hz on both channels, after which the input ends.
    void scriptInput(const std::vector<std::int16_t>& samples)
    {
        for (const auto sample : samples)
            audio->captureSamples.insert(audio->captureSamples.end(), {sample, sample});
        audio->captureEnd = "The input ended.";
    }
    // Waits (for the capture's thread) until the published captured-sample count is `count`.
    void waitForFrames(int count)
    {
        QElapsedTimer timer;
        timer.start();
        // The loop waits for the exact count, so both too few and too many samples run into the
        // ten-second limit and fail. The refresh in each turn brings the published count up to
        // date.
        while (service->microphoneFrames.peek() != count && timer.elapsed() < 10000) {
            service->refreshStudioStatus();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_EQ(service->microphoneFrames.peek(), count);
    }
    void finishStudioWork()
    {
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        // The service and the flag are parameters and not captures. A coroutine copies its
        // parameters into its frame, while captures stay in the lambda object, a temporary that is
        // gone after this statement even if the coroutine is still suspended.
        auto wait = [](SynthesizerService* s, bool* flag) -> QCoro::Task<> {
            co_await s->studioWorkFinished();
            *flag = true;
        }(service.get(), &done);
        while (!done && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(done);
    }
    void giveNotes(int track, std::vector<SynthTrackNote> notes)
    {
        {
            // The inner braces limit the lock to the change itself; the refresh below runs without
            // it.
            std::lock_guard guard(service->renderer().lock());
            auto& t = studio().track(track);
            t.notes = std::make_shared<SynthNoteStorage>(std::move(notes));
            // The end of the content is stored beside the notes, so both are set together: a note
            // at beat 0 that lasts 2 beats ends the content at beat 2.
            t.contentEndBeat = t.notes->maximumEnd();
        }
        service->refreshStudioStatus();
    }
    // Gives a track a recorded loop of a sine of `frequency` Hz (silence for 0).
    void giveLoop(int track, double frequency)
    {
        {
            std::lock_guard guard(service->renderer().lock());
            auto loop = std::make_shared<SynthLoopAudio>(48000);
            // The samples are interleaved stereo: frame f fills entries 2f and 2f + 1 with the
            // same value. For 0 Hz every sine is 0, which gives a track that has a loop but no
            // sound.
            for (int f = 0; f < loop->frames(); ++f) {
                const auto value = static_cast<float>(0.5 * std::sin(2 * M_PI * frequency * f / 48000.0));
                loop->samples()[f * 2] = value;
                loop->samples()[f * 2 + 1] = value;
            }
            studio().track(track).audio = loop;
        }
        service->refreshStudioStatus();
    }

    static inline int argc = 1;
    static inline char name[] = "live_input_tests";
    static inline char* argv[] = {name, nullptr};
    std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Three states: true grants access at once, false refuses it at once, and an empty value
    // leaves the question open in pendingAnswer.
    std::optional<bool> autoAnswer = true;
    std::function<void(bool)> pendingAnswer;
    int accessQuestions = 0;
    std::unique_ptr<SynthesizerService> service;
    std::vector<bool> busyChanges;
    ObserverConnection busyWatch;
};

// Mono 16-bit samples at 48,000 Hz. The amplitude must stay within 32,767, or the conversion to 16
// bits goes out of range.
std::vector<std::int16_t> sine(int frames, double frequency, double amplitude = 12000)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames));
    for (int f = 0; f < frames; ++f)
        samples[static_cast<std::size_t>(f)]
            = static_cast<std::int16_t>(amplitude * std::sin(2 * M_PI * frequency * f / 48000.0));
    return samples;
}

SynthTrackNote note(double beat, std::uint8_t pitch, double duration = 2)
{
    // The values are given by position. note(64, 48, 8) starts at beat 64 with pitch 48 and ends
    // at beat 72.
    return {beat, duration, 0, 0, pitch, 110, 0, 0};
}

TEST_F(LiveInputServiceTest, TheMicrophoneStartsOnceAccessIsGrantedAndAStopDuringThePromptWins)
{
    auto& s = *service;
    // No automatic answer: each start now stops at the question until the test calls
    // pendingAnswer.
    autoAnswer.reset();
    s.setActive(true);
    s.selectedTrack = 2;
    startMicrophone();
    EXPECT_TRUE(s.microphoneStarting.peek());
    EXPECT_EQ(accessQuestions, 1);
    startMicrophone();
    EXPECT_EQ(accessQuestions, 1) << "a second start while permission is asked does nothing";

    s.stopMicrophone();
    EXPECT_FALSE(s.microphoneStarting.peek());
    // The stored callback still belongs to the start that was stopped. If it counted, a late grant
    // would open the microphone after the user had switched it off.
    pendingAnswer(true);
    EXPECT_FALSE(s.microphoneEnabled.peek()) << "the answer to a stopped start is stale";
    EXPECT_FALSE(s.microphoneStarting.peek());
    EXPECT_FALSE(rendererHasMicrophone());

    // A new start asks again and replaces the stored callback, so this grant belongs to the
    // current start.
    startMicrophone();
    pendingAnswer(true);
    EXPECT_TRUE(s.microphoneEnabled.peek());
    EXPECT_FALSE(s.microphoneStarting.peek());
    EXPECT_FALSE(s.microphoneMonitoring.peek());
    EXPECT_EQ(s.studioMessage.peek(), micOnMessage);
    {
        // The braces end the lock before the next calls into the service. The ASSERT protects the
        // three dereferences that follow.
        std::lock_guard guard(s.renderer().lock());
        ASSERT_TRUE(s.renderer().microphone());
        EXPECT_EQ(s.renderer().microphone()->track, 2) << "the selected track monitors the input";
        EXPECT_FALSE(s.renderer().microphone()->monitoring);
        // The gain starts at 12 dB, which as a linear factor is 10^(12/20), about 3.98.
        EXPECT_DOUBLE_EQ(s.renderer().microphone()->gain, std::pow(10.0, 12 / 20.0));
    }

    // Every way off: the mic's own switch, selecting another track, switching the synthesizer off; none
    // leaves the studio saying that the mic is on.
    s.stopMicrophone();
    EXPECT_FALSE(s.microphoneEnabled.peek());
    EXPECT_NE(s.studioMessage.peek(), micOnMessage) << "the switch turned it off";
    startMicrophone();
    pendingAnswer(true);
    ASSERT_EQ(s.studioMessage.peek(), micOnMessage);
    // Assigning the property is enough to end the input, because the microphone belongs to the
    // track that was selected when it started.
    s.selectedTrack = 1;
    EXPECT_FALSE(s.microphoneEnabled.peek());
    EXPECT_FALSE(rendererHasMicrophone());
    EXPECT_NE(s.studioMessage.peek(), micOnMessage) << "another track turned it off";
    // From here the grant comes inside the start itself, so pendingAnswer is no longer called.
    autoAnswer = true;
    startMicrophone();
    ASSERT_TRUE(s.microphoneEnabled.peek());
    s.setActive(false);
    EXPECT_FALSE(s.microphoneEnabled.peek());
    EXPECT_FALSE(rendererHasMicrophone());
    EXPECT_NE(s.studioMessage.peek(), micOnMessage) << "the synthesizer switched off turned it off";
}

TEST_F(LiveInputServiceTest, AStartIsRefusedOrFailsWithTheReason)
{
    auto& s = *service;
    // The service has not been made active yet, and it gives up before it asks for permission.
    startMicrophone();
    EXPECT_FALSE(s.microphoneStarting.peek()) << "inactive";
    EXPECT_EQ(accessQuestions, 0);

    s.setActive(true);
    // The flag is set by hand to imitate a running analysis, and taken back before the next case
    // so that it cannot be the reason there.
    s.studioBusy = true;
    startMicrophone();
    EXPECT_EQ(accessQuestions, 0) << "busy";
    s.studioBusy = false;
    s.recordSelectedTrack();
    ASSERT_TRUE(row(0).isRecording);
    startMicrophone();
    EXPECT_EQ(accessQuestions, 0) << "recording";
    // Ends the take; otherwise the starts below would still be refused because of the recording.
    s.togglePlayback();

    autoAnswer = false;
    startMicrophone();
    EXPECT_EQ(s.studioMessage.peek(), "Allow Zentrova microphone access in system settings to use the mic instrument.");
    EXPECT_FALSE(s.microphoneEnabled.peek());
    EXPECT_FALSE(s.microphoneStarting.peek());

    autoAnswer = true;
    // Neither input qualifies: the first is not built in, and the second is marked as built in but
    // records an output.
    audio->inputs = {AudioDevice{"usb-mic", "USB Microphone", 1, false, false},
        AudioDevice{"monitor", "Monitor of Built-in Audio", 2, true, true}};
    startMicrophone();
    EXPECT_EQ(s.studioMessage.peek(), "No built-in microphone is available on this computer.");
    EXPECT_FALSE(s.microphoneEnabled.peek());
    audio->defaultInput = "monitor";
    startMicrophone();
    EXPECT_FALSE(s.microphoneEnabled.peek()) << "a default input that records an output is no microphone";

    audio->defaultInput = "usb-mic";
    startMicrophone();
    EXPECT_TRUE(s.microphoneEnabled.peek()) << "the default input stands in for a missing built-in one";
    ASSERT_FALSE(audio->capturesOpened.empty());
    EXPECT_EQ(audio->capturesOpened.back(), "usb-mic");
    s.stopMicrophone();
    // The default is emptied again, so the cases below depend on the built-in microphone alone.
    audio->defaultInput.clear();

    // A usable built-in microphone is back, so the failure below comes from opening the device and
    // not from finding none. Its text becomes the studio message as it is.
    audio->inputs = {AudioDevice{"builtin-mic", "Built-in Microphone", 1, true, false}};
    audio->captureFailure = "Access denied";
    startMicrophone();
    EXPECT_EQ(s.studioMessage.peek(), "Access denied");
    EXPECT_FALSE(s.microphoneEnabled.peek());
    // A start that fails late must not leave a half-connected microphone in the renderer.
    EXPECT_FALSE(rendererHasMicrophone());
}

TEST_F(LiveInputServiceTest, GainAndMonitoringReachTheRendererOnlyWhileTheMicrophoneIsOn)
{
    auto& s = *service;
    // Values are limited to 0 to 24 dB: 30 becomes 24 and −3 becomes 0.
    s.microphoneGainDB = 30;
    EXPECT_EQ(s.microphoneGainDB.peek(), 24);
    // Comparisons with NaN are false, so an ordinary clamp would let it through. It is replaced by
    // 12 instead.
    s.microphoneGainDB = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(s.microphoneGainDB.peek(), 12);
    s.microphoneGainDB = -3;
    EXPECT_EQ(s.microphoneGainDB.peek(), 0);
    s.setMicrophoneMonitoring(true);
    EXPECT_FALSE(s.microphoneMonitoring.peek()) << "the microphone is off";

    s.setActive(true);
    // An empty script is enough, since this test needs an open microphone but no sound.
    scriptInput({});
    startMicrophone();
    ASSERT_TRUE(s.microphoneEnabled.peek());
    s.microphoneGainDB = 6;
    s.setMicrophoneMonitoring(true);
    EXPECT_TRUE(s.microphoneMonitoring.peek());
    {
        std::lock_guard guard(s.renderer().lock());
        EXPECT_TRUE(s.renderer().microphone()->monitoring);
        EXPECT_DOUBLE_EQ(s.renderer().microphone()->gain, std::pow(10.0, 6 / 20.0));
    }
    s.stopMicrophone();
    // Monitoring ends with the microphone and does not stay set for a later start.
    EXPECT_FALSE(s.microphoneMonitoring.peek());
}

TEST_F(LiveInputServiceTest, TheLastSecondOfInputBecomesTheSelectedTracksTexture)
{
    auto& s = *service;
    s.setActive(true);
    // 24 chunks of 1,024 frames: 12,289 samples at 24,000 Hz (the first chunk gives one more).
    scriptInput(sine(24 * 1024, 220));
    startMicrophone();
    ASSERT_TRUE(s.microphoneEnabled.peek());
    // The capture takes what has arrived by then, so the whole script must be in before it is
    // called.
    waitForFrames(12289);
    EXPECT_GT(s.microphoneLevel.peek(), 0.1);

    s.captureMicTexture();
    EXPECT_FALSE(s.microphoneEnabled.peek()) << "a capture turns the microphone off";
    EXPECT_FALSE(rendererHasMicrophone());
    finishStudioWork();
    // The recorded changes are checked because the busy state may already be over when
    // captureMicTexture returns.
    EXPECT_EQ(busyChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(s.studioMessage.peek(), textureReadyMessage);
    EXPECT_EQ(row(0).instrumentID, "micSample");
    // 12,289 samples at 24,000 Hz are about half a second, less than the second that is kept, so
    // none has been dropped.
    EXPECT_EQ(row(0).micFrames, 12289);
    EXPECT_TRUE(s.isMicSamplerSelected());
    std::lock_guard guard(s.renderer().lock());
    const auto texture = studio().track(0).micTexture;
    ASSERT_TRUE(texture);
    float peak = 0;
    for (const float sample : texture->samples())
        peak = std::max(peak, std::abs(sample));
    // The sine peaks at 12,000 of 32,768, about 0.37, so a peak of 0.8 shows that the capture was
    // scaled up.
    EXPECT_NEAR(peak, 0.8, 0.01) << "normalised";
}

// Each capture below has a fixture of its own: a capture's reading thread may still make one last
// read after the microphone stops, so a test scripts the input only before its one start.
TEST_F(LiveInputServiceTest, ACaptureOfLessThanTenMillisecondsDoesNothing)
{
    auto& s = *service;
    s.setActive(true);
    scriptInput({});
    startMicrophone();
    ASSERT_TRUE(s.microphoneEnabled.peek());
    s.captureMicTexture();
    // The limit of 240 samples is 10 ms at 24,000 Hz. A request refused for this reason neither
    // starts an analysis nor switches the microphone off.
    EXPECT_TRUE(s.microphoneEnabled.peek()) << "no input: fewer than 240 samples";
    EXPECT_TRUE(busyChanges.empty());
}

TEST_F(LiveInputServiceTest, ASilentCaptureGivesNoTexture)
{
    auto& s = *service;
    s.setActive(true);
    scriptInput(std::vector<std::int16_t>(4 * 1024, 0));
    startMicrophone();
    // 4,096 frames at 48,000 Hz give 2,049 samples, well over the 240 needed, so the refusal below
    // is due to the silence and not to the length.
    waitForFrames(4 * 512 + 1);
    s.captureMicTexture();
    finishStudioWork();
    EXPECT_EQ(s.studioMessage.peek(), noMicSoundMessage);
    // Silence is found by the analysis itself, so the busy state does go on and off, unlike for a
    // capture that is too short.
    EXPECT_EQ(busyChanges, (std::vector<bool>{true, false}));
    EXPECT_FALSE(s.microphoneEnabled.peek());
    EXPECT_EQ(row(0).instrumentID, "aetherGlass");
}

TEST_F(LiveInputServiceTest, ATrackOfRecordedAudioKeepsItsInstrument)
{
    auto& s = *service;
    s.setActive(true);
    // The loop makes this a track of audio. The input is loud and long enough, so the loop is the
    // only reason left for ignoring the capture.
    giveLoop(0, 220);
    scriptInput(sine(4 * 1024, 220));
    startMicrophone();
    waitForFrames(4 * 512 + 1);
    s.captureMicTexture();
    EXPECT_TRUE(busyChanges.empty());
    EXPECT_TRUE(s.microphoneEnabled.peek());
    EXPECT_EQ(row(0).instrumentID, "aetherGlass");
}

TEST_F(LiveInputServiceTest, AStalledInputTurnsTheMicrophoneOffAfterThreeSeconds)
{
    auto& s = *service;
    s.setActive(true);
    scriptInput(sine(2 * 1024, 220));
    startMicrophone();
    waitForFrames(2 * 512 + 1);
    // 2.9 s stay under the limit and a further 0.2 s make 3.1 s. The clock moves only by hand, so
    // the test need not wait, and the check happens during a refresh.
    clock->advance(2900ms);
    s.refreshStudioStatus();
    EXPECT_TRUE(s.microphoneEnabled.peek());
    clock->advance(200ms);
    s.refreshStudioStatus();
    EXPECT_FALSE(s.microphoneEnabled.peek());
    EXPECT_EQ(s.microphoneFrames.peek(), 0);
    EXPECT_EQ(s.studioMessage.peek(), "Microphone input stopped. Enable the mic to reconnect.");
}

TEST_F(LiveInputServiceTest, AnImprintNeedsARecordedTrackAndAnAudibleTone)
{
    auto& s = *service;
    s.captureImprint();
    EXPECT_EQ(s.studioMessage.peek(), recordFirstMessage);
    EXPECT_TRUE(busyChanges.empty());

    // Track 1 has notes and would pass as recorded, so the missing message below can only come
    // from the busy flag.
    giveNotes(1, {note(0, 60)});
    s.setActive(true);
    s.selectedTrack = 1;
    // The message from the first attempt is still there and has to be cleared before its absence
    // can mean anything.
    s.studioMessage = std::nullopt;
    s.studioBusy = true;
    s.captureImprint();
    EXPECT_FALSE(s.studioMessage.peek()) << "ignored without a word while busy";
    s.studioBusy = false;

    s.selectedTrack = 2;
    s.recordSelectedTrack();
    ASSERT_TRUE(row(2).isRecording);
    giveLoop(3, 220);
    s.captureImprint();
    EXPECT_EQ(s.studioMessage.peek(), recordFirstMessage) << "a take runs";
    s.togglePlayback();

    // Stands for an earlier capture. A failed analysis must leave it in place and must not switch
    // the imprint on.
    const SynthImprint previous{std::vector<double>(32, 0.5)};
    s.capturedImprint = previous;
    // A silent loop counts as recorded, so this attempt gets past the first check and fails in the
    // analysis.
    giveLoop(0, 0);
    s.selectedTrack = 0;
    // Setting the busy flag by hand above was recorded too; clearing leaves only the changes of
    // this capture.
    busyChanges.clear();
    s.captureImprint();
    finishStudioWork();
    EXPECT_EQ(busyChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(s.studioMessage.peek(), noToneMessage);
    EXPECT_EQ(s.capturedImprint.peek(), previous);
    EXPECT_FALSE(s.imprintEnabled.peek());

    // A loop is analysed as it is: a 130.81 Hz tone makes band 4 the loudest.
    giveLoop(0, 130.81);
    s.captureImprint();
    finishStudioWork();
    EXPECT_EQ(s.studioMessage.peek(), imprintReadyMessage);
    ASSERT_TRUE(s.capturedImprint.peek());
    ASSERT_EQ(s.capturedImprint.peek()->bands.size(), 32U);
    // The bands are relative to the loudest one, which is exactly 1.
    EXPECT_EQ(s.capturedImprint.peek()->bands[4], 1.0);
    EXPECT_TRUE(s.imprintEnabled.peek());
    EXPECT_FALSE(s.studioBusy.peek());
}

TEST_F(LiveInputServiceTest, TheImprintReachesSoundingVoicesAndFollowsItsSwitch)
{
    auto& s = *service;
    s.setActive(true);
    // The held key keeps one voice sounding through the whole test, so changes must reach a voice
    // that has already started.
    s.pressNote(60, 100);
    const auto voiceHasImprint = [&] {
        // The lock is taken anew for each question and released on return, so the service can work
        // between two checks.
        std::lock_guard guard(s.renderer().lock());
        const auto& voices = s.renderer().voicesLocked();
        return !voices.empty() && voices.front().hasImprint;
    };
    EXPECT_FALSE(voiceHasImprint());

    giveLoop(0, 440);
    s.captureImprint();
    finishStudioWork();
    ASSERT_TRUE(s.imprintEnabled.peek());
    EXPECT_TRUE(voiceHasImprint()) << "a new imprint sounds at once";

    s.imprintEnabled = false;
    EXPECT_FALSE(voiceHasImprint());
    EXPECT_TRUE(s.capturedImprint.peek()) << "the captured imprint stays";
    s.imprintEnabled = true;
    EXPECT_TRUE(voiceHasImprint());

    // With the imprint already on, a new capture applies the new imprint with the current formant.
    s.imprintFormant = 24;
    giveLoop(0, 130.81);
    s.captureImprint();
    finishStudioWork();
    // The lock is held to the end of the test because voice refers into the renderer's own list.
    std::lock_guard guard(s.renderer().lock());
    const auto& voice = s.renderer().voicesLocked().front();
    // The harmonics depend on the note of the voice as well as on the bands and the formant, so
    // they are compared with those for that note.
    EXPECT_EQ(voice.imprintHarmonics, s.capturedImprint.peek()->harmonics(voice.note, 24));
}

TEST_F(LiveInputServiceTest, ATrackOfNotesIsRenderedAloneFromItsFirstNote)
{
    auto& s = *service;
    // The phrase starts at beat 64 of the song: rendering from the start would give silence.
    giveNotes(0, {note(64, 48, 8)});
    s.captureImprint();
    finishStudioWork();
    EXPECT_EQ(s.studioMessage.peek(), imprintReadyMessage);
    ASSERT_TRUE(s.capturedImprint.peek());
    // A copy of the imprint taken with no other track present, as the reference for the renders
    // below.
    const SynthImprint alone = *s.capturedImprint.peek();

    // Another track playing meanwhile, soloed, with the captured track muted, changes nothing once
    // its level has faded out (the mix follows solo and mute with a smoothed gain of about 10 ms).
    SynthStudioSnapshot source;
    {
        std::lock_guard guard(s.renderer().lock());
        studio().track(0).muted = true;
        studio().track(1).solo = true;
        // This note runs from beat 66 to 74 and overlaps the captured phrase, which runs from 64
        // to 72, so any leak from this track would change the bands.
        studio().track(1).notes = std::make_shared<SynthNoteStorage>(std::vector<SynthTrackNote>{note(66, 84, 8)});
        // The snapshot is made under the lock; the renders after the block work from it without
        // holding the lock.
        source = s.makeSessionSnapshot();
    }
    const auto crowded = SynthMixExport::renderImprintSource(source, 0);
    ASSERT_TRUE(crowded);
    for (int band = 0; band < SynthImprint::bandCount; ++band)
        EXPECT_NEAR(
            crowded.value().bands[static_cast<std::size_t>(band)], alone.bands[static_cast<std::size_t>(band)], 1e-9)
            << band;
    // The same snapshot gives another imprint for track 1, which shows that the track number
    // chooses what is rendered.
    const auto other = SynthMixExport::renderImprintSource(source, 1);
    ASSERT_TRUE(other);
    EXPECT_NE(other.value(), alone);
    EXPECT_FALSE(SynthMixExport::renderImprintSource(source, 2)) << "neither loop nor notes";
}

} // namespace quillfen::synth_live_input_service_test
