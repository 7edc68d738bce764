// The synthesizer service's studio actions: transport and recording, the selected track's effects,
// quantization and drum variation, clearing a track, and the piano roll's window, overview, note
// edits, zoom and paging. Each runs on the main thread, checks its guards against the published
// status, changes the studio in one short section on the renderer's lock and then republishes the
// status.

#include "Quillfen/Synth/SynthesizerService.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrent>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// At four beats to a bar this is 1,000,000,000 beats, the same limit that editNote and
// editorPageStartBar put on beats. Doubling it still fits an int.
constexpr int maximumEditorBars = 250000000;

std::string translated(const char* text)
{
    return QCoreApplication::translate("SynthesizerService", text).toStdString();
}

} // namespace

// Judges by the last published status, not the live studio, so it needs no lock but is only as
// recent as the last refreshStudioStatus. A single recording or queued track makes it false; an
// empty list makes it true.
bool SynthesizerService::studioIdle() const
{
    const auto& tracks = studioStatus.peek().tracks;
    return std::none_of(tracks.begin(), tracks.end(), [](const auto& t) { return t.isRecording || t.isQueued; });
}

void SynthesizerService::togglePlayback()
{
    if (studioBusy.peek())
        return;
    if (isActive.peek())
        startAudioIfNeeded();
    // Read after the attempt to start audio, so an error from that attempt is reported and the
    // transport stays as it was.
    if (audioError.peek()) {
        studioMessage = *audioError.peek();
        return;
    }
    if (studioStatus.peek().playing)
        renderer().releaseTrackVoices();
    {
        // The choice between stop and play reads the live studio under the lock, while the release
        // of voices above went by the published status and ran before the lock was taken.
        std::lock_guard guard(renderer().lock());
        auto& studio = renderer().studio();
        if (studio.playing)
            studio.stop();
        else
            studio.play();
    }
    refreshStudioStatus();
}

void SynthesizerService::setSongMode(bool songMode)
{
    if (studioBusy.peek() || studioStatus.peek().playing)
        return;
    {
        std::lock_guard guard(renderer().lock());
        renderer().studio().songMode = songMode;
        // The position returns to the start in the same locked section as the mode change, so the
        // renderer cannot see the new mode with the old position.
        renderer().studio().seek(0);
    }
    refreshStudioStatus();
}

void SynthesizerService::recordSelectedTrack()
{
    if (studioBusy.peek() || !isActive.peek())
        return;
    if (microphoneMonitoring.peek()) {
        studioMessage = translated("Capture the mic texture before recording MIDI.");
        return;
    }
    startAudioIfNeeded();
    if (audioError.peek()) {
        studioMessage = *audioError.peek();
        return;
    }
    {
        std::lock_guard guard(renderer().lock());
        // Stores the sound now set in the service before arming, so the take begins with what the
        // player hears. Arming follows in a second locked section, with the status republished in
        // between.
        renderer().studio().captureServiceSound(currentSound());
    }
    refreshStudioStatus();
    bool armed = false;
    {
        std::lock_guard guard(renderer().lock());
        armed = renderer().studio().armMIDIRecording(selectedTrack.peek());
    }
    if (armed)
        studioMessage = std::nullopt;
    else
        studioMessage = translated("Choose an empty track to record.");
    refreshStudioStatus();
}

void SynthesizerService::setDrumVariation(double variation)
{
    // Clamping would let NaN through, so non-finite values are turned away first. Others are
    // limited: 1.4 becomes 1. There is no busy or idle guard, so the variation can be changed
    // while a track plays or records.
    if (!std::isfinite(variation))
        return;
    {
        std::lock_guard guard(renderer().lock());
        renderer().studio().selectedTrack().drumVariation = std::clamp(variation, 0.0, 1.0);
    }
    refreshStudioStatus();
}

