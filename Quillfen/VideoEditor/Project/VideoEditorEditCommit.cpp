// The tail that every edit of the video editor shares: the undo step, the save and the preview
// refresh it asks for; undo itself; and the deferred rebuild, picture and sound refreshes.

#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include "Quillfen/VideoEditor/Render/VideoEditorOutputMeter.h"

#include <algorithm>
#include <chrono>

namespace quillfen {

namespace {

// Delays are in seconds. Scheduling a refresh cancels the pending one of its kind and starts the
// wait again, so a burst of edits ends in one refresh: rebuild requests at 0, 0.04 and 0.08 s lead
// to one rebuild at about 0.14 s.
constexpr double rebuildDelay = 0.06;
constexpr double visualRefreshDelay = 0.03;
constexpr double audioMixRefreshDelay = 0.09;

bool has(VideoEditorModel::Refresh set, VideoEditorModel::Refresh flag)
{
    // A set may carry several flags at once, so one edit can ask for more than one refresh.
    return (static_cast<unsigned>(set) & static_cast<unsigned>(flag)) != 0;
}

} // namespace

// The two preview builds call this after their delay, so they see edits made during the wait; an
// export calls it as it starts.
VideoEditorRenderSnapshot VideoEditorModel::renderSnapshot() const
{
    VideoEditorRenderSnapshot snapshot;
    snapshot.clips = clips.peek();
    snapshot.tracks = tracks.peek();
    snapshot.textClips = textClips.peek();
    snapshot.captions = captions.peek();
    snapshot.burnsCaptions = burnsCaptions.peek();
    snapshot.cropAspect = cropAspect.peek();
    snapshot.frameRate = frameRate.peek();
    return snapshot;
}

// With the key and time gone, the next undo step has no earlier one to be matched with.
void VideoEditorModel::closeUndoCoalescing()
{
    m_lastUndoKey.reset();
    m_lastUndoTime = 0;
}

// Call this once the edit is applied, with the state captured before it.
void VideoEditorModel::commitEdit(VideoEditorUndoState before, std::optional<std::string> key, Refresh refresh)
{
    pushUndo(std::move(before), std::move(key));
    selectedGapBeforeClipID = std::nullopt;
    if (!isRestoringProject) {
        noteProjectEdited();
    }
    if (has(refresh, Refresh::rebuild))
        scheduleRebuild();
    if (has(refresh, Refresh::visual))
        scheduleVisualRefresh();
    if (has(refresh, Refresh::audioMix))
        scheduleAudioMixRefresh();
}

// The state being left is not kept, so there is nothing here to redo from.
void VideoEditorModel::undo()
{
    m_trimSnapAnchor.reset();
    if (m_undoStack.empty())
        return;
    // The state is moved out first because pop_back destroys the element.
    VideoEditorUndoState state = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    pause();
    closeUndoCoalescing();
    // Files are opened by path on this system: there is no per-file access to start or end.
    clips = std::move(state.clips);
    textClips = std::move(state.textClips);
    tracks = std::move(state.tracks);
    selectedClipID = state.selectedClipID;
    selectedTextClipID = state.selectedTextClipID;
    selectionKind = state.selectionKind;
    selectedTrackID = state.selectedTrackID;
    timelineExtent = state.timelineExtent;
    previewScale = state.previewScale;
    previewOffset = state.previewOffset;
    cropAspect = state.cropAspect;
    frameRate = state.frameRate;
    captions = std::move(state.captions);
    burnsCaptions = state.burnsCaptions;
    canUndo = !m_undoStack.empty();
    selectedGapBeforeClipID = std::nullopt;
    if (!isRestoringProject) {
        noteProjectEdited();
    }
    // The restored state can differ in clips, tracks or frame rate, so the whole composition is
    // rebuilt.
    scheduleRebuild();
}

void VideoEditorModel::scheduleRebuild()
{
    const int generation = ++m_rebuildGeneration;
    // Raised before the delay, so exportProject already turns requests away while the rebuild is
    // waiting.
    isRebuilding = true;
    m_rebuildTask.cancel();
    // The task captures a bare this, so alive must be tested after each wait before any member is
    // touched.
    const std::weak_ptr<bool> alive = m_alive;
    const std::shared_ptr<Clock> clock = m_clock;
    m_rebuildTask = TaskHandle::start([this, alive, clock, generation](CancellationToken token) -> QCoro::Task<> {
        co_await clock->sleep(secondsDuration(rebuildDelay), token);
        if (alive.expired() || token.isCancelled())
            co_return;
        co_await rebuildComposition(generation, token);
    });
}

QCoro::Task<> VideoEditorModel::rebuildComposition(int generation, CancellationToken token)
{
    const std::weak_ptr<bool> alive = m_alive;
    pause();
    // The new composition's taps register lanes of their own.
    m_outputMeter->removeAllLanes();
    if (clips.peek().empty() || !m_previewEngine) {
        // Without a rendering engine there is no preview to build: the timeline is edited and saved,
        // and nothing plays.
        if (m_previewEngine)
            m_previewEngine->player().replaceCurrentItem(nullptr);
        // With no composition, scheduleVisualRefresh and exportProject return early.
        m_composition.reset();
        m_videoComposition.reset();
        duration = 0;
        currentTime = 0;
        isRebuilding = false;
        co_return;
    }
    // Both are read before the build because duration is overwritten once it succeeds.
    const double oldPlayhead = currentTime.peek();
    const double oldLength = duration.peek();
    const std::shared_ptr<VideoEditorPreviewEngine> engine = m_previewEngine;
    auto built = co_await engine->buildComposition(renderSnapshot(), token);
    // A rebuild replaced by a newer one leaves isRebuilding raised, and the newer one lowers it.
    if (alive.expired() || token.isCancelled() || generation != m_rebuildGeneration)
        co_return;
    if (!built) {
        // On failure the previous composition, its duration and the player's item stay in place.
        isRebuilding = false;
        feedback = "Timeline update failed: " + built.error();
        co_return;
    }
    m_composition = std::move(built).value();
    // The old video composition was built for the composition just replaced.
    m_videoComposition.reset();
    previewCropState.update(clips.peek());
    m_previewColorState.replace(clips.peek());
    duration = m_composition->duration();
    engine->player().replaceCurrentItem(m_composition);
    isRebuilding = false;
    // The playhead stays put unless the timeline got shorter: at 12 s of 20, a new length of 8 s
    // seeks to 8, while a playhead at 5 s stays at 5.
    seek(std::min({duration.peek(), oldPlayhead, oldLength}));
    schedulePreviewRelease();
}

void VideoEditorModel::scheduleVisualRefresh()
{
    if (!m_composition || !m_previewEngine)
        return;
    const int generation = ++m_visualGeneration;
    m_visualTask.cancel();
    const std::weak_ptr<bool> alive = m_alive;
    const std::shared_ptr<Clock> clock = m_clock;
    const std::shared_ptr<VideoEditorPreviewEngine> engine = m_previewEngine;
    // Held from scheduling on, so the build and setVideoComposition below work on the same
    // composition.
    const std::shared_ptr<VideoEditorBuiltComposition> composition = m_composition;
    m_visualTask = TaskHandle::start(
        [this, alive, clock, engine, composition, generation](CancellationToken token) -> QCoro::Task<> {
            co_await clock->sleep(secondsDuration(visualRefreshDelay), token);
            if (alive.expired() || token.isCancelled())
                co_return;
            auto built = co_await engine->buildVideoComposition(composition, renderSnapshot(), token);
            if (alive.expired() || token.isCancelled() || generation != m_visualGeneration)
                co_return;
            if (built) {
                m_videoComposition = std::move(built).value();
                previewCropState.update(clips.peek());
                m_previewColorState.replace(clips.peek());
            } else {
                // A failed build still reaches the engine, as an empty video composition.
                m_videoComposition.reset();
            }
            engine->setVideoComposition(composition, m_videoComposition);
            m_visualTask = {};
        });
}

void VideoEditorModel::scheduleAudioMixRefresh()
{
    // No generation count is needed: nothing suspends after the sleep, so the cancellation check
    // there is enough.
    m_audioMixRefreshTask.cancel();
    const std::weak_ptr<bool> alive = m_alive;
    const std::shared_ptr<Clock> clock = m_clock;
    m_audioMixRefreshTask = TaskHandle::start([this, alive, clock](CancellationToken token) -> QCoro::Task<> {
        co_await clock->sleep(secondsDuration(audioMixRefreshDelay), token);
        if (alive.expired() || token.isCancelled())
            co_return;
        selectedGapBeforeClipID = std::nullopt;
        if (!isRestoringProject) {
            noteProjectEdited();
        }
        refreshAudioMix();
        m_audioMixRefreshTask = {};
    });
}

} // namespace quillfen
