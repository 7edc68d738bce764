/*
 * Holds the clip list, selection, tracks and playhead as observable values and keeps a player, a
 * waveform task and sometimes a held open file beside each clip, in maps keyed by the clip's id.
 * Edits go through editClip, and those that change timing pause the preview first and then clamp
 * or seek the playhead. play() cues the players and notes a clock time, from which each timer tick
 * works out the playhead. Waveforms and exports run as coroutines that check m_alive after
 * waiting, before they touch the model again. An export works on a snapshot, so the user can go on
 * editing meanwhile.
 */
#include "Quillfen/ClipEditor/AudioClipEditorModel.h"

#include "Quillfen/ClipEditor/AudioClipExport.h"
#include "Quillfen/ClipEditor/WaveformPeakLoader.h"
#include "platform/Audio/AudioFileFormat.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrent>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace quillfen {

using namespace std::chrono_literals;

namespace {

std::string translated(const char* text)
{
    return QCoreApplication::translate("AudioClipEditorModel", text).toStdString();
}

// In seconds. The clamp and both trim setters share this value; with different ones, a setter
// could hand over a pair that the clamp then shifts at the wrong end.
constexpr double minimumSelection = 0.05;

} // namespace

// The start is settled first and the end is then fitted behind it, so a reversed pair still gives
// a valid range. With a 10 s source, start 9.99 and end 3 become 9.95 and 10; with a 0.02 s source
// the minimum shrinks to 0.02 and the whole source is selected.
AudioClipSelection clampedAudioClipSelection(double start, double end, double duration)
{
    const double d = duration >= 0 ? duration : 0; // NaN counts as 0
    if (d == 0)
        return {0, 0};
    const double minimum = std::min(d, minimumSelection);
    double s = std::isnan(start) || start < 0 ? 0 : start;
    s = std::min(s, d - minimum);
    const double e = std::min(d, std::max(std::isnan(end) ? 0 : end, s + minimum));
    return {s, e};
}

double audioClipTimelineLength(const AudioTimelineClip& clip)
{
    return std::max(clip.selection.end - clip.selection.start, 0.0);
}

double audioClipTimelineEnd(const AudioTimelineClip& clip)
{
    return clip.timelineStart + audioClipTimelineLength(clip);
}

// The comparison is made in 64 bits before the cast, so a huge stored index gives 3 and does not
// wrap to some other number.
int audioClipEffectiveTrack(const AudioTimelineClip& clip)
{
    if (!clip.trackIndex || *clip.trackIndex < 0)
        return 0;
    return static_cast<int>(std::min<std::int64_t>(*clip.trackIndex, 3));
}

std::string audioClipLocalPath(const std::string& sourceURL)
{
    if (sourceURL.rfind("file:", 0) == 0)
        return QUrl(QString::fromStdString(sourceURL)).toLocalFile().toStdString();
    return sourceURL;
}

AudioClipEditorModel::AudioClipEditorModel(Dependencies dependencies)
    : m_clock(std::move(dependencies.clock))
    , m_makePlayer(dependencies.players ? std::move(dependencies.players) : soundSystemClipPlayers(dependencies.audio))
{
}

// Cancels the timer and the analyses but not a running export: its worker uses only its own
// copies, and its coroutine finds m_alive expired before it would write to the model.
AudioClipEditorModel::~AudioClipEditorModel()
{
    m_playheadTimer.cancel();
    for (auto& [id, task] : m_waveformTasks)
        task.cancel();
}

double AudioClipEditorModel::timelineDuration() const
{
    double latest = 0;
    for (const auto& clip : clips.get())
        latest = std::max(latest, audioClipTimelineEnd(clip));
    return latest;
}

// Without a selected id the first clip stands in; an id that matches no clip gives nothing. The
// result is a copy, so changes have to go through editClip.
std::optional<AudioTimelineClip> AudioClipEditorModel::selectedClip() const
{
    const auto& all = clips.get();
    const auto& id = selectedClipID.get();
    if (!id)
        return all.empty() ? std::nullopt : std::optional(all.front());
    for (const auto& clip : all) {
        if (clip.id == *id)
            return clip;
    }
    return std::nullopt;
}