void SynthesizerService::setQuantization(const SynthQuantization& quantization)
{
    if (studioBusy.peek() || !std::isfinite(quantization.strength))
        return;
    {
        std::lock_guard guard(renderer().lock());
        renderer().studio().selectedTrack().quantization = quantization;
    }
    refreshStudioStatus();
    // The editor is rebuilt too, because the window it reads carries the track's quantization,
    // which shapes the overview.
    refreshEditor();
}

void SynthesizerService::addEffect(SynthPedalKind kind)
{
    if (studioBusy.peek() || !studioIdle())
        return;
    // Made before the lock is taken; when the chain is full it is released after the lock.
    auto effect = std::make_unique<SynthPedalDSP>(SynthPedalSettings::newEffect(kind));
    {
        std::lock_guard guard(renderer().lock());
        auto& pedals = renderer().studio().selectedTrack().pedals;
        if (pedals.size() < SynthStudioTrack::maximumEffects)
            pedals.push_back(std::move(effect));
    }
    refreshStudioStatus();
}

void SynthesizerService::moveEffect(const Uuid& id, int offset)
{
    if (!studioIdle())
        return;
    {
        std::lock_guard guard(renderer().lock());
        auto& pedals = renderer().studio().selectedTrack().pedals;
        const auto found
            = std::find_if(pedals.begin(), pedals.end(), [&](const auto& pedal) { return pedal->settings.id == id; });
        if (found != pedals.end()) {
            // The effect trades places with the one at the target position; those in between do
            // not shift. With three effects, moving the last by 1 gives position 3, which is
            // outside the chain and changes nothing.
            const auto target = (found - pedals.begin()) + static_cast<std::ptrdiff_t>(offset);
            if (target >= 0 && target < static_cast<std::ptrdiff_t>(pedals.size()))
                std::swap(*found, pedals[static_cast<std::size_t>(target)]);
        }
    }
    refreshStudioStatus();
}

void SynthesizerService::removeEffect(const Uuid& id)
{
    if (!studioIdle())
        return;
    // The removed effects are released after the lock.
    std::vector<std::unique_ptr<SynthPedalDSP>> removed;
    {
        std::lock_guard guard(renderer().lock());
        auto& track = renderer().studio().selectedTrack();
        auto& pedals = track.pedals;
        // A stable partition keeps the remaining effects in their order, which is the order of the
        // chain, and leaves the removed ones intact at the end, from where they are moved out.
        const auto kept = std::stable_partition(
            pedals.begin(), pedals.end(), [&](const auto& pedal) { return pedal->settings.id != id; });
        removed.assign(std::make_move_iterator(kept), std::make_move_iterator(pedals.end()));
        pedals.erase(kept, pedals.end());
        // Automation points of a removed effect go with it; otherwise the track would keep
        // settings for an ID that is no longer in its chain.
        std::erase_if(track.automation, [&](const SynthEffectAutomation& point) { return point.settings.id == id; });
    }
    refreshStudioStatus();
}

// Has no busy or idle guard, since moving a control during a take is how automation is recorded.
// An unknown ID returns early, without republishing the status.
void SynthesizerService::updateEffect(const SynthPedalSettings& settings)
{
    {
        std::lock_guard guard(renderer().lock());
        auto& studio = renderer().studio();
        auto& track = studio.selectedTrack();
        const auto found = std::find_if(track.pedals.begin(), track.pedals.end(),
            [&](const auto& pedal) { return pedal->settings.id == settings.id; });
        if (found == track.pedals.end())
            return;
        (*found)->settings = settings.normalized();
        if (track.recording) {
            // At the limit the new setting still applies, but no point is stored for it and the
            // studio is stopped with a message.
            if (track.automation.size() >= SynthTrackStudio::maximumAutomationPoints) {
                studio.message = SynthTrackStudio::automationLimitMessage;
                studio.stop();
            } else {
                track.automation.push_back({studio.currentBeat(), (*found)->settings});
            }
        }
    }
    refreshStudioStatus();
}

