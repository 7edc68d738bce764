// Trimming: the trim setters, the trim handles' drag with its snapping, and the trim preview that
// parks the player on the last frame a trailing edge keeps.

#include "Quillfen/VideoEditor/Project/VideoEditorLanes.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillfen {

namespace {

// A NaN trim counts as 0; an infinite one becomes the largest allowed trim through the clamp.
double trimValue(double value)
{
    return std::isnan(value) ? 0 : value;
}

std::string trimKey(const Uuid& clipID)
{
    return "trim:" + clipID.toString();
}

// Brings both trims into range (start first, then the end against it), rebuilds the time map and fits
// the fades into the new length.
void clampTrims(VideoEditorClip& clip)
{
    const double source = clip.sourceDuration;
    const double minimum = VideoEditorClip::minimumSourceDuration;
    clip.trimStart = std::min(std::max(source - minimum, 0.0), std::max(trimValue(clip.trimStart), 0.0));
    clip.trimEnd = std::min(std::max(source - clip.trimStart - minimum, 0.0), std::max(trimValue(clip.trimEnd), 0.0));
    clip.rebuildTimeMap();
    const double length = clip.timelineDuration();
    clip.fadeIn = std::min(length, std::max(clip.fadeIn, 0.0));
    clip.fadeOut = std::min(std::max(length - clip.fadeIn, 0.0), std::max(clip.fadeOut, 0.0));
}

} // namespace

bool VideoEditorModel::editClip(const Uuid& clipID, const std::function<void(VideoEditorClip&)>& edit)
{
    const auto& all = clips.peek();
    const auto found
        = std::find_if(all.begin(), all.end(), [&](const VideoEditorClip& clip) { return clip.id == clipID; });
    if (found == all.end())
        return false;
    const auto index = static_cast<std::size_t>(found - all.begin());
    clips.mutate([&](std::vector<VideoEditorClip>& list) { edit(list[index]); });
    return true;
}

bool VideoEditorModel::setTrimStart(double seconds, const Uuid& clipID)
{
    return setTrim(seconds, clipID, true);
}

bool VideoEditorModel::setTrimEnd(double seconds, const Uuid& clipID)
{
    return setTrim(seconds, clipID, false);
}

// Both edges share the undo key, so the start and end trims of one clip merge into one step.
bool VideoEditorModel::setTrim(double seconds, const Uuid& clipID, bool leading)
{
    const auto before = captureUndoState();
    bool changed = false;
    editClip(clipID, [&](VideoEditorClip& clip) {
        const VideoEditorClip old = clip;
        (leading ? clip.trimStart : clip.trimEnd) = seconds;
        clampTrims(clip);
        changed = !(clip == old);
    });
    if (changed)
        pushUndo(before, trimKey(clipID));
    return changed;
}

void VideoEditorModel::trimClipStart(const Uuid& clipID, double seconds)
{
    if (setTrimStart(seconds, clipID))
        endTrim();
}

void VideoEditorModel::trimClipEnd(const Uuid& clipID, double seconds)
{
    if (setTrimEnd(seconds, clipID))
        endTrim();
}

void VideoEditorModel::dragTrim(const Uuid& clipID, bool leading, double value, double pointsPerSecond)
{
    const auto& all = clips.peek();
    const auto found
        = std::find_if(all.begin(), all.end(), [&](const VideoEditorClip& clip) { return clip.id == clipID; });
    if (found == all.end())
        return;
    const VideoEditorClip clip = *found;
    const auto position = timelineStart(clipID);
    if (!position)
        return;
    if (!m_trimSnapAnchor || m_trimSnapAnchor->first != clipID)
        m_trimSnapAnchor = std::make_pair(clipID, clip.trimStart);
    // The whole source's map, so that snapping works in timeline time while the trims stay in source
    // time, through the clip's speed changes.
    const VideoEditorTimeMap full(clip.animation, 0, clip.sourceDuration);
    const double edge = leading ? value : clip.sourceDuration - value;
    const double edgeTime = full.timelineTime(edge);
    const double proposed = *position + edgeTime - full.timelineTime(m_trimSnapAnchor->second);
    const double snapped = snapTrimEdge(proposed, clip, pointsPerSecond);
    const double snappedEdge = full.sourceTime(edgeTime + (snapped - proposed));
    if (leading)
        setTrimStart(snappedEdge, clipID);
    else
        trimEndWithPreview(clipID, clip.sourceDuration - snappedEdge);
}