double AudioClipEditorModel::selectedClipPlayheadTime() const
{
    const auto clip = selectedClip();
    if (!clip)
        return 0;
    // Converts timeline time to source time and keeps it inside the selection. For a clip at 4 s
    // with selection 2 to 7, a playhead at 5 gives 3, one at 1 gives 2 and one at 20 gives 7.
    return std::min(clip->selection.end,
        std::max(clip->selection.start, clip->selection.start + timelinePlayhead.get() - clip->timelineStart));
}

double AudioClipEditorModel::selectedSelectionDuration() const
{
    const auto clip = selectedClip();
    return clip ? audioClipTimelineLength(*clip) : 0;
}

bool AudioClipEditorModel::isAnalyzingWaveforms() const
{
    const auto& all = clips.get();
    return std::any_of(all.begin(), all.end(), [](const AudioTimelineClip& clip) { return clip.isAnalyzing; });
}

// The id is looked up before mutate is called, so an unknown id leaves the observable list alone.
template <typename F> void AudioClipEditorModel::editClip(Uuid id, F&& edit)
{
    const auto& all = clips.peek();
    if (std::none_of(all.begin(), all.end(), [&](const AudioTimelineClip& clip) { return clip.id == id; }))
        return;
    clips.mutate([&](std::vector<AudioTimelineClip>& list) {
        for (auto& clip : list) {
            if (clip.id == id)
                edit(clip);
        }
    });
}

// Each location gets a fresh id, so the same file given twice makes two independent clips. The
// last one added ends up selected.
Result<void, AudioEditorError> AudioClipEditorModel::importAudio(const std::vector<std::string>& locations)
{
    for (const auto& location : locations) {
        if (auto added = addClip(location, Uuid::random()); !added.ok())
            return added;
    }
    return {};
}

// The player is made and its duration checked before anything is stored, so a failure leaves
// clips, selection and maps as they were; only the preview has been paused.
Result<void, AudioEditorError> AudioClipEditorModel::addClip(
    const std::string& location, Uuid id, const std::string& readPath, std::shared_ptr<const void> held)
{
    pause();
    const std::string path = audioClipLocalPath(location);
    const std::string source = readPath.empty() ? path : readPath;
    auto made = m_makePlayer(source);
    if (!made.ok())
        return Failure(made.error());
    std::unique_ptr<AudioClipPlayer> player = std::move(made).value();
    const double duration = player->duration();
    if (!std::isfinite(duration) || !(duration > 0))
        return Failure(AudioEditorError::withCode(audioeditorerror::fileReadCorruptFile));

    AudioTimelineClip clip;
    clip.id = id;
    clip.sourceURL = QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
    clip.title = std::filesystem::path(path).stem().string();
    clip.duration = duration;
    // The new clip goes behind the latest end on the selected track, and gaps are not filled: with
    // clips ending at 3 s and 8 s it starts at 8. Clips on other tracks do not count.
    double start = 0;
    for (const auto& other : clips.peek()) {
        if (audioClipEffectiveTrack(other) == selectedTrack.peek())
            start = std::max(start, audioClipTimelineEnd(other));
    }
    clip.timelineStart = start;
    clip.selection = clampedAudioClipSelection(0, duration, duration);
    clip.isAnalyzing = true;
    clip.trackIndex = selectedTrack.peek();

    clips.mutate([&](std::vector<AudioTimelineClip>& list) { list.push_back(clip); });
    m_players[id] = std::move(player);
    if (held)
        m_heldFiles[id] = HeldFile{source, std::move(held)};
    selectedClipID = id;
    feedback = std::nullopt;
    // Comes after the clip is in the list, because the task reports its peaks through editClip,
    // which ignores ids it cannot find.
    startWaveformTask(id, source);
    return {};
}