void SynthesizerService::clearTrack(int track)
{
    if (studioBusy.peek() || !studioIdle())
        return;
    // The microphone and the sounding voices are ended first, each before the lock is taken, since
    // stopMicrophone locks the renderer itself.
    stopMicrophone();
    renderer().releaseTrackVoices();
    {
        std::lock_guard guard(renderer().lock());
        renderer().studio().clearTrack(track);
    }
    // The service holds the sound of the selected track only, so clearing another track leaves the
    // current sound alone.
    if (track == selectedTrack.peek())
        restoreSelectedTrackSound();
    refreshStudioStatus();
    refreshEditor();
}

// Rebuilds what the piano roll shows for the current window. Any earlier overview is cancelled,
// given a stale request ID and emptied before the new window is read, so old columns cannot appear
// beside new notes. Small windows get their notes directly; larger ones get an overview built in
// the background.
void SynthesizerService::refreshEditor()
{
    m_editorOverviewTask.cancel();
    m_editorOverviewTask = {};
    m_editorOverviewRequest = Uuid::random();
    editorOverview = std::vector<SynthMIDIOverviewColumn>{};
    editorOverviewBuilding = false;
    if (!expandedFeaturesActive.peek()) {
        editorNotes = std::vector<SynthTrackNote>{};
        return;
    }
    // Bars count from 1 and hold four beats: start bar 5 with 8 visible bars covers beats 16 to
    // 48. A start bar below 1 is treated as 1.
    const double start = std::max(editorStartBar.peek() - 1, 0) * 4.0;
    const double end = start + editorVisibleBars.peek() * 4.0;
    const int track = selectedTrack.peek();
    SynthEditorWindow window;
    {
        std::lock_guard guard(renderer().lock());
        window = renderer().studio().editorWindow(track, start, end);
    }
    editorRevision = editorRevision.peek() + 1;
    // Up to 512 notes are published one by one. From 513 on, the note list stays empty and the
    // overview columns take its place.
    if (window.notes.size() <= 512) {
        editorNotes = std::move(window.notes);
        return;
    }
    editorNotes = std::vector<SynthTrackNote>{};
    if (!window.storage)
        return;
    editorOverviewBuilding = true;
    m_editorOverviewTask = TaskHandle::start([this, request = m_editorOverviewRequest, window, track, start, end](
                                                 CancellationToken token) {
        return buildOverview(request, window.storage, window.noteCount, track, start, end, window.quantization, token);
    });
}

// The arguments are taken by value, because the coroutine continues after its caller has returned
// and a reference could then dangle.
QCoro::Task<> SynthesizerService::buildOverview(Uuid request, std::shared_ptr<SynthNoteStorage> storage,
    std::int64_t noteCount, int track, double start, double end, SynthQuantization quantization,
    CancellationToken cancellation)
{
    const std::weak_ptr<bool> alive = m_alive;
    // Shared ownership keeps the renderer alive while the pool thread uses it, even if the service
    // goes away in the meantime.
    auto rendererHeld = m_audio->sharedRenderer();
    QFuture<std::optional<std::vector<SynthMIDIOverviewColumn>>> future
        = QtConcurrent::run(QThreadPool::globalInstance(), [=] {
              return SynthMIDIOverviewColumn::build(storage, noteCount, track, *rendererHeld, start, end, quantization,
                  [cancellation] { return cancellation.isCancelled(); });
          });
    auto columns = co_await future;
    // The life check comes first, as the request ID is a member. With a newer request, the task
    // handle and the building flag belong to that one, so nothing is changed here.
    if (alive.expired() || m_editorOverviewRequest != request)
        co_return;
    m_editorOverviewTask = {};
    editorOverviewBuilding = false;
    // A build that returns no value publishes an empty overview. The revision rises a second time,
    // because refreshEditor raised it before the columns existed.
    editorOverview = columns.value_or(std::vector<SynthMIDIOverviewColumn>{});
    editorRevision = editorRevision.peek() + 1;
}

