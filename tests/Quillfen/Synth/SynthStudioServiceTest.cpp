/*
 * Exercises the synthesizer service's studio: playback, recording, effects, note edits and the
 * editor's window of notes. The tests call the service and then read what it publishes through
 * peek(). The studio's own state sits behind the renderer's lock and the published status is a
 * separate copy, so a test that changes the studio directly has to refresh the status before it
 * looks. Note edits and overviews run on the global thread pool: a test that checks the state in
 * between holds the pool, lets it go, and then runs the event loop until the work has ended.
 */
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "platform/Audio/FakeAudioSystem.h"

#include <clocale>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThreadPool>

#include <cmath>

namespace quillfen::synth_studio_service_test {

using namespace std::chrono_literals;

class StudioServiceTest : public ::testing::Test {
protected:
    StudioServiceTest()
    {
        // The application object is made once for the whole process and is left alive, since Qt
        // allows one at a time and later tests in the same run find it here.
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
        // The service gets a bare pointer to the settings, so defaults has to outlive it; it is
        // declared before service and is therefore destroyed after it.
        service = std::make_unique<SynthesizerService>(
            defaults.get(), SynthesizerService::Services{audio, nullptr, std::make_shared<ManualClock>()});
    }
    ~StudioServiceTest() override
    {
        // The service goes first, while the settings and the audio system still exist. Tasks that
        // are still running then get up to five seconds to end before the next test builds its own
        // service.
        service.reset();
        TaskHandle::drain(5s);
    }

