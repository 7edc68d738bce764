// Selecting media clips, text clips and tracks, and the preview crop that follows the selected clip.

#include "Quillfen/VideoEditor/Project/VideoEditorLanes.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

// The pointer leads into the clip list and holds only until that list changes. It is null without
// a selection or when the id matches no clip.
const VideoEditorClip* VideoEditorModel::selectedClip() const
{
    const auto& id = selectedClipID.peek();
    return id ? videoeditor_lanes::find(clips.peek(), *id) : nullptr;
}

void VideoEditorModel::selectClip(const Uuid& clipID, bool keepingTextSelection)
{
    // Cleared before the lookup, so an unknown clip id still drops the caption selection but
    // changes nothing else.
    selectedCaptionID = std::nullopt;
    if (!videoeditor_lanes::find(clips.peek(), clipID))
        return;
    // Crop edits go to the selected clip, so an open gesture must be committed before the
    // selection moves on.
    commitCropGesture();
    selectedKeyframeID = std::nullopt;
    keyframeDraft = std::nullopt;
    if (!keepingTextSelection)
        selectedTextClipID = std::nullopt;
    selectedClipID = clipID;
    selectionKind = VideoEditorSelectionKind::media;
    // Looked up again: the crop commit may have changed the list.
    if (const VideoEditorClip* clip = videoeditor_lanes::find(clips.peek(), clipID))
        selectedTrackID = clip->trackID;
}

void VideoEditorModel::selectTextClip(const Uuid& textClipID, bool keepingMediaSelection)
{
    selectedCaptionID = std::nullopt;
    const auto& texts = textClips.peek();
    if (std::none_of(
            texts.begin(), texts.end(), [&](const VideoEditorTextClip& text) { return text.id == textClipID; }))
        return;
    commitCropGesture();
    if (!keepingMediaSelection)
        selectedClipID = std::nullopt;
    selectedTextClipID = textClipID;
    // With the media selection kept, a clip and a title are both selected; this records that the
    // title was chosen last.
    selectionKind = VideoEditorSelectionKind::text;
}

void VideoEditorModel::selectTrack(const Uuid& trackID)
{
    selectedGapBeforeClipID = std::nullopt;
    if (videoeditor_lanes::findTrack(tracks.peek(), trackID))
        selectedTrackID = trackID;
}

void VideoEditorModel::syncPreviewToSelectedClip()
{
    // An open crop gesture or keyframe edit drives the preview itself.
    if (m_cropGestureUndoState || m_keyframeEditUndoState)
        return;
    const VideoEditorClip* clip = selectedClip();
    if (!clip || clip->kind == VideoEditorMediaKind::audio) {
        previewScale = 1;
        previewOffset = VideoEditorCropOffset{};
        return;
    }
    const double scale = clip->cropScale;
    previewScale = scale;
    // The playhead is turned into clip time and then source time, because the pan keyframes are
    // interpolated at source time.
    const double clipTime = currentTime.peek() - timelineStart(clip->id).value_or(0);
    const double sourceTime = clip->timeMap.sourceTime(clipTime);
    double x = clip->cropOffset.x;
    double y = clip->cropOffset.y;
    if (const auto pan = VideoEditorClipAnimation::interpolate(clip->animation.pan, sourceTime, &clip->timeMap)) {
        x = pan->value;
        y = pan->y;
    }
    // The picture may shift by half of what the scale adds: 0.5 at scale 2, at most 1.5 from scale
    // 4 on, and 0 at scale 1 or below. Animated pan values are held to the same limit.
    const double limit = scale > 1 ? (std::min(scale, 4.0) - 1) * 0.5 : 0;
    previewOffset = VideoEditorCropOffset{std::clamp(x, -limit, limit), std::clamp(y, -limit, limit)};
}

} // namespace quillfen
