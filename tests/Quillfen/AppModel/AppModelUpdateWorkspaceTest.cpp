// The workspace saved for an update relaunch and put back by the next model, and launch at login.
#include "AppModelTestSupport.h"
#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AppModel/AppMediaWorkspace.h"
#include "Quillfen/AppModel/AppUpdateRestartState.h"
#include "Quillfen/ClipEditor/AudioClipEditorModel.h"
#include "Quillfen/DJDeck/DJDeckPlayer.h"
#include "Quillfen/Podcasts/PodcastCatcherModel.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "platform/Audio/SoundFiles.h"
#include "platform/LoginItem/XdgAutostartLoginItemService.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <qcorotask.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using testing::drainEvents;
using testing::ModelFixture;

// A chat session whose conversation can be written, remembering what it was told.
class FakeChatSession final : public AIChatSessionModeling {
public:
    const std::string& draftText() const override { return m_draft; }
    void setDraftText(std::string text) override { m_draft = std::move(text); }
    Uuid activeConversation() const override { return conversation; }
    bool isSendingTurn() const override { return sending; }
    void cancelRequest() override { }
    // Succeeds without storing anything, so a save cannot fail on the chat's account. The counter
    // tells a test whether the save came this far, and how often.
    Result<void, std::string> persistActiveConversation() override
    {
        ++persisted;
        return {};
    }
    void selectConversation(const Uuid& id) override { conversation = id; }
    bool isLocalHistoryEnabled() const override { return true; }
    void setLocalHistoryEnabled(bool) override { }
    // Finishes without suspending: the fake has no history on disk, so a caller that awaits it
    // goes straight on.
    QCoro::Task<> waitForHistoryLoad() override { co_return; }

    // Starts random, so a test that finds a known id here later can tell that selectConversation
    // was called with it.
    Uuid conversation = Uuid::random();
    int persisted = 0;
    // Written directly by the tests: while it is true, a save of the update state has to wait.
    bool sending = false;

private:
    std::string m_draft;
};

// Runs the save to its end for a model that does not come from WorkspaceFixture. The task itself
// returns nothing, so its result travels through the optional. The lambda captures by reference
// and is a coroutine, which works because the closure lives until the whole waitFor expression has
// ended.
Result<void, std::string> saveUpdateState(AppModel& model)
{
    std::optional<Result<void, std::string>> result;
    QCoro::waitFor([&]() -> QCoro::Task<> { result.emplace(co_await model.saveUpdateRestartState()); }());
    // Filled by now, as waitFor returns only after the task has finished.
    return *result;
}

// Gives each model a FakeChatSession instead of the usual session. The factory captures this, so
// the fixture must outlive its models and stay where it is.
struct WorkspaceFixture : ModelFixture {
    WorkspaceFixture()
    {
        makeAIChatSession = [this](const std::string&) {
            auto chat = std::make_unique<FakeChatSession>();
            // Taken before the move below, which leaves chat empty.
            lastChat = chat.get();
            return std::unique_ptr<AIChatSessionModeling>(std::move(chat));
        };
    }
    Result<void, std::string> save(AppModel& model)
    {
        std::optional<Result<void, std::string>> result;
        QCoro::waitFor([&]() -> QCoro::Task<> { result.emplace(co_await model.saveUpdateRestartState()); }());
        return *result;
    }
    // The session of the model built last, owned by that model. It dangles once the model is
    // destroyed and is good again after the next makeModel.
    FakeChatSession* lastChat = nullptr;
};

