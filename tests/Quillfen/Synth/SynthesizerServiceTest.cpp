/*
 * Drives SynthesizerService over a fake audio system, a fake MIDI system and a clock that moves
 * when a test advances it. ServiceTest owns these parts and makes the service; a test then acts on
 * it, pulls audio to make the renderer work, advances the clock to fire timers and processes Qt
 * events to let queued work run. PerformTest adds a coroutine that awaits a whole performance,
 * with rendering and clock stepped together or apart. Settings, fakes and clock outlive the
 * service, so a test can remake it over the same stored values. Two plain tests at the end cover
 * deferred MIDI input and the desktop keyboard.
 */
#include "Quillfen/Synth/SynthesizerService.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Synth/SynthFullDesktopKeyboard.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "platform/Midi/FakeMidiSystem.h"

#include <clocale>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>

namespace quillfen::synthesizer_service_test {

using namespace std::chrono_literals;

// The static pointer stays null when another test created the application first, and the existing
// instance is returned instead. The locale is set on each call, after Qt has had its chance to
// change it.
QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "synth_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
    return app ? *app : *QCoreApplication::instance();
}

class ServiceTest : public ::testing::Test {
protected:
    ServiceTest() { application(); }
    ~ServiceTest() override
    {
        // The service goes first, because destroying it ends its pending waits; draining then
        // gives the remaining tasks up to 5 seconds to finish while the settings and fakes still
        // exist.
        service.reset();
        TaskHandle::drain(5s);
    }

    // Replaces the service over the same store, fakes and clock. The new one is constructed before
    // the assignment destroys the old one, so a test that wants them strictly one after the other
    // resets the service first.
    SynthesizerService& make()
    {
        service
            = std::make_unique<SynthesizerService>(defaults.get(), SynthesizerService::Services{audio, midi, clock});
        return *service;
    }
    // Counts voices in the renderer, so a released note still counts while its voice is in the
    // release stage. The lock has to be held while the voices are read.
    int noteOnCount()
    {
        std::lock_guard guard(service->renderer().lock());
        return static_cast<int>(service->renderer().voicesLocked().size());
    }

    std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    std::shared_ptr<FakeMidiSystem> midi = std::make_shared<FakeMidiSystem>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<SynthesizerService> service;
};

TEST_F(ServiceTest, FreshDefaultsAndStoredValuesAreReadClampedWithoutWritingBack)
{
    auto& s = make();
    EXPECT_EQ(s.currentSound(), (SynthParameters{SynthInstrument::aetherGlass, 0, 0.48, 0.28, 0.2, 0.28, 0.82}));
    EXPECT_EQ(s.keyboardOctave.peek(), 4);
    EXPECT_EQ(s.renderer().parameters(), s.currentSound()) << "the stored sound reaches the renderer";
    EXPECT_FALSE(s.isActive.peek());
    EXPECT_FALSE(s.hasMeterTimer());
    service.reset();

    defaults->setValue("synthBrightness", 1.7);
    defaults->setValue("synthInstrument", "drumKit");
    defaults->setValue("synthTuningCents", 250.0);
    defaults->setValue("synthSpace", "loud");
    // Octaves are held to 1 to 7, so a stored 0 reads as 1 and a stored 12 as 7. An unknown
    // instrument falls back to aetherGlass.
    for (const auto& [stored, read] : {std::pair{0, 1}, std::pair{12, 7}}) {
        defaults->setValue("synthKeyboardOctave", stored);
        auto& t = make();
        EXPECT_EQ(t.keyboardOctave.peek(), read);
        EXPECT_EQ(t.brightness.peek(), 1);
        EXPECT_EQ(t.instrument.peek(), SynthInstrument::aetherGlass);
        EXPECT_EQ(t.tuningCents.peek(), 250) << "tuning is taken as stored";
        EXPECT_EQ(t.space.peek(), 0) << "a value that is not a number";
        EXPECT_EQ(defaults->doubleValue("synthBrightness"), 1.7) << "not written back";
        EXPECT_EQ(defaults->integerValue("synthKeyboardOctave"), stored);
        service.reset();
    }
}