    // A reference into the renderer's live state: callers hold renderer().lock() for as long as
    // they use it.
    SynthTrackStudio& studio() { return service->renderer().studio(); }
    // Gives a track notes directly, as a finished take would.
    void giveNotes(int track, std::vector<SynthTrackNote> notes)
    {
        {
            // The guard has a block of its own, so the lock is free again when
            // refreshStudioStatus() runs below.
            std::lock_guard guard(service->renderer().lock());
            auto& t = studio().track(track);
            // The track gets a new store instead of a changed one, so a pointer taken earlier no
            // longer matches the track. The end beat is kept beside the notes and has to be set
            // with them: note(0, 37) gives 37.
            t.notes = std::make_shared<SynthNoteStorage>(std::move(notes));
            t.contentEndBeat = t.notes->maximumEnd();
        }
        service->refreshStudioStatus();
    }
    // Runs the event loop until the note edit and the overview have ended.
    void finishStudioWork()
    {
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        // The coroutine takes its values as parameters, which are copied into its frame. Captures
        // would belong to the lambda object, which is gone at the end of this statement while the
        // coroutine may still be waiting.
        auto wait = [](SynthesizerService* s, bool* flag) -> QCoro::Task<> {
            co_await s->studioWorkFinished();
            *flag = true;
        }(service.get(), &done);
        // The coroutine resumes through the event loop, so the loop has to turn here; sleeping
        // would leave done false. Ten seconds is the limit, so work that hangs fails the test
        // instead of blocking the run.
        while (!done && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(done);
    }
    // Reads the published status, not the studio, so a change made under the lock shows here after
    // refreshStudioStatus(). Copy the value if it is to be compared with a later state.
    const SynthTrackInfo& row(int track)
    {
        return service->studioStatus.peek().tracks[static_cast<std::size_t>(track)];
    }

    // QCoreApplication keeps a reference to argc and uses argv for its whole life, so these are
    // static and outlast the single fixture that created it.
    static inline int argc = 1;
    static inline char name[] = "studio_tests";
    static inline char* argv[] = {name, nullptr};
    std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    std::unique_ptr<SynthesizerService> service;
};

// Keeps the global thread pool's one thread busy while it lives, so that work handed to the pool
// waits until it goes; the pool's thread count is given back then.
class HeldThreadPool {
public:
    HeldThreadPool()
        : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        // With one thread allowed, the single blocked job below is enough to keep everything
        // queued after it from starting.
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QThreadPool::globalInstance()->start([this] { m_release.acquire(); });
    }
    ~HeldThreadPool()
    {
        m_release.release();
        QThreadPool::globalInstance()->setMaxThreadCount(m_threads);
    }
    // The waiting job holds this object's address, and the destructor restores the thread count,
    // so there can be just one owner.
    HeldThreadPool(const HeldThreadPool&) = delete;
    HeldThreadPool& operator=(const HeldThreadPool&) = delete;

private:
    // Read in the initializer list, before the constructor's body lowers the count to one.
    int m_threads;
    QSemaphore m_release;
};

// The third value is the note's id, left at 0 for the service to assign; the fifth is the pitch.
// The defaults make a valid note, so a test spells out just what matters to it.
SynthTrackNote note(double beat, double duration = 1, std::uint8_t pitch = 60)
{
    return {beat, duration, 0, 0, pitch, 100, 0, 0};
}

TEST_F(StudioServiceTest, PlaybackStartsOnlyWithContentAndAnAudioErrorIsShownInstead)
{
    auto& s = *service;
    // An empty studio does not start and gives no message either: having nothing to play is not
    // reported as an error.
    s.togglePlayback();
    EXPECT_FALSE(s.studioStatus.peek().playing);
    EXPECT_FALSE(s.studioMessage.peek());
    giveNotes(0, {note(0)});
    s.togglePlayback();
    EXPECT_TRUE(s.studioStatus.peek().playing);
    s.togglePlayback();
    EXPECT_FALSE(s.studioStatus.peek().playing);

    s.audioError = std::string("No sound output");
    s.togglePlayback();
    EXPECT_EQ(s.studioMessage.peek(), "No sound output") << "also while inactive";
    EXPECT_FALSE(s.studioStatus.peek().playing);

    // The failure has to be set before setActive(true), so that it is in place when the sound
    // output is started. The message then changes from the earlier error to this one.
    audio->setStartFailure("The sound server refused the stream");
    s.setActive(true);
    s.togglePlayback();
    EXPECT_EQ(s.studioMessage.peek(), "The sound server refused the stream");
    EXPECT_FALSE(s.studioStatus.peek().playing);
}

TEST_F(StudioServiceTest, RecordingArmsAnEmptyTrackOrSaysWhy)
{
    auto& s = *service;
    s.recordSelectedTrack();
    EXPECT_FALSE(s.studioStatus.peek().playing) << "refused while inactive";
    s.setActive(true);
    // The refusals are met one after another: inactive, then the microphone, then a track that
    // already holds notes. Each obstacle is removed before the next is tried, so each message has
    // one possible cause.
    s.microphoneMonitoring = true;
    s.recordSelectedTrack();
    EXPECT_EQ(s.studioMessage.peek(), "Capture the mic texture before recording MIDI.");
    EXPECT_FALSE(s.studioStatus.peek().playing);
    s.microphoneMonitoring = false;

    giveNotes(0, {note(0)});
    s.recordSelectedTrack();
    EXPECT_EQ(s.studioMessage.peek(), "Choose an empty track to record.");
    s.selectedTrack = 1;
    s.recordSelectedTrack();
    // A take that starts also clears the message left by the refusal before it.
    EXPECT_FALSE(s.studioMessage.peek());
    EXPECT_TRUE(s.studioStatus.peek().playing);
    EXPECT_TRUE(row(1).isRecording);

    // The note is pressed and released before the refresh, so the count of 1 stands for a whole
    // note.
    s.pressNote(64, 100);
    s.releaseNote(64);
    s.refreshStudioStatus();
    EXPECT_EQ(row(1).noteCount, 1) << "live notes reach the recording track";
    // Track 0 is not the one recording, yet it keeps its note: a take on track 1 protects the
    // other tracks too.
    s.clearTrack(0);
    EXPECT_EQ(row(0).noteCount, 1) << "no clearing while a track records";
    s.togglePlayback();
    EXPECT_FALSE(row(1).isRecording);
}

TEST_F(StudioServiceTest, SongModeSwitchesOnlyWhileStoppedAndRewinds)
{
    auto& s = *service;
    // Moving to beat 3 first gives the rewind something to show: changing the mode brings the beat
    // back to 0.
    s.moveStudio(3);
    s.setSongMode(false);
    EXPECT_FALSE(s.studioStatus.peek().songMode);
    EXPECT_EQ(s.studioStatus.peek().beat, 0);
    giveNotes(0, {note(0)});
    s.togglePlayback();
    s.setSongMode(true);
    EXPECT_FALSE(s.studioStatus.peek().songMode);
}

TEST_F(StudioServiceTest, EffectsAreAddedMovedRemovedAndAutomatedOnTheSelectedTrack)
{
    auto& s = *service;
    // Five kinds are offered and a track takes four, so the distortion, being last, is the one
    // left out.
    for (const auto kind : {SynthPedalKind::sidechainCompressor, SynthPedalKind::tapeEcho, SynthPedalKind::lowpass,
             SynthPedalKind::tremolo, SynthPedalKind::distortion})
        s.addEffect(kind);
    // A copy, taken before anything moves: pedals[0] stays the compressor and pedals[1] the echo,
    // whatever their places in the track later.
    auto pedals = row(0).pedals;
    ASSERT_EQ(pedals.size(), 4U) << "a fifth is not added";
    EXPECT_EQ(pedals[0].mix, 1.0);
    EXPECT_EQ(pedals[1].mix, 0.35);
    EXPECT_EQ(pedals[2].mix, 1.0);
    EXPECT_EQ(pedals[1].amount, 0.4);
    EXPECT_EQ(pedals[1].character, 0.4);

    // A move past either end is ignored; here the first effect stays first. The move by 1 then
    // swaps it with the second.
    s.moveEffect(pedals[0].id, -1);
    EXPECT_EQ(row(0).pedals[0].id, pedals[0].id);
    s.moveEffect(pedals[0].id, 1);
    EXPECT_EQ(row(0).pedals[0].id, pedals[1].id);
    EXPECT_EQ(row(0).pedals[1].id, pedals[0].id);

    s.setActive(true);
    s.recordSelectedTrack();
    ASSERT_TRUE(row(0).isRecording);
    EXPECT_EQ(row(0).automationCount, 4) << "one point at beat 0 for each effect";
    auto edited = pedals[2];
    edited.amount = 1.5;
    // Both updates carry the same values and each still adds a point: 4 from the start of the take
    // and 2 more make 6.
    s.updateEffect(edited);
    s.updateEffect(edited);
    EXPECT_EQ(row(0).automationCount, 6);
    EXPECT_EQ(row(0).pedals[2].amount, 1.0) << "brought into range";
    s.removeEffect(pedals[2].id);
    EXPECT_EQ(row(0).pedals.size(), 4U) << "refused during a take";

    {
        // Fills the list up to its limit with copies of its last point, which came from the
        // updates of pedals[2]. Removing that effect later therefore takes all the filler away and
        // leaves the three starting points of the other effects.
        std::lock_guard guard(s.renderer().lock());
        auto& automation = studio().track(0).automation;
        automation.resize(SynthTrackStudio::maximumAutomationPoints, automation.back());
    }
    // The list is full, so this update adds no point and ends the take. Once the take has ended,
    // the removal that was refused above goes through.
    s.updateEffect(edited);
    EXPECT_EQ(s.studioMessage.peek(), "Effect automation limit reached. Recording stopped; your take is preserved.");
    EXPECT_FALSE(s.studioStatus.peek().playing);
    EXPECT_EQ(row(0).automationCount, 16384);

    s.removeEffect(pedals[2].id);
    EXPECT_EQ(row(0).pedals.size(), 3U);
    std::lock_guard guard(s.renderer().lock());
    for (const auto& point : studio().track(0).automation)
        EXPECT_NE(point.settings.id, pedals[2].id);
    EXPECT_EQ(studio().track(0).automation.size(), 3U) << "the other effects' points stay";
}

TEST_F(StudioServiceTest, DrumVariationAndQuantizationAreStoredForTheSelectedTrack)
{
    auto& s = *service;
    s.selectedTrack = 2;
    // Values outside 0 to 1 are brought to the nearer end: 1.7 gives 1 and -0.2 gives 0.
    s.setDrumVariation(1.7);
    EXPECT_EQ(row(2).drumVariation, 1);
    s.setDrumVariation(-0.2);
    EXPECT_EQ(row(2).drumVariation, 0);
    s.setDrumVariation(std::nan(""));
    EXPECT_EQ(row(2).drumVariation, 0);
    const SynthQuantization q{true, SynthQuantizeGrid::triplet, 3};
    s.setQuantization(q);
    EXPECT_EQ(row(2).quantization, q) << "stored as given";
    // A strength that is not a number rejects the whole setting, so the switch and the grid of q
    // stay as well. The 3 above was finite and was kept without being limited.
    s.setQuantization({false, SynthQuantizeGrid::quarter, std::nan("")});
    EXPECT_EQ(row(2).quantization, q);
}

TEST_F(StudioServiceTest, NoteEditsRunAwayFromTheMainThreadAndKeepTheStudioBusy)
{
    auto& s = *service;
    {
        // The pool is held, so that the edit is still running when the calls return: an edit the pool
        // has already finished is awaited without a pause and frees the studio at once.
        HeldThreadPool held;
        // No id together with a note means a new note; an id without a note, as further down,
        // removes that one.
        s.editNote(std::nullopt, note(1, 2));
        EXPECT_TRUE(s.studioBusy.peek());
        s.editNote(std::nullopt, note(2, 2));
    }
    finishStudioWork();
    EXPECT_FALSE(s.studioBusy.peek());
    EXPECT_EQ(row(0).noteCount, 1) << "the second edit was refused while the first ran";
    {
        std::lock_guard guard(s.renderer().lock());
        const auto& t = studio().track(0);
        // The note went in with id 0 and comes out with id 1. It runs from beat 1 for 2 beats,
        // hence the end at 3, and one accepted edit makes revision 1.
        EXPECT_EQ(t.notes->at(0).id, 1U);
        EXPECT_EQ(t.notes->at(0).seed, 1015568748U);
        EXPECT_EQ(t.contentEndBeat, 3);
        EXPECT_EQ(t.revision, 1U);
    }
    // Refused in turn: no length, a start before 0, pitch 128, an end past beat 1000000000
    // (999999999.5 + 1), then 0 and 128 as the sixth value and 16 as the seventh. The count of 0
    // after the removal below shows that none of them was stored.
    for (const auto& bad :
        {note(1, 0), note(-1, 1), note(0, 1, 128), note(999999999.5, 1), SynthTrackNote{0, 1, 0, 0, 60, 0, 0, 0},
            SynthTrackNote{0, 1, 0, 0, 60, 128, 0, 0}, SynthTrackNote{0, 1, 0, 0, 60, 100, 16, 0}}) {
        s.editNote(std::nullopt, bad);
        EXPECT_FALSE(s.studioBusy.peek()) << bad.beat << " " << int(bad.pitch);
    }
    s.editNote(1U, std::nullopt);
    finishStudioWork();
    EXPECT_EQ(row(0).noteCount, 0);
}

TEST_F(StudioServiceTest, TheWindowShowsUpTo512NotesAndAnOverviewBeyond)
{
    auto& s = *service;
    s.setSurface("expanded", true);
    std::vector<SynthTrackNote> notes;
    // The last of these starts at 511 × 0.03 = 15.33 and ends at 15.83, so all 512 lie within the
    // first 16 beats.
    for (int i = 0; i < 512; ++i)
        notes.push_back(
            {i * 0.03, 0.5, static_cast<std::uint32_t>(i + 1), 0, static_cast<std::uint8_t>(40 + i % 20), 100, 0, 0});
    giveNotes(0, notes);
    const auto revision = s.editorRevision.peek();
    s.refreshEditor();
    EXPECT_EQ(s.editorNotes.peek().size(), 512U);
    EXPECT_FALSE(s.editorOverviewBuilding.peek());
    EXPECT_EQ(s.editorRevision.peek(), revision + 1);

    notes.push_back({15, 1, 513, 0, 90, 100, 0, 0});
    giveNotes(0, notes);
    {
        // The overviews wait in the pool, so that the first is still building when the second
        // replaces it (one that has already finished is published, as it should be).
        HeldThreadPool held;
        s.refreshEditor();
        s.refreshEditor();
        EXPECT_TRUE(s.editorNotes.peek().empty());
        EXPECT_TRUE(s.editorOverviewBuilding.peek());
        // One step for the refresh with 512 notes and two for the refreshes here; giving the track
        // notes adds none. The replaced overview is dropped unpublished, so the final value is 4
        // and not 5.
        EXPECT_EQ(s.editorRevision.peek(), revision + 3);
    }
    finishStudioWork();
    EXPECT_FALSE(s.editorOverviewBuilding.peek());
    EXPECT_EQ(s.editorRevision.peek(), revision + 4) << "one per refresh and one for the published overview";
    const auto& columns = s.editorOverview.peek();
    ASSERT_FALSE(columns.empty());
    // A column is 1/16 beat wide, so column 255 covers 15.9375 to 16. The other notes have ended
    // by 15.83 and pitch 90 stands there alone.
    EXPECT_EQ(columns.back(), (SynthMIDIOverviewColumn{255, 90, 90})) << "beat 15 to 16 is the last 16 columns";
    EXPECT_EQ(columns.front().index, 0);
    EXPECT_EQ(columns.front().lowestPitch, 40);

    s.setSurface("expanded", false);
    EXPECT_TRUE(s.editorNotes.peek().empty());
    EXPECT_TRUE(s.editorOverview.peek().empty());
}

TEST_F(StudioServiceTest, OverviewColumnsFollowNotesAndQuantization)
{
    giveNotes(0, {note(0, 16, 50)});
    std::shared_ptr<SynthNoteStorage> storage;
    {
        // The pointer is copied under the lock, and the build then runs without it, keeping the
        // store alive through its own share.
        std::lock_guard guard(service->renderer().lock());
        storage = studio().track(0).notes;
    }
    auto& renderer = service->renderer();
    const auto whole = SynthMIDIOverviewColumn::build(storage, 1, 0, renderer, 0, 16, {}, {});
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->size(), 256U);
    EXPECT_EQ(whole->at(100), (SynthMIDIOverviewColumn{100, 50, 50}));