// Two models follow one another over the same fixture, so they share settings, clock and power
// backend. What the second one shows can have come only through the stored record.
TEST(AppModelUpdateWorkspaceTest, ANewModelPutsTheSavedWorkspaceBack)
{
    WorkspaceFixture fixture;
    const Uuid conversation = Uuid::random();
    // The half second checks that a fraction of a second survives storing. It is exact in binary,
    // so the dates can be compared for equality.
    const Date anchor = Date::fromReference(800000000.5);
    // Declared outside the block because it is compared after the first model is gone.
    std::optional<Session> savedSession;
    {
        auto model = fixture.makeModel();
        CalculatorState calculator;
        calculator.display = "42";
        model->calculator.set(calculator);
        fixture.lastChat->selectConversation(conversation);
        fixture.lastChat->setDraftText("half a thought");
        model->djDeckRoleAssignment.set(DJDeckRoleAssignment::swapped);
        model->djCrossfaderPosition.set(0.8);
        model->djDeckIsExpanded.set(true);
        model->expandedDesktopModule.set(DesktopModule::moon);
        model->isTimeZoneConverterActive.set(true);
        model->timeZoneConverterAnchorDate.set(anchor);
        model->timeZoneConverterOffsetMinutes.set(-90.0);
        // Set before the session starts, so the session takes the closed-lid option with it. The
        // second model turns this default off before restoring.
        model->closedLidByDefault.set(true);
        model->startSession(std::nullopt);
        savedSession = model->session.peek();
        ASSERT_TRUE(savedSession);

        const auto saved = fixture.save(*model);
        ASSERT_TRUE(saved) << saved.error();
        EXPECT_EQ(fixture.lastChat->persisted, 1);
        EXPECT_TRUE(fixture.defaults->hasStoredValue(AppUpdateRestartState::defaultsKey));
        model->prepareForTermination();
    }
    // Time passes between the two models, so a session started afresh would begin 30 s later and
    // differ from savedSession.
    fixture.clock->advance(30s);
    auto model = fixture.makeModel();
    // With the default off, lid sleep can be disabled after the restore only by the option saved
    // in the session itself.
    model->closedLidByDefault.set(false);
    QCoro::waitFor(model->restoreUpdateRestartState());
    drainEvents();

    EXPECT_EQ(model->calculator.peek().display, "42");
    EXPECT_EQ(fixture.lastChat->conversation, conversation);
    EXPECT_EQ(fixture.lastChat->draftText(), "half a thought");
    EXPECT_EQ(model->djDeckRoleAssignment.peek(), DJDeckRoleAssignment::swapped);
    EXPECT_EQ(model->djCrossfaderPosition.peek(), 0.8);
    EXPECT_TRUE(model->djDeckIsExpanded.peek());
    EXPECT_EQ(model->expandedDesktopModule.peek(), std::optional<DesktopModule>(DesktopModule::moon));
    EXPECT_TRUE(model->isTimeZoneConverterActive.peek());
    EXPECT_EQ(model->timeZoneConverterAnchorDate.peek(), std::optional<Date>(anchor));
    EXPECT_EQ(model->timeZoneConverterOffsetMinutes.peek(), -90.0);
    // The session runs again with its own start and options; the defaults are put back.
    EXPECT_EQ(model->session.peek(), savedSession);
    EXPECT_TRUE(fixture.powerBackend->lidSleepDisabled);
    EXPECT_FALSE(model->closedLidByDefault.peek());
    // A restore that succeeds in full uses up the record, and it leaves no recovery copy either.
    EXPECT_FALSE(fixture.defaults->hasStoredValue(AppUpdateRestartState::defaultsKey));
    EXPECT_FALSE(fixture.defaults->hasStoredValue(AppUpdateRestartState::recoveryDefaultsKey));
    EXPECT_EQ(model->errorMessage.peek(), std::nullopt);
    model->prepareForTermination();
    // The power backend belongs to the fixture and outlives the model, so the termination has to
    // undo what the restored session switched on.
    EXPECT_FALSE(fixture.powerBackend->lidSleepDisabled);
}