TEST_F(ServiceTest, AssignmentsClampPersistAndApply)
{
    auto& s = make();
    // Unlike a value read from the store, an assigned tuning is limited, and the store receives
    // the limited 100 and not the 250.
    s.tuningCents = 250;
    EXPECT_EQ(s.tuningCents.peek(), 100);
    EXPECT_EQ(defaults->doubleValue("synthTuningCents"), 100);
    s.masterGain = -1;
    EXPECT_EQ(s.masterGain.peek(), 0);
    EXPECT_EQ(s.renderer().parameters().masterGain, 0);

    int notified = 0;
    auto connection = s.instrument.observe([&] { ++notified; });
    // With the key gone, finding it again proves that the assignment wrote it, even though the
    // instrument did not change and no observer was told.
    defaults->removeValue("synthMotion");
    s.instrument = s.instrument.peek();
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(defaults->hasStoredValue("synthMotion")) << "assigning the same instrument persists all seven keys";

    s.keyboardOctave = 1;
    s.changeKeyboardOctave(-1);
    EXPECT_EQ(s.keyboardOctave.peek(), 1);
    s.keyboardOctave = 6;
    s.changeKeyboardOctave(3);
    EXPECT_EQ(s.keyboardOctave.peek(), 7);
    EXPECT_EQ(defaults->integerValue("synthKeyboardOctave"), 7);
}

TEST_F(ServiceTest, FactoryPresetKeepsTheTuningAndUnknownKeysChangeNothing)
{
    auto& s = make();
    s.tuningCents = 35;
    s.applyFactoryPreset("moonrise");
    EXPECT_EQ(s.currentSound(), (SynthParameters{SynthInstrument::lunarChoir, 35, 0.24, 0.12, 0.44, 0.38, 0.7}));
    EXPECT_EQ(defaults->stringValue("synthInstrument"), "lunarChoir");
    const auto before = s.currentSound();
    const auto stored = defaults->storedValues();
    // Preset keys are case-sensitive: this one differs from moonrise in its first letter, so
    // neither the sound nor the stored values change.
    s.applyFactoryPreset("Moonrise");
    EXPECT_EQ(s.currentSound(), before);
    EXPECT_EQ(defaults->storedValues(), stored);
}

TEST_F(ServiceTest, SwitchingOnStartsOneTimerAndTheOutputOffPausesAndSilences)
{
    auto& s = make();
    // A viewer is known by its address; the value of the variable plays no part.
    const int view = 0;
    s.setMeterViewer(&view, true);
    EXPECT_FALSE(s.hasMeterTimer()) << "not while the synthesizer is off";
    s.setActive(true);
    s.setActive(true);
    EXPECT_TRUE(s.isActive.peek());
    EXPECT_TRUE(s.hasMeterTimer());
    EXPECT_EQ(audio->streamsMade(), 1);
    EXPECT_EQ(audio->runningStreams(), 1);
    EXPECT_EQ(s.meterIntervalMilliseconds(), 200);
    s.pressNote(60, 100);
    audio->pull(4800);
    s.meterTick();
    EXPECT_GT(s.visualFrame.peek().energy, 0);
    s.setActive(false);
    EXPECT_FALSE(s.hasMeterTimer());
    EXPECT_EQ(audio->runningStreams(), 0);
    EXPECT_EQ(s.visualFrame.peek(), SynthVisualFrame::silent());
    EXPECT_TRUE(s.pressedPreviewNotes().empty());
    s.setActive(true);
    EXPECT_EQ(audio->streamsMade(), 1) << "the same stream resumes";
}