    // The note covers 1 to 1.0625, which is column 16 exactly; its end does not spill into column
    // 17.
    giveNotes(0, {note(1, 1.0 / 16, 50)});
    EXPECT_FALSE(renderer.copyNotes(0, storage, 0, 1)) << "the track holds another store now";
    {
        std::lock_guard guard(service->renderer().lock());
        storage = studio().track(0).notes;
    }
    const auto column = SynthMIDIOverviewColumn::build(storage, 1, 0, renderer, 0, 16, {}, {});
    ASSERT_EQ(column->size(), 1U) << "a note exactly one column wide";
    EXPECT_EQ(column->at(0).index, 16);

    giveNotes(0, {note(0.3, 0.0625, 50)});
    {
        std::lock_guard guard(service->renderer().lock());
        storage = studio().track(0).notes;
    }
    // Columns are 1/16 beat wide. An eighth is half a beat, so the start at 0.3 moves to 0.5 at
    // full strength (0.5 × 16 = 8), halfway to 0.4 at strength 0.5 (6.4, column 6), and stays at
    // 0.3 when switched off (4.8, column 4).
    const auto moved = [&](SynthQuantization q) {
        return SynthMIDIOverviewColumn::build(storage, 1, 0, renderer, 0, 16, q, {})->at(0).index;
    };
    EXPECT_EQ(moved({true, SynthQuantizeGrid::eighth, 1}), 8) << "drawn from beat 0.5";
    EXPECT_EQ(moved({true, SynthQuantizeGrid::eighth, 0.5}), 6) << "from beat 0.4";
    EXPECT_EQ(moved({false, SynthQuantizeGrid::eighth, 0.5}), 4) << "from beat 0.3";
    // The last argument is asked whether to stop; once it says yes there is no result at all, not
    // a partial one.
    EXPECT_FALSE(SynthMIDIOverviewColumn::build(storage, 1, 0, renderer, 0, 16, {}, [] { return true; }));
}