void AudioClipEditorModel::startWaveformTask(Uuid id, const std::string& path)
{
    std::weak_ptr<bool> alive = m_alive;
    m_waveformTasks[id] = TaskHandle::start([this, alive, id, path](CancellationToken token) -> QCoro::Task<> {
        // Named arguments: GCC 12 destroys a temporary passed by value inside co_await twice.
        const std::optional<std::vector<double>> everywhere;
        auto peaks = co_await loadWaveformPeaks(path, overviewPeakCount, everywhere, token);
        // A cancelled task must leave without touching anything: restore() reuses saved ids, so it
        // could otherwise write into the newly added clip and erase that clip's task entry.
        if (token.isCancelled() || alive.expired())
            co_return;
        if (peaks.ok()) {
            editClip(id, [&](AudioTimelineClip& clip) {
                clip.waveformPeaks = peaks.value();
                clip.isAnalyzing = false;
            });
        } else {
            // A failed analysis still clears isAnalyzing, or isAnalyzingWaveforms() would stay
            // true for as long as the clip exists.
            feedback = translated("Waveform unavailable; editing still works.");
            editClip(id, [](AudioTimelineClip& clip) { clip.isAnalyzing = false; });
        }
        m_waveformTasks.erase(id);
    });
}

// Also switches to the clip's track, so the next added file is appended there. An unknown id
// changes nothing.
void AudioClipEditorModel::selectClip(Uuid id)
{
    for (const auto& clip : clips.peek()) {
        if (clip.id == id) {
            selectedClipID = id;
            selectedTrack = audioClipEffectiveTrack(clip);
            return;
        }
    }
}

// Stores the range as given, without clamping, pausing or cueing the player; setSelectionStart and
// setSelectionEnd do that around this call.
void AudioClipEditorModel::setSelection(AudioClipSelection selection, Uuid id)
{
    editClip(id, [&](AudioTimelineClip& clip) { clip.selection = selection; });
}

void AudioClipEditorModel::setSelectionStart(double seconds)
{
    pause();
    const auto clip = selectedClip();
    if (!clip)
        return;
    // Holds the start below the current end so that the end stays put. With selection 2 to 5 in a
    // 10 s source, asking for 6 gives 4.95 to 5; the clamp alone would move the range to 6 to
    // 6.05.
    const double s = std::min(seconds, clip->selection.end - std::min(clip->duration, minimumSelection));
    setSelection(clampedAudioClipSelection(s, clip->selection.end, clip->duration), clip->id);
    // Brings the playhead up to the clip's start if it was before it, and cues the players for the
    // new range. The preview stays paused, since pause() above has already cleared isPlaying.
    seek(std::max(timelinePlayhead.peek(), clip->timelineStart));
}

void AudioClipEditorModel::setSelectionEnd(double seconds)
{
    pause();
    const auto clip = selectedClip();
    if (!clip)
        return;
    // The mirror case: with selection 2 to 5, asking for an end of 1 gives 2.05 and leaves the
    // start alone.
    const double e = std::max(seconds, clip->selection.start + std::min(clip->duration, minimumSelection));
    const AudioClipSelection selection = clampedAudioClipSelection(clip->selection.start, e, clip->duration);
    setSelection(selection, clip->id);
    // Pulls the playhead back to the clip's new end on the timeline: a clip at 4 s trimmed to 2 to
    // 5 ends at 7.
    seek(std::min(timelinePlayhead.peek(), clip->timelineStart + selection.end - selection.start));
}

// Heard at once, as the live player's volume is set without a pause. The stored value is what
// schedulePlayers and the export use later.
void AudioClipEditorModel::setGain(float gain, Uuid id)
{
    const float g = std::min(gain >= 0 ? gain : 0.0F, 2.0F); // NaN gives 0
    editClip(id, [&](AudioTimelineClip& clip) { clip.gain = g; });
    if (auto player = m_players.find(id); player != m_players.end())
        player->second->setVolume(g);
}

// Only the flag is stored; schedulePlayers does not read it, and it takes effect when exportClips
// passes it to the renderer.
void AudioClipEditorModel::setUsesFadeIn(bool on, Uuid id)
{
    editClip(id, [&](AudioTimelineClip& clip) { clip.usesFadeIn = on; });
}