void SynthesizerService::editNote(std::optional<std::uint32_t> removing, std::optional<SynthTrackNote> inserting)
{
    if (studioBusy.peek() || studioStatus.peek().playing || !studioIdle())
        return;
    if (inserting) {
        const auto& note = *inserting;
        // The ranges are those of MIDI: pitch 0 to 127, channel 0 to 15, and velocity from 1,
        // since a note-on with velocity 0 counts as a note-off. A note must also end by beat
        // 1,000,000,000. An invalid note rejects the whole edit, including the removal.
        const bool valid = std::isfinite(note.beat) && note.beat >= 0 && std::isfinite(note.duration)
            && note.duration > 0 && note.beat + note.duration <= 1e9 && note.pitch <= 127 && note.velocity >= 1
            && note.velocity <= 127 && note.channel <= 15;
        if (!valid)
            return;
    }
    {
        std::lock_guard guard(renderer().lock());
        renderer().studio().captureServiceSound(currentSound());
    }
    refreshStudioStatus();
    const int track = selectedTrack.peek();
    std::shared_ptr<SynthNoteStorage> storage;
    {
        std::lock_guard guard(renderer().lock());
        storage = renderer().studio().track(track).notes;
    }
    // Set until applyNoteEdit ends. A second edit begun meanwhile would start from the same
    // storage, and whichever finished last would discard the other's change.
    studioBusy = true;
    m_noteEditTask = TaskHandle::start([this, storage, track, removing, inserting](CancellationToken) {
        return applyNoteEdit(storage, track, removing, inserting);
    });
}

QCoro::Task<> SynthesizerService::applyNoteEdit(std::shared_ptr<SynthNoteStorage> storage, int track,
    std::optional<std::uint32_t> removing, std::optional<SynthTrackNote> inserting)
{
    const std::weak_ptr<bool> alive = m_alive;
    QFuture<std::shared_ptr<SynthNoteStorage>> future = QtConcurrent::run(QThreadPool::globalInstance(), [=] {
        // The edit is made away from the lock, so a large track does not hold up the renderer. A
        // track without storage starts from an empty one.
        return storage ? storage->edited(removing, inserting) : SynthNoteStorage().edited(removing, inserting);
    });
    auto edited = co_await future;
    if (alive.expired())
        co_return;
    {
        std::lock_guard guard(renderer().lock());
        renderer().studio().replaceNotes(std::move(edited), track);
    }
    m_noteEditTask = {};
    studioBusy = false;
    refreshStudioStatus();
    refreshEditor();
}

QCoro::Task<> SynthesizerService::studioWorkFinished()
{
    // The order matters: a note edit ends by calling refreshEditor, which may start an overview,
    // so the overview is waited for after the edit.
    return tasksFinished({&SynthesizerService::m_noteEditTask, &SynthesizerService::m_editorOverviewTask,
        &SynthesizerService::m_micTextureTask, &SynthesizerService::m_imprintTask});
}

QCoro::Task<> SynthesizerService::tasksFinished(std::vector<TaskHandle SynthesizerService::*> tasks)
{
    for (TaskHandle SynthesizerService::*task : tasks) {
        // Each handle is read only when its turn comes, which picks up tasks started by earlier
        // ones. It is copied because a finishing task can reset the member during the wait.
        const TaskHandle handle = this->*task;
        co_await handle.finished();
    }
}

// Finds the first bar of the page that holds a beat, with pages laid end to end from bar 1. With 4
// visible bars a page has 16 beats; beat 37 lies in the page after two full ones, so the result is
// 4 × 2 + 1 = 9. Negative and non-finite beats have no page.
std::optional<int> SynthesizerService::editorPageStartBar(int visibleBars, double beat)
{
    if (!std::isfinite(beat) || beat < 0)
        return std::nullopt;
    const double bars = std::clamp(visibleBars, 1, maximumEditorBars);
    const double start = bars * std::floor(std::min(beat, 1e9) / (4 * bars)) + 1;
    return static_cast<int>(std::min(start, static_cast<double>(maximumEditorBars)));
}

