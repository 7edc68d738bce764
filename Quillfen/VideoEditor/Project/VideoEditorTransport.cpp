// Playback transport and the preview's lifetime: play, pause, seek and frame steps, the playback clock
// that moves the playhead, and the release of the player's item while the editor is hidden and idle.

#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quillfen {

namespace {

// Playback stops this close to the end.
constexpr double endTolerance = 0.02;
// A playhead this close to a frame boundary (in frames) counts as on it.
constexpr double frameBoundaryTolerance = 0.00001;

} // namespace

// Drives the preview player and mirrors it in currentTime and isPlaying. Playing sets an end
// handler and starts a ticking task; either one can notice the end, and both then go through
// pause, which undoes that setup. While the preview is hidden and idle, a single countdown takes
// the item out of the player and sets m_previewIsSuspended; playing, seeking or presenting puts it
// back through resumeSuspendedPreview. The delayed callbacks test m_alive before they use the
// model.
void VideoEditorModel::play()
{
    m_previewReleaseTask.cancel();
    m_previewReleaseTask = {};
    if (!m_previewEngine)
        return;
    VideoEditorPreviewPlayer& player = m_previewEngine->player();
    if (resumeSuspendedPreview()) {
        // The item has just been put back, so the player is moved to the playhead again.
        player.seek(currentTime.peek());
        schedulePreviewRelease();
    }
    if (!player.currentItem())
        return;
    if (!(duration.peek() > 0))
        return;
    // Starting within the end tolerance would make the next tick pause again, so playback restarts
    // at 0: with a duration of 10, from 9.98 on.
    if (currentTime.peek() >= duration.peek() - endTolerance)
        seek(0);
    removePlaybackEndObserver();
    const std::weak_ptr<bool> alive = m_alive;
    // Held weakly so that the handler does not keep the composition alive, and so that an end
    // reported for a replaced item can be recognised.
    const std::weak_ptr<VideoEditorBuiltComposition> item = player.currentItem();
    player.setPlayedToEndHandler([this, alive, item] {
        if (!alive.expired())
            handlePlaybackEnded(item);
    });
    m_playbackEndObserved = true;
    player.play();
    isPlaying = true;
    startPlaybackTimer();
}

void VideoEditorModel::pause()
{
    ++m_pauseCount;
    if (m_previewEngine)
        m_previewEngine->player().pause();
    // Must be false before schedulePreviewRelease runs, because canReleasePreview refuses while
    // playing.
    isPlaying = false;
    m_playbackTimer.cancel();
    m_playbackTimer = {};
    removePlaybackEndObserver();
    schedulePreviewRelease();
}

void VideoEditorModel::seek(double seconds)
{
    // Comes first so that the seek below reaches the restored item.
    resumeSuspendedPreview();
    // NaN goes to 0 and infinities to the nearer end; the inner max keeps the clamp's upper bound
    // from falling below 0.
    const double time = std::isnan(seconds) ? 0 : std::clamp(seconds, 0.0, std::max(duration.peek(), 0.0));
    if (m_previewEngine)
        m_previewEngine->player().seek(time);
    schedulePreviewRelease();
    currentTime = time;
    syncPreviewToSelectedClip();
}

void VideoEditorModel::stepFrame(int direction)
{
    pause();
    const double frame = frameDuration(frameRate.peek());
    const double time = currentTime.peek();
    // The start of the last frame, not the duration: 1 s at 0.04 per frame gives 24 * 0.04 = 0.96.
    const double last = std::max(std::ceil(duration.peek() / frame) - 1, 0.0) * frame;
    // With frames of 0.04, a time of 0.10 is 2.5 frames: back gives 0.08, forward 0.12. The
    // tolerance makes a time on a boundary, give or take rounding, move one full frame: 0.08 goes
    // to 0.04 or 0.12. A direction of 0 steps back.
    const double target = direction < 1 ? (std::ceil(time / frame - frameBoundaryTolerance) - 1) * frame
                                        : (std::floor(time / frame + frameBoundaryTolerance) + 1) * frame;
    seek(std::min(std::max(target, 0.0), last));
}