// A plain quit (no update) keeps the media work: the next model over the same settings shows the clip
// editor's arrangement, the two decks' tracks at their places and the podcast episode at its place, all
// paused; a quit after everything was cleared leaves nothing to put back.
TEST(AppModelMediaWorkspaceTest, AQuitKeepsTheArrangementTheDecksAndThePodcastsPlace)
{
    WorkspaceFixture fixture;
    // A sound output for the decks.
    const auto audio = std::make_shared<FakeAudioSystem>();
    // Each call makes a new model with services taken from the same fixture, so a later model
    // reads what an earlier one stored. The fake sound output is shared as well.
    const auto makeModel = [&] {
        AppModelServices services = fixture.makeServices();
        services.audioSystem = audio;
        return std::make_unique<AppModel>(std::move(services));
    };
    testing::TemporaryDirectory folder;
    const std::string speech = folder.file("Speech.wav");
    const std::string drums = folder.file("Drums.wav");
    // A tone and a click loop, as 32-bit float WAV files.
    const auto writeSound = [](const std::string& path, int channels, std::size_t frames, auto value) {
        auto writer = SoundFiles::system().create(path, SoundFileContainer::wav, 44100, channels);
        // ASSERT needs a function that returns void, and a failure leaves only this lambda, not
        // the test body.
        ASSERT_TRUE(writer.ok()) << writer.error();
        std::vector<float> samples;
        // Samples are interleaved: one value per channel for a frame, then the next frame. Both
        // channels of a stereo file get the same value.
        for (std::size_t f = 0; f < frames; ++f) {
            for (int c = 0; c < channels; ++c)
                samples.push_back(value(f));
        }
        // The length is given in frames, not floats: the stereo loop has 44100 * 4 = 176400 frames
        // but 352800 samples.
        ASSERT_TRUE(writer.value()->write(samples.data(), frames).ok());
        ASSERT_TRUE(writer.value()->close().ok());
    };
    // Six seconds of a 220 Hz sine at half amplitude, in mono. The podcast episode below plays the
    // same file and gives the same 6 s as its length.
    writeSound(speech, 1, 44100 * 6,
        [](std::size_t f) { return static_cast<float>(0.5 * std::sin(2 * M_PI * 220 * double(f) / 44100)); });
    // A click every 11025 frames, a quarter of a second, lasting 800 frames or about 18 ms. Four
    // seconds hold 16 of them.
    writeSound(drums, 2, 44100 * 4, [](std::size_t f) { return f % 11025 < 800 ? 0.8F : 0.0F; });
    // Handles events between the checks so that work queued on this thread can go on while it
    // waits. Returns false if the analysis is still running after 20 s.
    const auto waitForWaveforms = [](AudioClipEditorModel& editor) {
        return testing::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return !editor.isAnalyzingWaveforms();
            },
            20s);
    };
    // Outlives the first model, to be compared with what the second one puts back.
    AudioEditorRestartState arrangement;
    PodcastEpisode episode{"episode-7", "Episode 7", {}, "file://" + speech, {}, {}, 6.0};
    {
        auto model = makeModel();
        AudioClipEditorModel& editor = model->audioClipEditor();
        ASSERT_TRUE(editor.importAudio({speech}).ok());
        editor.addTrack();
        ASSERT_TRUE(editor.importAudio({drums}).ok());
        ASSERT_TRUE(waitForWaveforms(editor));
        editor.moveClip(editor.clips.peek()[1].id, 2.5);
        // setSelectionEnd names no clip, so the clip is selected first. The new end of 5.2 s lies
        // inside the 6 s speech clip.
        editor.selectClip(editor.clips.peek()[0].id);
        editor.setSelectionEnd(5.2);
        editor.seek(1.7);
        // Taken after the last edit, so it holds the moved clip, the shortened selection and the
        // playhead at 1.7 s.
        arrangement = editor.restartState();
        const auto first = QCoro::waitFor(model->djDeck().load("file://" + speech));
        ASSERT_TRUE(first) << first.error();
        model->djDeck().seek(2.25);
        const auto second = QCoro::waitFor(model->djScratchDeck().load("file://" + drums));
        ASSERT_TRUE(second) << second.error();
        model->djScratchDeck().seek(1.5);
        // This deck is left running through the quit. That gives the later wasPlaying check its
        // meaning: the deck must come back paused although it was playing.
        model->djScratchDeck().togglePlayback();
        PodcastRestartState listening;
        listening.currentEpisode = episode;
        listening.episodes = {episode};
        listening.duration = 6;
        // The episode is put in through restore, with no feed to fetch. The seek comes after it,
        // so 4.5 s is a place within the known 6 s.
        model->podcastCatcher().restore(listening);
        model->podcastCatcher().seek(4.5);
        // Nothing calls saveUpdateRestartState here: the termination alone has to keep the media
        // work.
        model->prepareForTermination();
    }
    EXPECT_FALSE(fixture.defaults->hasStoredValue(AppUpdateRestartState::defaultsKey)) << "no update was asked for";
    {
        auto model = makeModel();
        // The same call serves an update relaunch and a plain start. With no update record stored,
        // it still puts the media back.
        QCoro::waitFor(model->restoreUpdateRestartState());
        drainEvents();
        EXPECT_EQ(model->errorMessage.peek(), std::nullopt);
        AudioClipEditorModel& editor = model->audioClipEditor();
        ASSERT_TRUE(waitForWaveforms(editor));
        const AudioEditorRestartState restored = editor.restartState();
        ASSERT_EQ(restored.clips.size(), 2u);
        // Clips are compared by position, so their order has to survive as well as their ids,
        // places, selections and tracks.
        for (std::size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(restored.clips[i].id, arrangement.clips[i].id);
            EXPECT_EQ(restored.clips[i].sourceURL, arrangement.clips[i].sourceURL);
            EXPECT_EQ(restored.clips[i].timelineStart, arrangement.clips[i].timelineStart);
            EXPECT_EQ(restored.clips[i].selection, arrangement.clips[i].selection);
            EXPECT_EQ(restored.clips[i].trackIndex, arrangement.clips[i].trackIndex);
        }
        EXPECT_EQ(restored.selectedClipID, arrangement.selectedClipID);
        EXPECT_NEAR(restored.playhead, 1.7, 1e-6);
        EXPECT_FALSE(editor.isPlaying.peek());
        const auto first = model->djDeck().restartState();
        const auto second = model->djScratchDeck().restartState();
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->sourceURL, "file://" + speech);
        // This deck was moved but never started, so its place is checked from both sides.
        EXPECT_NEAR(first->currentTime, 2.25, 0.05);
        EXPECT_EQ(second->sourceURL, "file://" + drums);
        // Only a lower bound: the deck was playing after the seek to 1.5 s, so it may have moved
        // on before the quit.
        EXPECT_GE(second->currentTime, 1.5);
        EXPECT_FALSE(second->wasPlaying) << "a start plays nothing by itself";
        EXPECT_EQ(model->podcastCatcher().currentEpisode.peek(), std::optional<PodcastEpisode>(episode));
        EXPECT_NEAR(model->podcastCatcher().currentTime.peek(), 4.5, 1e-6);
        EXPECT_FALSE(model->podcastCatcher().isPlaying.peek());

        // Everything cleared before the next quit: nothing comes back after it.
        editor.removeAllClips();
        model->djDeck().unload();
        model->djScratchDeck().unload();
        model->prepareForTermination();
    }
    // A third model shows that the second quit replaced the stored work. Had the first quit's
    // record been left in place, two clips and both deck tracks would return here.
    auto model = makeModel();
    QCoro::waitFor(model->restoreUpdateRestartState());
    drainEvents();
    EXPECT_TRUE(model->audioClipEditor().clips.peek().empty());
    // restartState is empty for a deck with no track loaded.
    EXPECT_FALSE(model->djDeck().restartState());
    EXPECT_FALSE(model->djScratchDeck().restartState());
    EXPECT_EQ(model->errorMessage.peek(), std::nullopt);
}