void VideoEditorModel::trimEndWithPreview(const Uuid& clipID, double seconds)
{
    if (!setTrimEnd(seconds, clipID))
        return;
    for (const auto& clip : clips.peek())
        if (clip.id == clipID && clip.kind == VideoEditorMediaKind::video) {
            const VideoEditorClip shown = clip;
            showTrimPreview(shown);
            return;
        }
}

void VideoEditorModel::showTrimPreview(const VideoEditorClip& clip)
{
    pause();
    if (!trimPreviewSourceTime.peek()) {
        // A rebuild or picture refresh in flight would put the composition back: drop it.
        ++m_rebuildGeneration;
        m_rebuildTask.cancel();
        m_rebuildTask = {};
        ++m_visualGeneration;
        m_visualTask.cancel();
        m_visualTask = {};
        isRebuilding = false;
        m_previewIsSuspended = false;
        if (m_previewEngine)
            m_previewEngine->player().replaceCurrentItemWithFile(clip.mediaPath());
    }
    const double source = clip.sourceDuration;
    const double frame = 1.0 / 600;
    const double target = std::min(std::max(source - frame, 0.0),
        std::max(clip.trimStart, std::max(clip.trimStart, source - clip.trimEnd) - frame));
    trimPreviewSourceTime = target;
    resumeSuspendedPreview();
    if (m_previewEngine)
        m_previewEngine->player().seek(target);
    schedulePreviewRelease();
}

void VideoEditorModel::endTrimPreview()
{
    if (!trimPreviewSourceTime.peek())
        return;
    trimPreviewSourceTime = std::nullopt;
    if (!m_composition || !m_previewEngine)
        return;
    VideoEditorPreviewPlayer& player = m_previewEngine->player();
    player.replaceCurrentItem(m_composition);
    if (m_videoComposition)
        m_previewEngine->setVideoComposition(m_composition, m_videoComposition);
    resumeSuspendedPreview();
    player.seek(std::min(currentTime.peek(), duration.peek()));
    schedulePreviewRelease();
}

void VideoEditorModel::endTrim()
{
    m_trimSnapAnchor.reset();
    endTrimPreview();
    closeUndoCoalescing();
    growTimelineExtent();
    selectedGapBeforeClipID = std::nullopt;
    if (!isRestoringProject) {
        noteProjectEdited();
    }
    scheduleRebuild();
}

double VideoEditorModel::snapTrimEdge(double time, const VideoEditorClip& clip, double pointsPerSecond) const
{
    // Every edge but the clip's own and those of the clips its lane packs behind it, the playhead among
    // them; the frame grid only for pictures. The packed clips' places follow the trimmed clip's length
    // (each starts where the one before it ends): their edges move with the trim (a trailing edge would
    // snap back to where it was at every small move) or, while the leading edge moves, lie where the
    // lane does not draw them.
    std::vector<Uuid> excluded{clip.id};
    const auto& all = clips.peek();
    const auto starts = videoeditor_lanes::effectiveStarts(all);
    bool behind = false;
    double end = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].trackID != clip.trackID || !starts[i])
            continue;
        if (all[i].id == clip.id) {
            behind = true;
        } else if (behind) {
            if (all[i].timelineStart.value_or(0) > end)
                break;
            excluded.push_back(all[i].id);
        }
        if (behind)
            end = *starts[i] + all[i].timelineDuration();
    }
    return snapTimeAvoiding(time, excluded, pointsPerSecond, true, clip.kind == VideoEditorMediaKind::video);
}

void VideoEditorModel::growTimelineExtent()
{
    timelineExtent = std::max(timelineContentEnd(), timelineExtent.peek());
}

} // namespace quillfen