TEST_F(StudioServiceTest, ZoomFitAndFollowPageTheWindow)
{
    auto& s = *service;
    // Eight bars are 32 beats, and 70 / 32 lies in page 2 counted from 0, so the page starts at
    // bar 2 × 8 + 1 = 17. A negative or undefined beat has no page, and huge beats stop at bar
    // 250000000.
    EXPECT_EQ(SynthesizerService::editorPageStartBar(8, 70), 17);
    EXPECT_FALSE(SynthesizerService::editorPageStartBar(8, -1));
    EXPECT_FALSE(SynthesizerService::editorPageStartBar(8, std::nan("")));
    EXPECT_EQ(SynthesizerService::editorPageStartBar(1, 1e12), 250000000);

    s.editorVisibleBars = 1;
    for (const int expected : {2, 4, 8}) {
        s.zoomEditor(true);
        EXPECT_EQ(s.editorVisibleBars.peek(), expected);
    }
    // Doubling would give 400000000, so the limit of 250000000 bars applies.
    s.editorVisibleBars = 200000000;
    s.zoomEditor(true);
    EXPECT_EQ(s.editorVisibleBars.peek(), 250000000);
    s.editorVisibleBars = 1;
    s.zoomEditor(false);
    EXPECT_EQ(s.editorVisibleBars.peek(), 1);

    // Zooming in keeps the middle: bars 9 to 16 become the 4 bars from 9 + (8 - 4) / 2 = 11.
    s.editorStartBar = 9;
    s.editorVisibleBars = 8;
    s.zoomEditor(false);
    EXPECT_EQ(s.editorVisibleBars.peek(), 4);
    EXPECT_EQ(s.editorStartBar.peek(), 11);

    // 37 beats are 9.25 bars, rounded up to 10 so that the end of the note is in view.
    giveNotes(0, {note(0, 37)});
    s.fitEditorToSong();
    EXPECT_TRUE(s.editorFitsSong.peek());
    EXPECT_EQ(s.editorVisibleBars.peek(), 10);
    EXPECT_EQ(s.editorStartBar.peek(), 1);

    s.setSurface("expanded", true);
    s.editorFitsSong = false;
    s.editorVisibleBars = 8;
    s.togglePlayback();
    {
        std::lock_guard guard(s.renderer().lock());
        // The position counts 24000 steps to the beat here. It is set directly, so that the page
        // turn can be checked without playing 70 beats.
        studio().position = static_cast<std::int64_t>(70 * 24000);
    }
    s.refreshStudioStatus();
    EXPECT_EQ(s.editorStartBar.peek(), 17) << "pages of 32 beats; beat 70 lies in the third";
}