// Once the start has put back what was kept, an edit is kept a moment after it is made, with no quit: a
// crash loses only that moment. What the start puts back is not written over while it is put back, and
// the termination's emptying of the editors is not kept.
TEST(AppModelMediaWorkspaceTest, AnEditIsKeptSoonAfterItIsMade)
{
    WorkspaceFixture fixture;
    testing::TemporaryDirectory folder;
    const std::string take = folder.file("Take.wav");
    {
        auto writer = SoundFiles::system().create(take, SoundFileContainer::wav, 44100, 1);
        ASSERT_TRUE(writer.ok()) << writer.error();
        // One second of mono silence; the test counts clips and does not care how they sound.
        const std::vector<float> silence(44100, 0.0F);
        ASSERT_TRUE(writer.value()->write(silence.data(), silence.size()).ok());
        ASSERT_TRUE(writer.value()->close().ok());
    }
    // Reads the stored record, not the editor. A record that is absent or cannot be read counts as
    // 0 clips, the same as an empty arrangement.
    const auto keptClips = [&fixture] {
        auto kept = AppMediaWorkspace::load(*fixture.defaults);
        return kept.ok() && kept.value() ? kept.value()->audioEditor.clips.size() : std::size_t{0};
    };
    // Waits for the stored count to arrive, since an edit is written some time after it is made.
    // Gives up after 5 s and returns false.
    const auto keptWithin = [&keptClips](std::size_t clips) {
        return testing::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return keptClips() == clips;
            },
            5s);
    };
    auto model = fixture.makeModel();
    AudioClipEditorModel& editor = model->audioClipEditor();
    // Before the start's restoring ends, nothing is kept as it changes.
    ASSERT_TRUE(editor.importAudio({take}).ok());
    // Lets events run for a while, so that a delayed write, if one had been started, would get its
    // chance to show up.
    testing::runEventsFor(800ms);
    EXPECT_EQ(keptClips(), 0u);
    QCoro::waitFor(model->restoreUpdateRestartState());
    ASSERT_TRUE(editor.importAudio({take}).ok());
    // Two clips: the one imported before the restore and the one imported after it. Nothing was
    // stored, so the restore left the first in place, and it is kept along with the next edit.
    EXPECT_TRUE(keptWithin(2)) << "the edit was not kept while the program ran";
    editor.removeClip(editor.clips.peek().front().id);
    EXPECT_TRUE(keptWithin(1));

    // The termination keeps the last state once; the emptying that follows is not written over it.
    model->prepareForTermination();
    // Read with no events run in between, so the record must be complete when
    // prepareForTermination returns.
    EXPECT_EQ(keptClips(), 1u);
    editor.removeAllClips();
    // The same wait as before the restore, now to show that emptying the editor starts no late
    // write: the count stays at 1 instead of falling to 0.
    testing::runEventsFor(800ms);
    EXPECT_EQ(keptClips(), 1u);
}