// The meter (and the status refresh it carries) runs only while a view that shows it can be seen,
// and while a take runs, whose note store the refresh keeps ahead of the playing.
TEST_F(ServiceTest, TheMeterRunsOnlyWhileAViewShowsItOrATakeRuns)
{
    auto& s = make();
    s.setActive(true);
    EXPECT_FALSE(s.hasMeterTimer()) << "no view shows the synthesizer";
    s.pressNote(60, 100);
    audio->pull(4800);
    clock->advance(1s);
    EXPECT_EQ(s.visualFrame.peek(), SynthVisualFrame::silent()) << "nothing measured for no one";

    // Two variables with the same value but different addresses count as two viewers; the meter
    // stops when the last one leaves.
    const int card = 0;
    const int large = 0;
    s.setMeterViewer(&card, true);
    s.setMeterViewer(&large, true);
    EXPECT_TRUE(s.hasMeterTimer());
    // 199 ms is one short of the 200 ms interval, so the next millisecond brings the first tick.
    clock->advance(199ms);
    EXPECT_EQ(s.visualFrame.peek(), SynthVisualFrame::silent());
    clock->advance(1ms);
    EXPECT_GT(s.visualFrame.peek().energy, 0) << "one tick every 0.2 s";
    s.setMeterViewer(&card, false);
    EXPECT_TRUE(s.hasMeterTimer()) << "the other view still shows it";
    s.setMeterViewer(&large, false);
    EXPECT_FALSE(s.hasMeterTimer());
    const SynthVisualFrame seen = s.visualFrame.peek();
    // Releasing the note and rendering further changes what a tick would measure, so an unchanged
    // frame proves that none ran.
    s.releaseNote(60);
    audio->pull(48000);
    clock->advance(1s);
    EXPECT_EQ(s.visualFrame.peek(), seen) << "the last reading stays while no one looks";

    // A take keeps the refresh going without a view, until it ends.
    s.recordSelectedTrack();
    ASSERT_TRUE(s.studioStatus.peek().tracks[0].isRecording);
    EXPECT_TRUE(s.hasMeterTimer());
    s.togglePlayback();
    EXPECT_FALSE(s.studioStatus.peek().playing);
    EXPECT_FALSE(s.hasMeterTimer());
}

// The output rests once a whole check period has passed with nothing to play (no note, tail, take or
// microphone), and the meter with it; the next note or take opens it again before it is handed on.
TEST_F(ServiceTest, TheOutputRestsWhileNothingSoundsAndOpensForTheNextNoteOrTake)
{
    auto& s = make();
    const int view = 0;
    s.setMeterViewer(&view, true);
    s.setActive(true);
    ASSERT_EQ(audio->runningStreams(), 1);
    // Checks come every 500 ms. Two quiet ones in a row are needed, so the output rests at 1 s and
    // not at the first check.
    clock->advance(500ms);
    EXPECT_EQ(audio->runningStreams(), 1) << "one quiet check is not a whole quiet period";
    clock->advance(500ms);
    EXPECT_EQ(audio->runningStreams(), 0);
    EXPECT_TRUE(s.outputRestsWhileQuiet());
    EXPECT_FALSE(s.hasMeterTimer());
    EXPECT_EQ(s.visualFrame.peek(), SynthVisualFrame::silent());
    clock->advance(10s);
    EXPECT_EQ(audio->startCalls(), 1) << "nothing wakes a resting output";

    s.pressNote(60, 100);
    EXPECT_EQ(audio->runningStreams(), 1);
    EXPECT_FALSE(s.outputRestsWhileQuiet());
    EXPECT_TRUE(s.hasMeterTimer());
    EXPECT_EQ(audio->streamsMade(), 1) << "the same stream resumes";
    audio->pull(4800);
    clock->advance(2s);
    EXPECT_EQ(audio->runningStreams(), 1) << "a held note sounds";
    s.releaseNote(60);
    audio->pull(2400);
    clock->advance(1s);
    EXPECT_EQ(audio->runningStreams(), 1) << "the release tail still rings";
    // Each turn renders more of the tail and then lets one check run. The bound of 100 turns makes
    // a tail that does not end fail the test and not hang it.
    for (int i = 0; i < 100 && audio->runningStreams() == 1; ++i) {
        audio->pull(24000);
        clock->advance(500ms);
    }
    EXPECT_EQ(audio->runningStreams(), 0) << "rests once the tail has died away";

    s.recordSelectedTrack();
    ASSERT_TRUE(s.studioStatus.peek().tracks[0].isRecording);
    EXPECT_EQ(audio->runningStreams(), 1);
    // Four turns are 2 s, twice the quiet time after which the output would rest.
    for (int i = 0; i < 4; ++i) {
        audio->pull(24000);
        clock->advance(500ms);
    }
    EXPECT_EQ(audio->runningStreams(), 1) << "a take plays without a note";
    s.togglePlayback();
    for (int i = 0; i < 100 && audio->runningStreams() == 1; ++i) {
        audio->pull(24000);
        clock->advance(500ms);
    }
    EXPECT_EQ(audio->runningStreams(), 0);
    s.setActive(false);
    s.setActive(true);
    EXPECT_EQ(audio->runningStreams(), 1) << "switching on opens the output";
    EXPECT_FALSE(s.outputRestsWhileQuiet());
}