void AudioClipEditorModel::setUsesFadeOut(bool on, Uuid id)
{
    editClip(id, [&](AudioTimelineClip& clip) { clip.usesFadeOut = on; });
}

void AudioClipEditorModel::setUsesFadeIn(bool on)
{
    if (const auto clip = selectedClip())
        setUsesFadeIn(on, clip->id);
}

void AudioClipEditorModel::setUsesFadeOut(bool on)
{
    if (const auto clip = selectedClip())
        setUsesFadeOut(on, clip->id);
}

// Needed after a move or removal, which can shorten the timeline. It does not cue the players;
// play() does that from the clamped position.
void AudioClipEditorModel::clampPlayhead()
{
    timelinePlayhead = std::min(timelinePlayhead.peek(), timelineDuration());
}

void AudioClipEditorModel::moveClip(Uuid id, double timelineStart)
{
    pause();
    editClip(id, [&](AudioTimelineClip& clip) { clip.timelineStart = std::max(timelineStart, 0.0); });
    clampPlayhead();
}

// Needs no pause, because the track plays no part in when or where schedulePlayers starts a clip.
void AudioClipEditorModel::moveClipToTrack(Uuid id, int track)
{
    if (track < 0 || track >= trackCount.peek())
        return;
    editClip(id, [&](AudioTimelineClip& clip) { clip.trackIndex = track; });
    selectedTrack = track;
}

void AudioClipEditorModel::addTrack()
{
    if (trackCount.peek() >= maximumTrackCount)
        return;
    // Tracks count from 0, so the old count is the new track's index: with two tracks, index 2 is
    // selected and the count becomes 3.
    selectedTrack = trackCount.peek();
    trackCount = trackCount.peek() + 1;
}

void AudioClipEditorModel::selectTrack(int track)
{
    if (track >= 0 && track < trackCount.peek())
        selectedTrack = track;
}

void AudioClipEditorModel::removeClip(Uuid id)
{
    pause();
    if (auto task = m_waveformTasks.find(id); task != m_waveformTasks.end()) {
        task->second.cancel();
        m_waveformTasks.erase(task);
    }
    if (auto player = m_players.find(id); player != m_players.end()) {
        player->second->stop();
        m_players.erase(player);
    }
    // Gives up only the model's share of the open file; a running export holds its own until it is
    // done.
    m_heldFiles.erase(id);
    clips.mutate([&](std::vector<AudioTimelineClip>& list) {
        std::erase_if(list, [&](const AudioTimelineClip& clip) { return clip.id == id; });
    });
    // Falls back to the first remaining clip, or to none, so the selected id does not point at the
    // removed clip. The selected track stays.
    if (selectedClipID.peek() == id) {
        const auto& rest = clips.peek();
        selectedClipID = rest.empty() ? std::nullopt : std::optional(rest.front().id);
    }
    clampPlayhead();
}

void AudioClipEditorModel::removeAllClips()
{
    // Runs first, while the players still exist to be stopped.
    stop();
    for (auto& [id, task] : m_waveformTasks)
        task.cancel();
    m_waveformTasks.clear();
    m_players.clear();
    m_heldFiles.clear();
    clips = std::vector<AudioTimelineClip>{};
    trackCount = 1;
    selectedTrack = 0;
    selectedClipID = std::nullopt;
    timelinePlayhead = 0.0;
    feedback = std::nullopt;
}

// Preview.

void AudioClipEditorModel::schedulePlayers(bool playing, double from)
{
    for (const auto& clip : clips.peek()) {
        auto found = m_players.find(clip.id);
        if (found == m_players.end())
            continue;
        AudioClipPlayer& player = *found->second;
        player.stop();
        player.setVolume(clip.gain);
        player.setCurrentTime(
            std::min(clip.selection.start + std::max(from - clip.timelineStart, 0.0), clip.selection.end));
        // A clip with an empty selection never starts, also when it lies ahead of the playhead.
        if (playing && from < audioClipTimelineEnd(clip) && audioClipTimelineLength(clip) > 0) {
            if (from >= clip.timelineStart) {
                player.play();
            } else {
                player.setCurrentTime(clip.selection.start);
                player.play(clip.timelineStart - from);
            }
        }
    }
}