// A stored record that cannot be read is reported, and the start goes on with an empty workspace.
TEST(AppModelMediaWorkspaceTest, ADamagedRecordIsReported)
{
    WorkspaceFixture fixture;
    // The text is well-formed JSON, so it is the content that is refused, not the syntax.
    fixture.defaults->setValue(AppMediaWorkspace::defaultsKey, SettingsValue(settingsData(R"({"podcasts":{}})")));
    auto model = fixture.makeModel();
    QCoro::waitFor(model->restoreUpdateRestartState());
    ASSERT_TRUE(model->errorMessage.peek().has_value());
    // rfind with position 0 can match only at the very start, so this tests the prefix and leaves
    // the rest of the message open.
    EXPECT_EQ(model->errorMessage.peek()->rfind("Could not restore your media workspace: ", 0), 0u)
        << *model->errorMessage.peek();
    EXPECT_TRUE(model->audioClipEditor().clips.peek().empty());
}

// The wait runs on the fixture's clock, so the test moves time by hand and can tell 199 ms from
// 200 ms exactly.
TEST(AppModelUpdateWorkspaceTest, SavingWaitsUntilTheChatTurnHasEnded)
{
    WorkspaceFixture fixture;
    auto model = fixture.makeModel();
    // Set before the save starts, so that its first look at the chat already finds a turn under
    // way.
    fixture.lastChat->sending = true;
    std::optional<Result<void, std::string>> result;
    TaskHandle::start(
        [&](CancellationToken) -> QCoro::Task<> { result.emplace(co_await model->saveUpdateRestartState()); });
    // One second covers five checks at 0.2 s, each of which finds the turn still going.
    fixture.clock->advance(1s);
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(fixture.lastChat->persisted, 0);
    fixture.lastChat->sending = false;
    // The turn ends at 1.000 s and the next check is due at 1.200 s. At 1.199 s the save is still
    // waiting; the last millisecond lets it through.
    fixture.clock->advance(199ms);
    EXPECT_FALSE(result.has_value()) << "checked every 0.2 s";
    fixture.clock->advance(1ms);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result);
    EXPECT_TRUE(fixture.defaults->hasStoredValue(AppUpdateRestartState::defaultsKey));

    // A cancelled wait saves nothing.
    fixture.defaults->removeValue(AppUpdateRestartState::defaultsKey);
    fixture.lastChat->sending = true;
    // Emptied, as the stored value was, so that the checks below speak of the second save and not
    // of the first.
    result.reset();
    CancellationSource cancel;
    const CancellationToken token = cancel.token();
    // The token that counts is the one handed to the model. The lambda's own token is unnamed and
    // not used.
    TaskHandle::start(
        [&](CancellationToken) -> QCoro::Task<> { result.emplace(co_await model->saveUpdateRestartState(token)); });
    // The clock is not moved from here on and the turn never ends, so only the cancellation can
    // bring the save to a result.
    cancel.cancel();
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return result.has_value();
        },
        5s));
    // The cancelled save does report back, but with an error instead of success.
    EXPECT_FALSE(*result);
    EXPECT_FALSE(fixture.defaults->hasStoredValue(AppUpdateRestartState::defaultsKey));
}