TEST_F(ServiceTest, SelfTestVariableKeepsTheSynthesizerOff)
{
    auto& s = make();
    s.setActive(true);
    ::setenv("HALVANE_AUDIO_SELF_TEST_OUTPUT", "1", 1);
    // With the variable set, asking to switch on turns an active synthesizer off. The variable is
    // removed straight afterwards because the environment belongs to the whole process and would
    // reach later tests.
    s.setActive(true);
    ::unsetenv("HALVANE_AUDIO_SELF_TEST_OUTPUT");
    EXPECT_FALSE(s.isActive.peek());
    EXPECT_FALSE(s.hasMeterTimer());
}

TEST_F(ServiceTest, PreviewNotesDoNotRepeatAndReleasesAlwaysReachAnAcceptingRenderer)
{
    auto& s = make();
    s.pressNote(60, 100);
    EXPECT_EQ(noteOnCount(), 0) << "inactive: presses do nothing";
    s.setActive(true);
    s.pressNote(60, 100);
    // A second press of a held key adds no voice, so key repeat cannot stack notes.
    s.pressNote(60, 100);
    EXPECT_EQ(noteOnCount(), 1);
    s.releaseNote(62);
    s.releaseNote(60);
    {
        std::lock_guard guard(s.renderer().lock());
        EXPECT_EQ(s.renderer().voicesLocked()[0].stage, SynthEnvelopeStage::release);
    }
}

TEST_F(ServiceTest, WithoutASoundServerTheErrorIsKeptAndTheNextStartTriesAgain)
{
    audio->setStartFailure("Connection refused");
    auto& s = make();
    s.setActive(true);
    // The synthesizer counts as active even though its output did not start; the error is kept,
    // and the next note tries to start it again and clears the error.
    EXPECT_TRUE(s.isActive.peek());
    EXPECT_EQ(s.audioError.peek(), std::optional<std::string>("Connection refused"));
    audio->setStartFailure(std::nullopt);
    s.pressNote(64, 90);
    EXPECT_EQ(s.audioError.peek(), std::nullopt);

    SynthesizerService none(defaults.get(), SynthesizerService::Services{nullptr, nullptr, clock});
    none.setActive(true);
    EXPECT_TRUE(none.audioError.peek().has_value());
    EXPECT_TRUE(none.midiSourceNames.peek().empty());
}

TEST_F(ServiceTest, TrackSelectionIsRefusedOutOfRangeOrWhileRecording)
{
    auto& s = make();
    // Tracks run from 0 to 3. A 5 is refused and leaves the selection alone; it is not moved to
    // the nearest track.
    s.selectedTrack = 5;
    EXPECT_EQ(s.selectedTrack.peek(), 0);
    s.selectedTrack = 2;
    EXPECT_EQ(s.selectedTrack.peek(), 2);
    {
        std::lock_guard guard(s.renderer().lock());
        // Recording is set directly in the studio, on a track that is not selected. The refresh
        // below lets the service see it, and recording on one track then blocks selecting another.
        s.renderer().studio().tracks[1]->recording = true;
    }
    s.refreshStudioStatus();
    s.selectedTrack = 3;
    EXPECT_EQ(s.selectedTrack.peek(), 2);
}

TEST_F(ServiceTest, EditorBarClampsAndTheStudioMovesToTheBarsBeat)
{
    auto& s = make();
    s.editorStartBar = 0;
    EXPECT_EQ(s.editorStartBar.peek(), 1);
    // Bars count from 1 and have four beats, so bar 3 starts at (3 - 1) * 4 = 8.
    s.moveStudio(3);
    EXPECT_DOUBLE_EQ(s.studioStatus.peek().beat, 8);
}