TEST_F(StudioServiceTest, EffectReadoutsAreGatheredOnlyWhileAVisualizationIsRegistered)
{
    auto& s = *service;
    s.setSurface("expanded", true);
    s.addEffect(SynthPedalKind::tremolo);
    s.refreshStudioStatus();
    EXPECT_TRUE(s.effectReadouts.peek().empty());
    const Uuid owner = Uuid::random();
    // An owner registers under its own id and takes itself off with the same id. Taking off the
    // last one empties the readouts at once, without another status refresh.
    s.setEffectVisualization(owner, true);
    s.refreshStudioStatus();
    ASSERT_EQ(s.effectReadouts.peek().size(), 1U);
    EXPECT_EQ(s.effectReadouts.peek().begin()->first, row(0).pedals[0].id);
    s.setEffectVisualization(owner, false);
    EXPECT_TRUE(s.effectReadouts.peek().empty());
}

TEST_F(StudioServiceTest, ClearingEmptiesAStoppedTrackAndLoadsItsSound)
{
    auto& s = *service;
    s.selectedTrack = 1;
    // Track 1 is the selected one, so its instrument is also the service's current one; that is
    // why clearing it has to load the new sound as well.
    s.setTrackInstrument(1, "concertPiano");
    giveNotes(1, {note(0)});
    EXPECT_EQ(s.instrument.peek(), SynthInstrument::concertPiano);
    s.clearTrack(1);
    EXPECT_EQ(row(1).noteCount, 0);
    EXPECT_EQ(row(1).instrumentID, "aetherGlass");
    EXPECT_EQ(s.currentSound(), SynthStudioTrack().sound) << "the new track's sound";
}

} // namespace quillfen::synth_studio_service_test