TEST(AppModelUpdateWorkspaceTest, ADamagedRecordIsReportedAndKept)
{
    WorkspaceFixture fixture;
    // Well-formed JSON with a readable draft but not the rest of the record. The draft allows a
    // check that nothing is restored in part.
    const std::string damaged = R"({"chatDraft":"x"})";
    fixture.defaults->setValue(AppUpdateRestartState::defaultsKey, SettingsValue(settingsData(damaged)));
    auto model = fixture.makeModel();
    QCoro::waitFor(model->restoreUpdateRestartState());
    ASSERT_TRUE(model->errorMessage.peek().has_value());
    // The expected reason comes from the decoder itself, so the test fixes the prefix of the
    // message and not the decoder's wording.
    const auto error = decodeAppUpdateRestartState(damaged).error();
    EXPECT_EQ(*model->errorMessage.peek(), "Could not restore your update workspace: " + error.localizedDescription());
    // Unlike a record that was restored, one that cannot be read stays under its key, unchanged.
    EXPECT_EQ(fixture.defaults->storedValue(AppUpdateRestartState::defaultsKey),
        std::optional<SettingsValue>(SettingsValue(settingsData(damaged))));
    // The draft could be read from the record, yet it is not applied: the record is decoded as a
    // whole or not used.
    EXPECT_EQ(fixture.lastChat->draftText(), "");
    EXPECT_EQ(fixture.usage->events.size(), 1u) << "one application error";
}

// The ordinary start with empty settings: the absence of a record is not an error and starts no
// session.
TEST(AppModelUpdateWorkspaceTest, NothingStoredChangesNothing)
{
    WorkspaceFixture fixture;
    auto model = fixture.makeModel();
    QCoro::waitFor(model->restoreUpdateRestartState());
    EXPECT_EQ(model->errorMessage.peek(), std::nullopt);
    EXPECT_FALSE(model->isSessionActive());
}

TEST(AppModelUpdateWorkspaceTest, AMissingDeckTrackLeavesARecoveryCopy)
{
    WorkspaceFixture fixture;
    AppUpdateRestartState state;
    state.expandedDJ = true;
    state.firstDeck = DJDeckRestartState{"file:///nonexistent/track.wav", 12, 1, 1, 0, false, true};
    ASSERT_TRUE(state.save(*fixture.defaults));
    // Kept from before the restore, which removes the value under this key.
    const auto stored = fixture.defaults->storedValue(AppUpdateRestartState::defaultsKey);
    auto model = fixture.makeModel();
    QCoro::waitFor(model->restoreUpdateRestartState());
    EXPECT_TRUE(model->djDeckIsExpanded.peek()) << "everything else is put back";
    // A separate deck is asked for the same file to learn the error text, so the expected message
    // follows whatever the player reports for it.
    DJDeckPlayer deck{DJDeckPlayerServices{}};
    const std::string deckError = QCoro::waitFor(deck.load("file:///nonexistent/track.wav")).error();
    EXPECT_EQ(model->errorMessage.peek(),
        std::optional<std::string>("Some update workspace media could not be restored: " + deckError));
    // The recovery copy is the whole record, including the parts that were put back. The original
    // key is cleared, so the next start does not find the same record there.
    EXPECT_EQ(fixture.defaults->storedValue(AppUpdateRestartState::recoveryDefaultsKey), stored);
    EXPECT_FALSE(fixture.defaults->hasStoredValue(AppUpdateRestartState::defaultsKey));
}