void AudioClipEditorModel::play()
{
    if (clips.peek().empty())
        return;
    // Playing from the very end starts over at 0.
    if (timelinePlayhead.peek() >= timelineDuration())
        timelinePlayhead = 0.0;
    schedulePlayers(true, timelinePlayhead.peek());
    // This position and the clock time below form the pair from which advancePlayhead computes.
    // The time is read after the players were scheduled, so that work is not counted as played.
    m_playbackStartPosition = timelinePlayhead.peek();
    m_playbackStartDate = m_clock->monotonicNow();
    isPlaying = true;
    startPlayheadTimer();
}

void AudioClipEditorModel::pause()
{
    ++m_pauseCount;
    // Has to come before isPlaying and the start date are cleared, since advancePlayhead does
    // nothing without them and the playhead would stay at the last tick.
    advancePlayhead();
    for (auto& [id, player] : m_players)
        player->pause();
    isPlaying = false;
    m_playbackStartDate.reset();
    m_playheadTimer.cancel();
    m_playheadTimer = {};
}

// Unlike pause(), it does not keep the position or raise the pause count: the playhead returns to
// 0 and each player is cued for a start from there.
void AudioClipEditorModel::stop()
{
    for (auto& [id, player] : m_players)
        player->stop();
    timelinePlayhead = 0.0;
    schedulePlayers(false, 0);
    isPlaying = false;
    m_playbackStartDate.reset();
    m_playheadTimer.cancel();
    m_playheadTimer = {};
}

void AudioClipEditorModel::seek(double seconds)
{
    // Read before pause() clears it. Seeking to the end during playback starts again from 0,
    // because play() rewinds a playhead that is at the end.
    const bool wasPlaying = isPlaying.peek();
    pause();
    const double t = std::isnan(seconds) || seconds < 0 ? 0 : seconds;
    timelinePlayhead = std::min(t, timelineDuration());
    schedulePlayers(false, timelinePlayhead.peek());
    if (wasPlaying)
        play();
}

void AudioClipEditorModel::startPlayheadTimer()
{
    m_playheadTimer.cancel();
    std::weak_ptr<bool> alive = m_alive;
    Clock* clock = m_clock.get();
    m_playheadTimer = TaskHandle::start([this, alive, clock](CancellationToken token) -> QCoro::Task<> {
        while (co_await clock->sleep(50ms, token)) {
            // The model may have gone during the sleep, so this check comes before any use of
            // `this`. A tick that ends in stop() cancels this same token, which ends the loop.
            if (alive.expired() || token.isCancelled())
                co_return;
            playheadTimerFired();
        }
    });
}

void AudioClipEditorModel::advancePlayhead()
{
    if (!isPlaying.peek() || !m_playbackStartDate)
        return;
    // Computed from the start of playback instead of adding 50 ms per tick, so late ticks cause no
    // drift: started at 2 s, after 1.3 s the playhead is at 3.3.
    const double elapsed = std::chrono::duration<double>(m_clock->monotonicNow() - *m_playbackStartDate).count();
    timelinePlayhead = std::min(m_playbackStartPosition + elapsed, timelineDuration());
}

void AudioClipEditorModel::playheadTimerFired()
{
    advancePlayhead();
    for (const auto& clip : clips.peek()) {
        // The players are told where to start but not where to end, so a trimmed end is enforced
        // here, on the first tick at or after it.
        if (timelinePlayhead.peek() >= audioClipTimelineEnd(clip)) {
            if (auto player = m_players.find(clip.id); player != m_players.end())
                player->second->pause();
        }
    }
    if (timelinePlayhead.peek() >= timelineDuration())
        stop();
}

// Export.