void SynthesizerService::zoomEditor(bool out)
{
    const auto& status = studioStatus.peek();
    const bool following = status.playing && editorFollowsPlayback.peek();
    // While following playback the playhead decides the page; otherwise the middle of the view is
    // kept. Start bar 9 with 8 bars centres on beat 48; zooming in to 4 bars gives start bar 12 −
    // 2 + 1 = 11, again centred on beat 48.
    const double centre = following ? status.beat : (editorStartBar.peek() - 1) * 4.0 + editorVisibleBars.peek() * 2.0;
    editorFitsSong = false;
    const int visible = editorVisibleBars.peek();
    // From half the maximum upwards the width jumps straight to the maximum, so doubling can never
    // exceed it. Zooming in stops at one bar.
    editorVisibleBars
        = out ? (visible >= maximumEditorBars / 2 ? maximumEditorBars : visible * 2) : std::max(visible / 2, 1);
    int startBar = 1;
    if (following)
        startBar = editorPageStartBar(editorVisibleBars.peek(), centre).value_or(1);
    else
        startBar = std::max(static_cast<int>(std::floor(centre / 4)) - editorVisibleBars.peek() / 2 + 1, 1);
    const int before = editorStartBar.peek();
    editorStartBar = startBar;
    // The width has changed even when the start bar has not, so in that case the notes are fetched
    // from here.
    if (editorStartBar.peek() == before)
        refreshEditor();
}

void SynthesizerService::fitEditorToSong()
{
    editorFitsSong = true;
    // A part bar counts as a whole one: 33 beats give 9 bars. An empty song still shows one bar.
    const double bars = std::ceil(studioStatus.peek().lengthBeats / 4);
    editorVisibleBars = static_cast<int>(std::clamp(bars, 1.0, static_cast<double>(maximumEditorBars)));
    const int before = editorStartBar.peek();
    editorStartBar = 1;
    if (before == 1)
        refreshEditor();
}

// Views register by ID, and readouts are collected while at least one is registered. When the last
// one leaves, the old readouts are cleared so they do not linger.
void SynthesizerService::setEffectVisualization(const Uuid& owner, bool active)
{
    auto owners = effectVisualizationOwners.peek();
    if (active)
        owners.insert(owner);
    else
        owners.erase(owner);
    effectVisualizationOwners = owners;
    if (owners.empty())
        effectReadouts = std::map<Uuid, SynthEffectReadout>{};
}

void SynthesizerService::refreshEffectReadouts()
{
    if (!expandedFeaturesActive.peek() || effectVisualizationOwners.peek().empty())
        return;
    // A new map is filled each time and replaces the old one, so effects that have been removed
    // drop out.
    std::map<Uuid, SynthEffectReadout> readouts;
    {
        std::lock_guard guard(renderer().lock());
        for (const auto& pedal : renderer().studio().selectedTrack().pedals)
            readouts[pedal->settings.id] = pedal->readout();
    }
    effectReadouts = std::move(readouts);
}

// Turns the page instead of scrolling: with 4 visible bars, beats 32 up to 48 all give start bar
// 9, and beat 48 gives 13. The start bar is assigned only when it differs, which avoids needless
// updates between page turns.
void SynthesizerService::followPlaybackInEditor()
{
    const auto& status = studioStatus.peek();
    if (!expandedFeaturesActive.peek() || editorFitsSong.peek() || !editorFollowsPlayback.peek() || !status.playing)
        return;
    const auto start = editorPageStartBar(editorVisibleBars.peek(), status.beat);
    if (start && *start != editorStartBar.peek())
        editorStartBar = *start;
}

} // namespace quillfen