TEST_F(ServiceTest, MeterRateFollowsExpandedSurfaces)
{
    auto& s = make();
    s.setActive(true);
    s.setSurface("pianoRoll", true);
    EXPECT_TRUE(s.expandedFeaturesActive.peek());
    EXPECT_EQ(s.meterIntervalMilliseconds(), 33);
    s.setSurface("pianoRoll", false);
    EXPECT_EQ(s.meterIntervalMilliseconds(), 200);
}

TEST_F(ServiceTest, TrackInstrumentBecomesTheSelectedTracksSoundWithoutTouchingTheStoredSound)
{
    auto& s = make();
    s.setTrackInstrument(0, "marimba");
    EXPECT_EQ(s.instrument.peek(), SynthInstrument::marimba);
    // The instrument follows the selected track, but the store keeps the synthesizer's own sound.
    EXPECT_EQ(defaults->stringValue("synthInstrument"), "aetherGlass");
    // drumKit is valid for a track, although the stored synthInstrument does not accept it.
    s.setTrackInstrument(0, "drumKit");
    EXPECT_TRUE(s.isDrumKitSelected());
    EXPECT_EQ(s.currentSoundTitle(), "Drum Kit");
    s.setTrackInstrument(1, "micSample");
    EXPECT_EQ(s.studioStatus.peek().tracks[1].instrumentID, "aetherGlass") << "no texture captured";
    // Index 4 is past the last track and piano is no known instrument, so both calls are ignored.
    s.setTrackInstrument(4, "marimba");
    s.setTrackInstrument(1, "piano");
    EXPECT_EQ(s.studioStatus.peek().tracks[1].instrumentID, "aetherGlass");
}

TEST_F(ServiceTest, MIDIMessagesPlayAndSourcesArePublished)
{
    midi->sources = {{0x2000, "Keystation"}, {0x2100, "VCI-300"}};
    auto& s = make();
    // The names are published through the event loop. VCI-300 is present as a source but left out
    // of the published names.
    QCoreApplication::processEvents();
    EXPECT_EQ(s.midiSourceNames.peek(), std::vector<std::string>{"Keystation"});
    midi->send({{midiChannelVoiceWord(0x9, 0, 60, 100)}});
    EXPECT_EQ(noteOnCount(), 0) << "inactive: the renderer does not take input";
    s.setActive(true);
    midi->send({{midiChannelVoiceWord(0x9, 0, 60, 100), midiChannelVoiceWord(0x9, 0, 64, 100)}});
    EXPECT_EQ(noteOnCount(), 2);
    QCoreApplication::processEvents();
}

TEST_F(ServiceTest, MIDIThatCannotBeOpenedIsReportedUnavailable)
{
    EXPECT_TRUE(make().midiAvailable.peek());
    service.reset();
    // Each turn makes one of the two steps fail, so both ways of losing MIDI are seen on their
    // own.
    for (const bool client : {true, false}) {
        midi->failsClientCreation = client;
        midi->failsPortCreation = !client;
        EXPECT_FALSE(make().midiAvailable.peek()) << (client ? "no client" : "no port");
        service.reset();
    }
}

// Runs a performance while the output renders `renderSeconds` of audio for every 0.1 s of the clock.
struct Performance {
    std::optional<Result<void, SynthPerformanceFailure>> result;
    std::chrono::milliseconds elapsed{0};
};

// Note 60 goes on at 0 and off at 4. The 1 in both events ties them together, and duration and
// noteCount are set by hand to agree with the events.
std::shared_ptr<SynthPerformance> fourSeconds()
{
    auto performance = std::make_shared<SynthPerformance>();
    performance->events = {{0, SynthPerformance::On{1, 60, 100, 0}}, {4, SynthPerformance::Off{1}}};
    performance->duration = 4;
    performance->noteCount = 1;
    return performance;
}