// The playback clock: moves the playhead ten times a second while playing; `pause` stops it.
void VideoEditorModel::startPlaybackTimer()
{
    m_playbackTimer.cancel();
    const std::weak_ptr<bool> alive = m_alive;
    const std::shared_ptr<Clock> clock = m_clock;
    m_playbackTimer = TaskHandle::start([this, alive, clock](CancellationToken token) -> QCoro::Task<> {
        while (co_await clock->sleep(secondsDuration(playbackTickInterval), token)) {
            // Tested after each sleep and before `this` is used, since the model may be gone or
            // playback paused by then.
            if (alive.expired() || token.isCancelled())
                co_return;
            playbackTick();
        }
    });
}

void VideoEditorModel::playbackTick()
{
    if (!m_previewEngine)
        return;
    // Without a finite player time the playhead stays where it is.
    if (const auto time = m_previewEngine->player().currentTime(); time && std::isfinite(*time))
        currentTime = std::min(duration.peek(), *time);
    if (currentTime.peek() >= duration.peek() - endTolerance) {
        pause();
        // Moves the player and playhead from within the tolerance to the exact end.
        seek(duration.peek());
    }
}

void VideoEditorModel::removePlaybackEndObserver()
{
    if (!m_playbackEndObserved)
        return;
    m_playbackEndObserved = false;
    if (m_previewEngine)
        m_previewEngine->player().setPlayedToEndHandler(nullptr);
}

void VideoEditorModel::handlePlaybackEnded(const std::weak_ptr<VideoEditorBuiltComposition>& item)
{
    const auto ended = item.lock();
    // Ignores an end whose item is gone or replaced, or that arrives after playback was already
    // paused.
    if (!ended || !m_previewEngine || m_previewEngine->player().currentItem() != ended || !isPlaying.peek())
        return;
    pause();
    currentTime = duration.peek();
}

// --- the preview's lifetime ---

bool VideoEditorModel::canReleasePreview() const
{
    // A trim preview or running work blocks the release, and there must be an item to release.
    return !m_previewIsPresented && !isPlaying.peek() && !isExporting.peek() && !isImporting.peek()
        && !isRebuilding.peek() && !trimPreviewSourceTime.peek() && m_previewEngine
        && m_previewEngine->player().currentItem();
}

void VideoEditorModel::schedulePreviewRelease()
{
    // A countdown that runs is never restarted.
    if (m_previewReleaseTask.isValid())
        return;
    if (!canReleasePreview())
        return;
    startPreviewReleaseTask();
}

void VideoEditorModel::startPreviewReleaseTask()
{
    const std::weak_ptr<bool> alive = m_alive;
    const std::shared_ptr<Clock> clock = m_clock;
    m_previewReleaseTask = TaskHandle::start([this, alive, clock](CancellationToken token) -> QCoro::Task<> {
        co_await clock->sleep(secondsDuration(previewReleaseDelay), token);
        // The sleep's result is not used, so cancellation is noticed here.
        if (alive.expired() || token.isCancelled())
            co_return;
        // Cleared before the attempt: if the release is refused, a handle that is still valid
        // would stop schedulePreviewRelease from starting another countdown.
        m_previewReleaseTask = {};
        releasePreviewIfIdle();
    });
}

void VideoEditorModel::releasePreviewIfIdle()
{
    // Checked again because playback, an import or a trim may have begun during the delay.
    if (!canReleasePreview())
        return;
    m_previewReleaseTask.cancel();
    m_previewReleaseTask = {};
    // Replacing the item also drops its pending seeks.
    m_previewEngine->player().replaceCurrentItem(nullptr);
    m_previewIsSuspended = true;
}

bool VideoEditorModel::resumeSuspendedPreview()
{
    if (!m_previewIsSuspended || !m_composition || !m_previewEngine)
        return false;
    // The composition keeps its audio mix and video composition: only the player's item is made again.
    m_previewEngine->player().replaceCurrentItem(m_composition);
    // Attached again after the item is replaced. The true result tells callers that the player's
    // position must be restored.
    if (m_videoComposition)
        m_previewEngine->setVideoComposition(m_composition, m_videoComposition);
    m_previewIsSuspended = false;
    return true;
}

void VideoEditorModel::setPreviewPresented(bool presented)
{
    // Set first, because canReleasePreview reads it in both branches below.
    m_previewIsPresented = presented;
    if (presented) {
        m_previewReleaseTask.cancel();
        m_previewReleaseTask = {};
        if (resumeSuspendedPreview()) {
            m_previewEngine->player().seek(currentTime.peek());
            schedulePreviewRelease();
        }
        return;
    }
    if (!m_previewReleaseTask.isValid() && canReleasePreview())
        startPreviewReleaseTask();
}

} // namespace quillfen
