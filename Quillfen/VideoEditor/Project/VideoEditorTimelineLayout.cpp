// The timeline's lanes and lengths as the views and the drag operations read them, linked text clips
// following their clip, and magnetic snapping.

#include "Quillfen/VideoEditor/Project/VideoEditorTimelineLayout.h"

#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"
#include "Quillfen/VideoEditor/Project/VideoEditorLanes.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

// Reads the model's lists for the timeline and turns a dragged time into a snapped one. The scale
// floors its inputs, so a tiny view or an empty project still gives a finite number of points per
// second: width 600, duration 10 and zoom 0.5 give 264 zoomed points, 26.4 points per second, a
// 528 point content and 20 seconds spanned. The lane queries return copies and leave the model
// alone; only the extent fit and the linked text shift write to it. Snapping collects edges from
// clips, texts and captions, picks the nearest, and then applies the frame grid.
VideoEditorTimelineLayout::Geometry VideoEditorTimelineLayout::geometry(double width, double duration, double zoom)
{
    constexpr double headerWidth = 64;
    constexpr double trailingMargin = 8;
    constexpr double shortestDuration = 0.05;
    const double usable = std::max(width - headerWidth - trailingMargin, 1.0);
    const double zoomed = usable * std::clamp(zoom, 0.5, 8.0);
    Geometry geometry;
    geometry.pointsPerSecond = zoomed / std::max(duration, shortestDuration);
    geometry.contentWidth = std::max(usable, zoomed);
    geometry.secondsSpanned = geometry.contentWidth / geometry.pointsPerSecond;
    return geometry;
}

namespace {

// The result holds copies in list order, so changing them does not edit the project.
std::vector<VideoEditorClip> clipsWhere(
    const std::vector<VideoEditorClip>& clips, const std::function<bool(const VideoEditorClip&)>& wanted)
{
    std::vector<VideoEditorClip> result;
    std::copy_if(clips.begin(), clips.end(), std::back_inserter(result), wanted);
    return result;
}

} // namespace

std::vector<VideoEditorClip> VideoEditorModel::clipsOnTrack(const Uuid& trackID) const
{
    // A clip without a lane has an empty trackID and matches no track.
    return clipsWhere(clips.peek(), [&](const VideoEditorClip& clip) { return clip.trackID == trackID; });
}

std::vector<VideoEditorClip> VideoEditorModel::videoClips() const
{
    return clipsWhere(
        clips.peek(), [](const VideoEditorClip& clip) { return clip.kind == VideoEditorMediaKind::video; });
}

std::vector<VideoEditorClip> VideoEditorModel::audioClips() const
{
    return clipsWhere(
        clips.peek(), [](const VideoEditorClip& clip) { return clip.kind == VideoEditorMediaKind::audio; });
}

void VideoEditorModel::fitTimelineExtentToContent()
{
    // Sets the extent exactly, so it can shrink, whereas growTimelineExtent only raises it. Call
    // it after the clip list has changed.
    timelineExtent = timelineContentEnd();
}

void VideoEditorModel::shiftLinkedTextClips(const Uuid& clipID, double delta)
{
    if (delta == 0 || textClips.peek().empty())
        return;
    // The latest start is measured against the built composition, so a linked title never runs past
    // its end.
    const double length = duration.peek();
    // With a length of 10, a 3 s title at 6 shifted by 2 stops at 7, and shifted by -8 it stops at
    // 0. The clamp loses the excess: shifting back by -2 from 7 gives 5, not 6. A title longer
    // than the composition lands at 0.
    textClips.mutate([&](std::vector<VideoEditorTextClip>& texts) {
        for (auto& text : texts) {
            if (text.linkedClipID == clipID)
                text.timelineStart
                    = std::min(std::max(length - text.duration, 0.0), std::max(text.timelineStart + delta, 0.0));
        }
    });
}

std::vector<VideoEditorTrack> VideoEditorModel::timelineTracks() const
{
    if (!isAudioMode.peek())
        return tracks.peek();
    std::vector<VideoEditorTrack> shown;
    for (const auto& track : tracks.peek()) {
        // Tests hasAudio, not includesAudio, so a video lane stays listed after detachAudio has
        // switched off its clip's sound.
        const bool hasSound = std::any_of(clips.peek().begin(), clips.peek().end(),
            [&](const VideoEditorClip& clip) { return clip.trackID == track.id && clip.hasAudio; });
        // Audio lanes are kept even when empty; a video lane needs at least one clip with sound.
        if (track.kind == VideoEditorMediaKind::audio || hasSound)
            shown.push_back(track);
    }
    return shown;
}