// A saved session runs again only if its end, when it has one, is still ahead and the battery is
// below the threshold. Both limits are strict: an end exactly now and 45 degrees against a
// threshold of 45 keep it off.
TEST(AppModelUpdateWorkspaceTest, SavedSessionsThatMayNoLongerRunStayOff)
{
    struct Case {
        const char* name;
        std::optional<double> endIn; // seconds after the restore's time
        double battery;
        bool resumed;
    };
    for (const Case& c : std::vector<Case>{{"open-ended", std::nullopt, 30, true}, {"end ahead", 600.0, 30, true},
             {"end passed", -1.0, 30, false}, {"end now", 0.0, 30, false},
             {"battery at the threshold", std::nullopt, 45, false}}) {
        SCOPED_TRACE(c.name);
        WorkspaceFixture fixture;
        // A sensor with one fixed battery temperature. The sample's other readings stay at their
        // defaults, so only the battery can decide a case.
        class Battery final : public TemperatureReading {
        public:
            explicit Battery(double celsius)
                : m_celsius(celsius)
            {
            }
            TemperatureSample read(bool active) override
            {
                TemperatureSample sample;
                sample.batteryCelsius = m_celsius;
                sample.sessionActive = active;
                return sample;
            }

        private:
            double m_celsius;
        };
        // Replaced before makeModel, so that the model is built with this sensor.
        fixture.sensor = std::make_shared<Battery>(c.battery);
        // The fixture's clock is not advanced in this test, so the restore happens at this very
        // moment and an offset of 0.0 means an end exactly now.
        const Date now = fixture.clock->now();
        AppUpdateRestartState state;
        // The start lies an hour back, so even the case with a passed end is a proper session: it
        // ran for 3599 s and ended a second ago.
        state.session = Session(now - 3600.0,
            c.endIn ? Session::Duration::until(now + *c.endIn) : Session::Duration::indefinitely(), false, true);
        ASSERT_TRUE(state.save(*fixture.defaults));
        auto model = fixture.makeModel();
        // Set before the restore, which compares the battery with it.
        model->highTemperatureThreshold.set(45.0);
        QCoro::waitFor(model->restoreUpdateRestartState());
        EXPECT_EQ(model->session.peek(), c.resumed ? state.session : std::nullopt);
        // A session that stays off is no failure, so the user is shown no message.
        EXPECT_EQ(model->errorMessage.peek(), std::nullopt);
    }
}

TEST(AppModelLaunchAtLoginTest, TheFlagFollowsTheReportedStatus)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    // Registering succeeds, but the system still waits for approval. The flag follows the status,
    // not the request: it stays off, and no error is shown.
    fixture.loginItems->statusAfterRegister = LoginItemStatus::requiresApproval;
    model->setLaunchAtLogin(true);
    EXPECT_FALSE(model->isLaunchAtLoginEnabled.peek());
    EXPECT_EQ(model->errorMessage.peek(), std::nullopt);

    fixture.loginItems->statusAfterRegister = LoginItemStatus::enabled;
    model->setLaunchAtLogin(true);
    EXPECT_TRUE(model->isLaunchAtLoginEnabled.peek());

    // A failed removal leaves the entry enabled, so the flag stays on although off was asked for,
    // and the failure is reported.
    fixture.loginItems->unregisterFailure = LoginItemError{"The entry could not be removed."};
    model->setLaunchAtLogin(false);
    EXPECT_TRUE(model->isLaunchAtLoginEnabled.peek());
    EXPECT_EQ(model->errorMessage.peek(),
        std::optional<std::string>("Could not update Launch at Login: The entry could not be removed."));
}