class PerformTest : public ServiceTest {
protected:
    // The outcome is captured by reference, so it has to outlive the task. perform runs up to its
    // first wait before this returns, so a refusal is already in the outcome and a started
    // performance already shows in isPerformingAIScore.
    TaskHandle start(Performance& outcome, std::shared_ptr<SynthPerformance> performance)
    {
        return TaskHandle::start([this, &outcome, performance](CancellationToken token) -> QCoro::Task<> {
            auto playing = service->perform(performance, token);
            outcome.result = co_await std::move(playing);
        });
    }
    // Runs for at most `limit` more.
    void run(Performance& outcome, bool rendering, std::chrono::milliseconds limit = 30s)
    {
        const auto end = outcome.elapsed + limit;
        // The audio is rendered before the clock moves, so a poll woken by the clock sees that
        // progress, and the events processed last resume the coroutine. Without rendering the
        // clock moves alone, as with a stalled output.
        while (!outcome.result && outcome.elapsed < end) {
            if (rendering)
                audio->pull(4800, 480);
            clock->advance(100ms);
            outcome.elapsed += 100ms;
            QCoreApplication::processEvents();
        }
    }
    // Gives an empty string while waiting, after success and for a failure that carries no error.
    static std::string message(const Performance& outcome)
    {
        return outcome.result && !outcome.result->ok() && outcome.result->error().error
            ? outcome.result->error().error->errorDescription()
            : "";
    }
};

TEST_F(PerformTest, FourSecondPerformanceReturnsAfterNineSecondsAndAStalledOutputTimesOut)
{
    auto& s = make();
    s.setActive(true);
    Performance played;
    start(played, fourSeconds());
    EXPECT_TRUE(s.isPerformingAIScore());
    run(played, true);
    ASSERT_TRUE(played.result);
    EXPECT_TRUE(played.result->ok());
    // The wait is longer than the 4 s of music. Time moves in steps of 100 ms, so the upper bound
    // leaves two steps of slack; run gives up at 30 s, which leaves the result empty.
    EXPECT_GE(played.elapsed, 9s);
    EXPECT_LE(played.elapsed, 9200ms);
    EXPECT_FALSE(s.isPerformingAIScore());

    Performance stalled;
    start(stalled, fourSeconds());
    run(stalled, false);
    EXPECT_EQ(message(stalled), "Audio render clock stopped; performance cancelled");
    EXPECT_GE(stalled.elapsed, 19s);
    EXPECT_LE(stalled.elapsed, 19200ms);
    EXPECT_FALSE(s.isPerformingAIScore());
}

TEST_F(PerformTest, OverlappingAndInactiveCallsAreRefused)
{
    auto& s = make();
    Performance inactive;
    start(inactive, fourSeconds());
    EXPECT_EQ(message(inactive), "The synth audio engine is inactive or already performing");
    EXPECT_FALSE(s.isPerformingAIScore());

    s.setActive(true);
    Performance first;
    Performance second;
    start(first, fourSeconds());
    start(second, fourSeconds());
    EXPECT_EQ(message(second), "A synth performance is already playing; stop it before starting another");
    run(first, true);
    EXPECT_TRUE(first.result && first.result->ok());
}

TEST_F(PerformTest, StoppingOrSwitchingOffFailsAtTheNextPoll)
{
    auto& s = make();
    s.setActive(true);
    Performance stopped;
    start(stopped, fourSeconds());
    run(stopped, true, 1s);
    s.stopAllNotes();
    // stopAllNotes does not end the wait itself; the clock has to move on until the coroutine
    // polls again.
    run(stopped, true, 2s);
    EXPECT_EQ(message(stopped), "Synth performance was stopped before completion");

    Performance off;
    start(off, fourSeconds());
    run(off, true, 500ms);
    s.setActive(false);
    run(off, false, 1s);
    EXPECT_EQ(message(off), "Synth performance was stopped before completion");
}

TEST_F(PerformTest, CancellingDuringASleepStopsThePerformanceFirst)
{
    auto& s = make();
    s.setActive(true);
    Performance cancelled;
    TaskHandle task = start(cancelled, fourSeconds());
    run(cancelled, true, 1s);
    ASSERT_TRUE(s.aiPerformanceID.peek());
    // Copied while it is set, because the renderer is asked about this same performance after the
    // service has ended it.
    const Uuid running = *s.aiPerformanceID.peek();
    task.cancel();
    run(cancelled, true, 1s);
    ASSERT_TRUE(cancelled.result);
    EXPECT_TRUE(cancelled.result->error().cancelled());
    EXPECT_FALSE(s.isPerformingAIScore());
    EXPECT_FALSE(s.renderer().performanceState(running).isRunning);
}