namespace {

// The background step of an export: the single clip at timeline start 0 at its own format, or the mix;
// as WAV, or encoded as MP3 from that WAV (a hidden file beside the export, removed afterwards). Each
// clip is read from `reads` (its checked open file, or its own file); neither that nor the file the
// clip names may be the target.
AudioExportResult exportClips(const std::vector<AudioTimelineClip>& snapshot, const std::vector<std::string>& reads,
    double duration, const std::string& target, const std::optional<MP3ExportSettings>& mp3)
{
    std::vector<std::string> guarded = reads;
    for (const auto& clip : snapshot)
        guarded.push_back(audioClipLocalPath(clip.sourceURL));
    // A lone clip that starts later than 0 goes through the mix, which takes its timeline start;
    // the single-clip render has no place for one.
    const bool single = snapshot.size() == 1 && snapshot.front().timelineStart == 0;
    const auto renderWAV = [&](const std::string& path) -> AudioExportResult {
        if (single) {
            const AudioTimelineClip& clip = snapshot.front();
            return renderAudioClip({reads.front(), path, clip.selection, clip.gain, clip.usesFadeIn, clip.usesFadeOut});
        }
        std::vector<AudioTimelineExportClip> mix;
        for (std::size_t i = 0; i < snapshot.size(); ++i) {
            const AudioTimelineClip& clip = snapshot[i];
            mix.push_back({reads[i], clip.timelineStart, clip.selection, clip.gain, clip.usesFadeIn, clip.usesFadeOut});
        }
        return renderAudioTimelineMix(mix, path, duration);
    };
    if (!mp3)
        return writeAudioExport(target, guarded, renderWAV);
    return writeAudioExport(target, guarded, [&](const std::string& temporary) -> AudioExportResult {
        const std::string wav = temporary + ".pcm.wav";
        // Removes the intermediate WAV on every way out, including a failed render or encoding.
        // The error_code form keeps the destructor from throwing when there is no file to remove.
        struct Cleanup {
            std::string path;
            ~Cleanup()
            {
                std::error_code ignored;
                std::filesystem::remove(path, ignored);
            }
        } cleanup{wav};
        if (auto rendered = renderWAV(wav); !rendered.ok())
            return rendered;
        // The encoder is given the length of the WAV as actually rendered, not the timeline's
        // computed duration.
        const auto format = readAudioFileFormat(wav);
        if (!format.ok())
            return Failure(AudioEditorError::platformError(format.error()));
        return MP3ExportRequest(wav, format.value().duration(), temporary, *mp3).run([](double) {});
    });
}

} // namespace

std::string AudioClipEditorModel::readablePath(const AudioTimelineClip& clip) const
{
    const auto checked = m_heldFiles.find(clip.id);
    return checked == m_heldFiles.end() ? audioClipLocalPath(clip.sourceURL) : checked->second.readPath;
}

void AudioClipEditorModel::exportTimeline(const std::string& destination, std::optional<MP3ExportSettings> mp3)
{
    if (clips.peek().empty() || exporting.peek())
        return;
    pause();
    // Set before the task starts, so a second call is turned away while this one runs.
    exporting = true;
    feedback = std::nullopt;
    // The worker thread sees only this copy, so edits and removals made during the export do not
    // reach it.
    const std::vector<AudioTimelineClip> snapshot = clips.peek();
    // A clip made from a checked file reads that open file, which the export holds until it is done.
    std::vector<std::string> reads;
    std::vector<std::shared_ptr<const void>> held;
    for (const auto& clip : snapshot) {
        reads.push_back(readablePath(clip));
        if (const auto checked = m_heldFiles.find(clip.id); checked != m_heldFiles.end())
            held.push_back(checked->second.held);
    }
    const double duration = timelineDuration();
    const std::string target = audioClipLocalPath(destination);
    std::weak_ptr<bool> alive = m_alive;
    m_export = TaskHandle::start(
        [this, alive, snapshot, reads, held, duration, target, mp3](CancellationToken) -> QCoro::Task<> {
            QFuture<std::shared_ptr<AudioExportResult>> future
                = QtConcurrent::run(QThreadPool::globalInstance(), [snapshot, reads, held, duration, target, mp3] {
                      return std::make_shared<AudioExportResult>(exportClips(snapshot, reads, duration, target, mp3));
                  });
            const std::shared_ptr<AudioExportResult> result = co_await future;
            if (alive.expired())
                co_return;
            if (result->ok()) {
                feedback = translated(snapshot.size() == 1 ? "Clip exported." : "Timeline exported.");
            } else {
                feedback = QCoreApplication::translate("AudioClipEditorModel", "Export failed: %1")
                               .arg(QString::fromStdString(result->error().message))
                               .toStdString();
            }
            // Cleared after success and failure alike; otherwise later exports would be refused.
            exporting = false;
        });
}