TEST(AppModelLaunchAtLoginTest, TheAutostartEntryIsWrittenAndRemoved)
{
    testing::TemporaryDirectory home;
    // Set before the model is made, so the entry goes into the temporary folder and not the user's
    // own. It is declared after home, so the variable is put back before the folder is removed.
    const testing::ScopedEnvironment config("XDG_CONFIG_HOME", home.path());
    ModelFixture fixture;
    fixture.loginItems = nullptr; // the machine's own: the XDG autostart entry
    auto model = fixture.makeModel();
    const std::string entry = home.path() + "/autostart/" + XdgAutostartLoginItemService::entryFileName;
    EXPECT_FALSE(model->isLaunchAtLoginEnabled.peek());

    model->setLaunchAtLogin(true);
    EXPECT_TRUE(model->isLaunchAtLoginEnabled.peek());
    EXPECT_TRUE(testing::fileExists(entry));
    EXPECT_NE(testing::readFile(entry).find("Exec="), std::string::npos);

    model->setLaunchAtLogin(false);
    EXPECT_FALSE(model->isLaunchAtLoginEnabled.peek());
    EXPECT_FALSE(testing::fileExists(entry));
    EXPECT_EQ(model->errorMessage.peek(), std::nullopt);

    // A file where the autostart folder should be: the entry cannot be written.
    std::filesystem::remove_all(home.path() + "/autostart");
    // A plain file under that name keeps the folder from being created, whatever the permissions
    // of the user running the test.
    testing::writeFile(home.path() + "/autostart", "not a folder");
    model->setLaunchAtLogin(true);
    EXPECT_FALSE(model->isLaunchAtLoginEnabled.peek());
    ASSERT_TRUE(model->errorMessage.peek().has_value());
    EXPECT_EQ(model->errorMessage.peek()->rfind("Could not update Launch at Login: ", 0), 0u);
}

// Uses the plain ModelFixture, so the model makes its real chat session over files in a temporary
// folder. The casts to AIChatSessionModel are on references and would throw if another kind of
// session were made.
TEST(AppModelUpdateWorkspaceTest, TheChatSessionsConversationIsSavedAndReopened)
{
    ModelFixture fixture;
    testing::TemporaryDirectory support;
    // Each model gets a copy of these services, so both work over the same settings and the same
    // support folder.
    AppModelServices services = fixture.makeServices();
    services.applicationSupportDirectory = support.path();
    QUuid conversation;
    {
        AppModel model(services);
        QCoro::waitFor(model.aiChatSession().waitForHistoryLoad());
        auto& chat = dynamic_cast<AIChatSessionModel&>(model.aiChatSession());
        conversation = chat.activeConversationID.peek();
        AIChatMessage question;
        question.text = "Which moon phase is tonight?";
        chat.messages = std::vector<AIChatMessage>{question};
        chat.draft = std::string("and tomorrow");
        ASSERT_TRUE(saveUpdateState(model));
        // A store of its own reads the folder, so the check sees what reached the disk and not
        // what the session holds in memory.
        const AIConversationStore store(support.path() + "/AI Workspace");
        const auto saved = store.load(conversation);
        ASSERT_TRUE(saved.ok());
        EXPECT_EQ(saved.value().messages, chat.messages.peek());
        // No title was set: it was derived from the question's text.
        EXPECT_EQ(saved.value().title, "Which moon phase is tonight?");
        // Another conversation becomes the newest before the relaunch.
        chat.saveAndStartNewConversation();
        // The update record was written before the second conversation began, so it still names
        // the first.
        model.prepareForTermination();
        // Gives started tasks up to 5 s to finish before this model goes and the next one opens
        // the same folder.
        TaskHandle::drain(5s);
    }
    AppModel model(services);
    QCoro::waitFor(model.restoreUpdateRestartState());
    drainEvents();
    auto& chat = dynamic_cast<AIChatSessionModel&>(model.aiChatSession());
    // The first conversation is open again although a newer one exists, so it was chosen by its
    // saved id and not for being the latest.
    EXPECT_EQ(chat.activeConversationID.peek(), conversation);
    ASSERT_EQ(chat.messages.peek().size(), 1u);
    EXPECT_EQ(chat.messages.peek().front().text, "Which moon phase is tonight?");
    EXPECT_EQ(chat.draft.peek(), "and tomorrow");
    EXPECT_EQ(chat.conversationHistory.peek().size(), 2u);
    model.prepareForTermination();
}

} // namespace
} // namespace quillfen