bool VideoEditorModel::canInterlinkSelection() const
{
    const auto& textID = selectedTextClipID.peek();
    const VideoEditorClip* clip = selectedClip();
    if (!textID || !clip || clip->kind != VideoEditorMediaKind::video)
        return false;
    const auto& texts = textClips.peek();
    // The selected id alone does not prove that the text is still in the list, so it is looked up.
    return std::any_of(texts.begin(), texts.end(), [&](const VideoEditorTextClip& text) { return text.id == *textID; });
}

double VideoEditorModel::snapTime(
    double time, std::optional<Uuid> excluding, double pointsPerSecond, bool includesPlayhead, bool snapsToFrames) const
{
    std::vector<Uuid> excluded;
    if (excluding)
        excluded.push_back(*excluding);
    return snapTimeAvoiding(time, excluded, pointsPerSecond, includesPlayhead, snapsToFrames);
}

double VideoEditorModel::snapTimeAvoiding(double time, const std::vector<Uuid>& excluding, double pointsPerSecond,
    bool includesPlayhead, bool snapsToFrames) const
{
    const auto excluded
        = [&excluding](const Uuid& id) { return std::find(excluding.begin(), excluding.end(), id) != excluding.end(); };
    // NaN, infinite and negative times all become 0 before any distance is measured.
    const double proposed = std::isfinite(time) && time > 0 ? time : 0;
    // The override is an optional callback; while it reports true, the magnet is off but the frame
    // grid still applies.
    const bool magnet = snappingEnabled.peek() && !(snapOverrideHeld && snapOverrideHeld());
    const bool frameGrid = snapsToFrames && !isAudioMode.peek();
    const double step = frameDuration(frameRate.peek());
    const auto placed = [&](double value) {
        if (!frameGrid)
            return value;
        // With a step of 0.04, 1.03 is 25.75 steps and becomes 26 steps, or 1.04. A magnet hit
        // passes through here too, so the result can differ from the edge it snapped to by up to
        // half a step.
        return std::max(std::round(value / step) * step, 0.0);
    };
    if (!magnet)
        return placed(proposed);

    // The timeline's start is a candidate whatever is excluded.
    std::vector<double> candidates{0};
    if (includesPlayhead)
        candidates.push_back(currentTime.peek());
    const auto& all = clips.peek();
    // Starts run parallel to the clips by index; a clip with no effective start offers no edges.
    const auto starts = videoeditor_lanes::effectiveStarts(all);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (excluded(all[i].id) || !starts[i])
            continue;
        candidates.push_back(*starts[i]);
        candidates.push_back(*starts[i] + all[i].timelineDuration());
    }
    for (const auto& text : textClips.peek()) {
        if (!excluded(text.id)) {
            candidates.push_back(text.timelineStart);
            candidates.push_back(text.timelineStart + text.duration);
        }
    }
    for (const auto& caption : captions.peek()) {
        if (!excluded(caption.id)) {
            candidates.push_back(caption.start);
            candidates.push_back(caption.end);
        }
    }

    std::optional<double> nearest;
    for (const double candidate : candidates) {
        if (!std::isfinite(candidate) || candidate < 0)
            continue;
        // The strict comparison keeps the earlier candidate on a tie: at 5, a playhead at 4 wins
        // over a clip edge at 6.
        if (!nearest || std::abs(candidate - proposed) < std::abs(*nearest - proposed))
            nearest = candidate;
    }
    // Seven points at the current zoom; a zoom below one point per second (or none) snaps within 7 s.
    const double threshold = pointsPerSecond >= 1 ? 7 / pointsPerSecond : 7;
    // At 70 points per second the threshold is 0.1 s, so 5.08 snaps to an edge at 5 and 5.12 does
    // not.
    if (nearest && std::abs(*nearest - proposed) <= threshold)
        return placed(*nearest);
    return placed(proposed);
}

} // namespace quillfen