QCoro::Task<> AudioClipEditorModel::exportFinished() const
{
    return m_export.finished();
}

// Restart state.

AudioEditorRestartState AudioClipEditorModel::restartState()
{
    // Brings the playhead up to this moment instead of the last tick. Playback goes on.
    if (isPlaying.peek())
        advancePlayhead();
    AudioEditorRestartState state;
    state.clips = clips.peek();
    state.selectedClipID = selectedClipID.peek();
    state.playhead = timelinePlayhead.peek();
    state.wasPlaying = isPlaying.peek();
    state.trackCount = trackCount.peek();
    state.selectedTrack = selectedTrack.peek();
    return state;
}

Result<void, std::string> AudioClipEditorModel::restore(const AudioEditorRestartState& state)
{
    removeAllClips();
    auto savedTrack = [](const AudioTimelineClip& clip) {
        return static_cast<int>(std::clamp<std::int64_t>(clip.trackIndex.value_or(0), 0, 3));
    };
    // The clips set the least number of tracks: a saved count of 2 with a clip on index 3 gives 4
    // tracks, and a saved count of 9 is cut to 4. The 64-bit values are clamped before the casts
    // so that large ones cannot wrap.
    int needed = 1;
    for (const auto& clip : state.clips)
        needed = std::max(needed, savedTrack(clip) + 1);
    const auto savedCount = static_cast<int>(std::clamp<std::int64_t>(state.trackCount.value_or(1), -1, 100));
    trackCount = savedCount < 1 ? std::min(needed, maximumTrackCount)
                                : std::min(std::max(savedCount, needed), maximumTrackCount);
    for (const auto& saved : state.clips) {
        // Only the source URL is passed, so a restored clip reads the file it names, and its
        // waveform is analysed anew. On failure the clips added so far stay, while the saved
        // selection, track and playhead are not applied.
        if (auto added = addClip(saved.sourceURL, saved.id); !added.ok())
            return Failure(added.error().message);
        // Replaces the defaults addClip has just set, such as the appended position and the
        // full-length selection.
        editClip(saved.id, [&](AudioTimelineClip& clip) {
            clip.timelineStart = saved.timelineStart;
            clip.selection = saved.selection;
            clip.gain = saved.gain;
            clip.usesFadeIn = saved.usesFadeIn;
            clip.usesFadeOut = saved.usesFadeOut;
            clip.trackIndex = savedTrack(saved);
        });
    }
    // Follows the loop because addClip selects each clip it adds, and precedes the fallback below,
    // which asks for the selected clip's track.
    selectedClipID = state.selectedClipID;
    int track = 0;
    if (state.selectedTrack) {
        track = static_cast<int>(std::clamp<std::int64_t>(*state.selectedTrack, -1, 100));
    } else if (const auto clip = selectedClip()) {
        track = savedTrack(*clip);
    }
    selectedTrack = std::clamp(track, 0, trackCount.peek() - 1);
    // Needs the restored clips, as it limits the playhead to their timeline and cues the players
    // with their saved gain and selection.
    seek(state.playhead);
    if (state.wasPlaying)
        play();
    return {};
}

// The model keeps ownership; the pointer is no longer valid once removeClip, removeAllClips or
// restore has dropped the clip's player.
const AudioClipPlayer* AudioClipEditorModel::player(Uuid id) const
{
    auto found = m_players.find(id);
    return found == m_players.end() ? nullptr : found->second.get();
}

} // namespace quillfen