TEST_F(PerformTest, DestroyingTheServiceEndsTheWaitAsCancelledWhileTheClockLivesOn)
{
    auto& s = make();
    s.setActive(true);
    Performance cancelled;
    TaskHandle task = start(cancelled, fourSeconds());
    run(cancelled, true, 1s);
    ASSERT_TRUE(s.aiPerformanceID.peek());
    // The coroutine is waiting inside perform at this point, so it has to end without using the
    // service again.
    service.reset();
    // The clock outlives the service; the wait ends without it advancing, and nothing reaches the
    // destroyed service (the address sanitizer reports a write to it).
    for (int turn = 0; turn < 100 && !cancelled.result; ++turn)
        QCoreApplication::processEvents();
    ASSERT_TRUE(cancelled.result);
    EXPECT_TRUE(cancelled.result->error().cancelled());
}

TEST_F(PerformTest, EngineStartErrorIsTheFailure)
{
    audio->setStartFailure("No such entity");
    auto& s = make();
    s.setActive(true);
    Performance failed;
    start(failed, fourSeconds());
    EXPECT_EQ(message(failed), "No such entity");
}

} // namespace quillfen::synthesizer_service_test

namespace quillfen {
namespace synthdeferredmiditest {

TEST(SynthesizerServiceStartup, MIDIInputCanWaitUntilTheProgramAsksForIt)
{
    auto defaults = SettingsStore::inMemory();
    auto midi = std::make_shared<FakeMidiSystem>();
    SynthesizerService::Services services{std::make_shared<FakeAudioSystem>(), midi, std::make_shared<ManualClock>()};
    services.defersMIDIInput = true;
    auto service = std::make_unique<SynthesizerService>(defaults.get(), services);
    EXPECT_TRUE(midi->clients.empty()) << "no sequencer client at construction";
    service->startMIDIInput();
    service->startMIDIInput();
    EXPECT_EQ(midi->clients.size(), 1U) << "one client, however often it is asked";
    service.reset();
    TaskHandle::drain(std::chrono::seconds(5));
}

} // namespace synthdeferredmiditest
} // namespace quillfen

namespace quillfen {
namespace synthfulldesktopkeyboardtest {

TEST(SynthFullDesktopKeyboard, PlaysTheServiceOnceThereIsOne)
{
    auto defaults = SettingsStore::inMemory();
    SynthesizerService* current = nullptr;
    // The keyboard asks the callback for the service, and the lambda reads current through a
    // reference, so a later change of the pointer is seen.
    SynthFullDesktopKeyboard keyboard([&current] { return current; });
    EXPECT_FALSE(keyboard.isAvailable());
    keyboard.pressNote(60, 100); // nothing to play yet

    auto service = std::make_unique<SynthesizerService>(defaults.get(),
        SynthesizerService::Services{
            std::make_shared<FakeAudioSystem>(), std::make_shared<FakeMidiSystem>(), std::make_shared<ManualClock>()});
    current = service.get();
    ASSERT_TRUE(keyboard.isAvailable());
    service->setActive(true);
    keyboard.pressNote(60, 100);
    EXPECT_EQ(service->pressedPreviewNotes().count(60), 1U);
    keyboard.releaseNote(60);
    EXPECT_EQ(service->pressedPreviewNotes().count(60), 0U);
    const int octave = keyboard.keyboardOctave();
    keyboard.changeKeyboardOctave(1);
    EXPECT_EQ(keyboard.keyboardOctave(), std::min(octave + 1, 7));
    const auto instruments = keyboard.instruments();
    ASSERT_GE(instruments.size(), 2U);
    keyboard.setInstrument(instruments[1].first);
    EXPECT_EQ(keyboard.instrument(), instruments[1].first);
    keyboard.setInstrument("no-such-instrument");
    EXPECT_EQ(keyboard.instrument(), instruments[1].first);
    // Cleared before the service is destroyed, since the keyboard lives until the end of the test
    // and would otherwise be handed a dangling pointer.
    current = nullptr;
    service.reset();
    TaskHandle::drain(std::chrono::seconds(5));
}

} // namespace synthfulldesktopkeyboardtest
} // namespace quillfen
