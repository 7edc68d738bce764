/*
 * Carries the state of the workspace across a restart, either as one full record written for an
 * update or as a smaller media record written while the user works. The update record is gathered
 * once nothing is exporting, importing or sending, and at the next start it is put back and
 * removed. When there is no such record, the media record is restored instead, with playback
 * paused. Once either restore ends, a single-shot timer starts to gather changes into media
 * writes. The coroutines may outlive the model, so they check a QPointer to it after a wait before
 * touching its members.
 */
#include "Quillfen/AppModel/AppModel.h"

#include "Quillfen/AppModel/AppMediaWorkspace.h"
#include "Quillfen/AppModel/AppUpdateRestartState.h"
#include "Quillfen/ClipEditor/AudioClipEditorModel.h"
#include "Quillfen/DJDeck/DJDeckPlayer.h"
#include "Quillfen/Podcasts/PodcastCatcherModel.h"

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <initializer_list>

namespace quillfen {

namespace {

using namespace std::chrono_literals;

constexpr const char* cancelledDescription = "The operation was cancelled.";

// An equal value never reaches set, so restoring a value that is already in place makes no
// assignment at all.
template <typename T> void assignWhenDifferent(Observable<T>& property, const T& value)
{
    if (!(property.peek() == value)) {
        property.set(value);
    }
}

// Loads `record`'s track on `deck` and puts its settings and place back, playing again when `resume` and it
// was playing; a failure is added to `failures`. False when the model went while the track loaded.
QCoro::Task<bool> restoreDeck(QPointer<AppModel> self, DJDeckPlayer* deck, const DJDeckRestartState* record,
    bool resume, std::vector<std::string>* failures)
{
    // The record lies in the frame of the awaiting caller, so this reference stays good across the
    // load below.
    const DJDeckRestartState& saved = *record;
    const auto loadedTrack = co_await deck->load(saved.sourceURL);
    // The deck belongs to the model, so nothing on it may be touched after this wait until `self`
    // has been checked.
    if (!self) {
        co_return false;
    }
    if (!loadedTrack) {
        // A failed load still gives true: false means only that the model is gone, and the caller
        // goes on to the next deck.
        failures->push_back(loadedTrack.error());
        co_return true;
    }
    deck->setPlaybackRate(saved.playbackRate);
    deck->setOutputGain(saved.outputGain);
    deck->setHighPassFilterAmount(saved.highPassAmount);
    // The filter is switched by a toggle, so the current state is compared first. With saved on
    // and deck on, a blind toggle would turn it off.
    if (deck->lowPassFilterEnabled() != saved.lowPassEnabled) {
        deck->toggleLowPassFilter();
    }
    // The place is set before playback starts, so a resumed deck plays from the saved time and not
    // from the beginning of the track.
    deck->seek(saved.currentTime);
    if (resume && saved.wasPlaying) {
        deck->togglePlayback();
    }
    co_return true;
}

// Puts the clip editor's session back, then each deck's track; the failures, or nothing when the model
// went while a track loaded. What it is given belongs to the caller, who awaits it.
QCoro::Task<std::optional<std::vector<std::string>>> restoreEditorAndDecks(QPointer<AppModel> self,
    AudioClipEditorModel* editor, const AudioEditorRestartState* session, DJDeckPlayer* firstDeck,
    const std::optional<DJDeckRestartState>* firstTrack, DJDeckPlayer* secondDeck,
    const std::optional<DJDeckRestartState>* secondTrack, bool resume)
{
    std::vector<std::string> failures;
    // A failure here is only noted, and both decks are still tried. The editor takes its playing
    // flag from the session itself; `resume` reaches the decks alone.
    if (auto restored = editor->restore(*session); !restored) {
        failures.push_back(restored.error());
    }
    // An empty optional means the deck had no saved track and is skipped. The tracks load one
    // after the other, and a false result ends the work before the second deck, which would be
    // gone with the model.
    if (*firstTrack && !co_await restoreDeck(self, firstDeck, &**firstTrack, resume, &failures)) {
        co_return std::nullopt;
    }
    if (*secondTrack && !co_await restoreDeck(self, secondDeck, &**secondTrack, resume, &failures)) {
        co_return std::nullopt;
    }
    co_return failures;
}

// The timer of the media workspace's keeping, a child of the model: it runs from a change until the write.
constexpr const char* mediaWorkspaceKeepingName = "mediaWorkspaceKeeping";
// How long after a change the media workspace is written: changes close together (a trim being dragged)
// share one write.
constexpr auto mediaWorkspaceKeepingDelay = std::chrono::milliseconds(400);

// Gives null when no keeping is running, so the timer's presence doubles as the on/off state of
// the keeping.
QTimer* mediaWorkspaceKeeping(AppModel& model)
{
    return model.findChild<QTimer*>(QLatin1String(mediaWorkspaceKeepingName), Qt::FindDirectChildrenOnly);
}

// Puts a line break between entries but none at the end: "a" and "b" give "a\nb", and an empty
// list gives an empty string.
std::string joinedLines(const std::vector<std::string>& lines)
{
    std::string joined;
    for (const std::string& line : lines) {
        joined += (joined.empty() ? "" : "\n") + line;
    }
    return joined;
}

} // namespace

// Polls every 200 ms until no listed work is running. True means idle at that moment; false means
// the wait was cancelled or the model went. The token is not handed to the wait for the chat
// history, so a cancellation during it is noticed only when the loop condition is first read.
QCoro::Task<bool> AppModel::waitUntilWorkspaceIsIdle(CancellationToken token)
{
    QPointer<AppModel> self(this);
    Clock* clock = m_clock.get();
    co_await m_aiChatSession->waitForHistoryLoad();
    while (self && !token.isCancelled()) {
        // The documents model may be absent, and then counts as not busy.
        const bool busy = m_audioClipEditor->isExporting() || m_videoEditor->isExporting()
            || m_videoEditor->isImporting() || m_videoEditor->isRebuilding() || m_synthesizer->studioBusy()
            || m_aiChatSession->isSendingTurn() || (m_documents && m_documents->isBusy.peek());
        if (!busy) {
            co_return true;
        }
        if (!co_await clock->sleep(200ms, token)) {
            co_return false;
        }
    }
    co_return false;
}

// Writes the chat and the video projects first, then the record. A failure in either returns
// before the record is saved, so a record already in the settings is left untouched.
QCoro::Task<Result<void, std::string>> AppModel::saveUpdateRestartState(CancellationToken token)
{
    QPointer<AppModel> self(this);
    const bool idle = co_await waitUntilWorkspaceIsIdle(token);
    // A model that went during the wait is reported as a cancellation too. Nothing below suspends,
    // so one check is enough and the whole state is read in one go.
    if (!idle || !self) {
        co_return Failure(std::string(cancelledDescription));
    }
    if (auto written = m_aiChatSession->persistActiveConversation(); !written) {
        co_return Failure(written.error());
    }
    if (auto saved = m_videoEditor->saveProjectsNow(); !saved) {
        co_return Failure(saved.error());
    }
    syncActiveDesktopPreset();

    AppUpdateRestartState state;
    state.calculator = calculator.peek();
    state.chatDraft = m_aiChatSession->draftText();
    state.conversationID = m_aiChatSession->activeConversation();
    state.audioEditor = m_audioClipEditor->restartState();
    state.videoEditor = m_videoEditor->restartState();
    state.firstDeck = m_djDeck->restartState();
    state.secondDeck = m_djScratchDeck->restartState();
    state.decksAreSwapped = djDeckRoleAssignment.peek() == DJDeckRoleAssignment::swapped;
    state.crossfader = djCrossfaderPosition.peek();
    state.podcasts = m_podcastCatcher->restartState();
    state.astronomy = m_astronomyWorkspace->restartState();
    state.expandedModule = expandedDesktopModule.peek();
    state.fullDesktopModule = fullDesktopModule.peek();
    state.expandedSynth = synthesizerIsExpanded.peek();
    state.expandedDJ = djDeckIsExpanded.peek();
    state.expandedAudioEditor = audioClipEditorIsExpanded.peek();
    state.expandedVideoEditor = videoEditorIsExpanded.peek();
    state.session = session.peek();
    state.timeZoneConverterActive = isTimeZoneConverterActive.peek();
    state.timeZoneConverterAnchor = timeZoneConverterAnchorDate.peek();
    state.timeZoneConverterOffset = timeZoneConverterOffsetMinutes.peek();
    if (auto saved = state.save(*m_defaults); !saved) {
        co_return Failure(saved.error().localizedDescription());
    }
    co_return Result<void, std::string>{};
}

void keepMediaWorkspaceAsItChanges(AppModel& model)
{
    // A second call does nothing; without this check each change would be observed twice and a
    // second timer would run.
    if (mediaWorkspaceKeeping(model)) {
        return;
    }
    auto* timer = new QTimer(&model);
    timer->setObjectName(QLatin1String(mediaWorkspaceKeepingName));
    timer->setSingleShot(true);
    timer->setInterval(mediaWorkspaceKeepingDelay);
    // The model is the connection's context object, so the captured reference is not used once the
    // model is destroyed.
    QObject::connect(timer, &QTimer::timeout, &model, [&model] { model.saveMediaWorkspace(); });
    // Not restarted by later changes: a write follows the first change within the delay, however long
    // the changes go on.
    const auto changed = [timer] {
        // For example, changes at 0, 100 and 300 ms share the write at 400 ms, and a change at 500
        // ms starts a new wait that ends at 900 ms.
        if (!timer->isActive()) {
            timer->start();
        }
    };
    const AudioClipEditorModel& editor = model.audioClipEditor();
    for (const ObservableBase* observable : std::initializer_list<const ObservableBase*>{
             &editor.clips, &editor.selectedClipID, &editor.trackCount, &editor.selectedTrack, &editor.isPlaying}) {
        observable->observe(timer, changed);
    }
    for (const DJDeckPlayer* deck : {&model.djDeck(), &model.djScratchDeck()}) {
        for (const ObservableBase* observable :
            std::initializer_list<const ObservableBase*>{&deck->sourceURL, &deck->isPlaying, &deck->playbackRate,
                &deck->outputGain, &deck->highPassFilterAmount, &deck->lowPassFilterEnabled}) {
            observable->observe(timer, changed);
        }
    }
}

// A write still waiting on the timer is dropped with it, so state that must not be lost has to be
// saved separately. Deleting null is harmless when no keeping runs, and keeping can be started
// again afterwards.
void stopKeepingMediaWorkspace(AppModel& model)
{
    // The observers go with their timer.
    delete mediaWorkspaceKeeping(model);
}

QCoro::Task<> AppModel::restoreUpdateRestartState()
{
    QPointer<AppModel> self(this);
    // However the restoring ends, the media work is kept as it changes from then on (what was put back
    // is in place by then, so that a half-restored workspace is never written over the kept one).
    struct KeepingOnceRestored {
        QPointer<AppModel> model;
        ~KeepingOnceRestored()
        {
            // Runs at every co_return of the coroutine, early ones included. A model that is gone
            // or already prepared for termination gets no new timer.
            if (model && !model->m_preparedForTermination) {
                keepMediaWorkspaceAsItChanges(*model);
            }
        }
    } keepingOnceRestored{self};
    auto loaded = AppUpdateRestartState::load(*m_defaults);
    if (!loaded) {
        // The record stays, to be tried again at the next start.
        errorMessage.set("Could not restore your update workspace: " + loaded.error().localizedDescription());
        co_return;
    }
    // Without an update record this is an ordinary start, and the media record is used instead.
    if (!loaded.value()) {
        co_await restoreMediaWorkspace();
        co_return;
    }
    // Kept in this coroutine's frame because the editor and deck restore below is given pointers
    // into it and uses them across its waits.
    const AppUpdateRestartState state = std::move(*loaded.value());

    assignWhenDifferent(calculator, state.calculator);
    // The conversation is selected only after the history has loaded.
    co_await m_aiChatSession->waitForHistoryLoad();
    if (!self) {
        co_return;
    }
    m_aiChatSession->selectConversation(state.conversationID);
    m_aiChatSession->setDraftText(state.chatDraft);

    m_astronomyWorkspace->restore(state.astronomy);
    m_podcastCatcher->restore(state.podcasts);
    assignWhenDifferent(
        djDeckRoleAssignment, state.decksAreSwapped ? DJDeckRoleAssignment::swapped : DJDeckRoleAssignment::standard);
    assignWhenDifferent(djCrossfaderPosition, state.crossfader);

    synthesizerIsExpanded.set(state.expandedSynth);
    djDeckIsExpanded.set(state.expandedDJ);
    audioClipEditorIsExpanded.set(state.expandedAudioEditor);
    videoEditorIsExpanded.set(state.expandedVideoEditor);
    expandedDesktopModule.set(state.expandedModule);
    fullDesktopModule.set(state.fullDesktopModule);
    isTimeZoneConverterActive.set(state.timeZoneConverterActive);
    timeZoneConverterAnchorDate.set(state.timeZoneConverterAnchor);
    assignWhenDifferent(timeZoneConverterOffsetMinutes, state.timeZoneConverterOffset);

    const auto restoredMedia = co_await restoreEditorAndDecks(self, m_audioClipEditor.get(), &state.audioEditor,
        m_djDeck.get(), &state.firstDeck, m_djScratchDeck.get(), &state.secondDeck, true);
    if (!restoredMedia) {
        // Leaving here, or at the check after the video editor, keeps the update record, so the
        // next start can try it again.
        co_return;
    }
    const std::vector<std::string>& failures = *restoredMedia;

    const VideoEditorRestartState videoState = state.videoEditor;
    co_await m_videoEditor->restore(videoState);
    if (!self) {
        co_return;
    }

    if (state.session) {
        const Session& saved = *state.session;
        // A session without an end time never counts as ended. One whose end is exactly now does.
        const bool ended = saved.endsAt && m_clock->now() >= *saved.endsAt;
        bool tooHot = false;
        if (!ended) {
            // The sensor is read only for a session that has not ended. Reaching the battery
            // threshold exactly already counts as too hot, and a sample without a battery reading
            // is judged by its thermal state alone.
            const TemperatureSample sample = m_sensor->read(false);
            tooHot = (sample.batteryCelsius && *sample.batteryCelsius >= highTemperatureThreshold.peek())
                || requiresSessionShutdown(sample.thermalState);
        }
        if (!ended && !tooHot) {
            // The user's own defaults are set aside while the saved session's two options stand in
            // for them during startSession, then put back below.
            const bool closedLid = closedLidByDefault.peek();
            const bool displaySleep = allowsDisplaySleepByDefault.peek();
            closedLidByDefault.set(saved.closedLidEnabled);
            allowsDisplaySleepByDefault.set(saved.allowsDisplaySleep);
            startSession(std::nullopt);
            // The saved session replaces the newly started one, which was begun without an end
            // time, so its original end holds again. If startSession left no session, none is
            // forced in.
            if (session.peek()) {
                session.set(saved);
            }
            closedLidByDefault.set(closedLid);
            allowsDisplaySleepByDefault.set(displaySleep);
        }
    }

    if (!failures.empty()) {
        // The stored record is copied under the recovery key before the removal below; after that
        // removal there would be nothing left to copy.
        if (auto stored = m_defaults->storedValue(AppUpdateRestartState::defaultsKey)) {
            m_defaults->setValue(AppUpdateRestartState::recoveryDefaultsKey, *stored);
        }
        errorMessage.set("Some update workspace media could not be restored: " + joinedLines(failures));
    }
    // Reached with or without media failures, so a record that was worked through is not restored
    // a second time.
    m_defaults->removeValue(AppUpdateRestartState::defaultsKey);
    (void)m_defaults->synchronize();
}

void AppModel::saveMediaWorkspace()
{
    AppMediaWorkspace workspace;
    workspace.audioEditor = m_audioClipEditor->restartState();
    workspace.firstDeck = m_djDeck->restartState();
    workspace.secondDeck = m_djScratchDeck->restartState();
    workspace.podcasts = m_podcastCatcher->restartState();
    if (auto saved = workspace.save(*m_defaults); !saved) {
        errorMessage.set("Could not save your media workspace: " + saved.error());
    }
}

// Restores the editor, podcasts and decks from the media record. An absent record is no error and
// changes nothing.
QCoro::Task<> AppModel::restoreMediaWorkspace()
{
    QPointer<AppModel> self(this);
    auto loaded = AppMediaWorkspace::load(*m_defaults);
    if (!loaded) {
        // The record stays: the next way out writes a new one.
        errorMessage.set("Could not restore your media workspace: " + loaded.error());
        co_return;
    }
    if (!loaded.value()) {
        co_return;
    }
    // Put back paused: a start plays nothing by itself.
    AppMediaWorkspace workspace = std::move(*loaded.value());
    // The editor and the podcasts carry their playing flag in their own state, so it is cleared
    // here; the decks are held back by the false passed as `resume` below.
    workspace.audioEditor.wasPlaying = false;
    workspace.podcasts.wasPlaying = false;
    // The place in an episode is put back, and the show's episodes until its feed is read at the start
    // (they stay when it cannot be read).
    if (workspace.podcasts.currentEpisode || !workspace.podcasts.episodes.empty()) {
        m_podcastCatcher->restoreLastRun(workspace.podcasts);
    }
    const auto failures = co_await restoreEditorAndDecks(self, m_audioClipEditor.get(), &workspace.audioEditor,
        m_djDeck.get(), &workspace.firstDeck, m_djScratchDeck.get(), &workspace.secondDeck, false);
    // An empty result means the model went during a load, so the error message may be touched only
    // when there is a result.
    if (failures && !failures->empty()) {
        errorMessage.set("Some media of your last session could not be restored: " + joinedLines(*failures));
    }
}

} // namespace quillfen
