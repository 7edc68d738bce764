// Keyframes and playback speed: adding, deleting and selecting keyframes, the live drag of one
// keyframe as a single undo step, and the clip's base rate. Every change ends in the animation commit:
// speed changes carry the clip's new length through the project and rebuild the composition; pan
// changes reach the preview through the crop state the compositor reads.

#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// commitAnimationChange asks this of the project before and after a change, to notice when panning
// starts or ends for the project as a whole, not for one clip.
bool hasPanKeyframes(const std::vector<VideoEditorClip>& clips)
{
    return std::any_of(
        clips.begin(), clips.end(), [](const VideoEditorClip& clip) { return !clip.animation.pan.empty(); });
}

} // namespace

// Gives the farthest a crop may shift to either side of the centre. Scale 2 gives 0.5, scale 4
// gives 1.5, and scale 10 also gives 1.5 because the scale is capped at 4. The negated test sends
// NaN to 0 along with scales of 1 and below.
double VideoEditorModel::panLimit(double cropScale)
{
    if (!(cropScale > 1))
        return 0;
    return std::max((std::min(cropScale, 4.0) - 1) * 0.5, 0.0);
}

// Returns a pointer into the list held by `clips`, or null for an unknown id. It holds only until
// that list next changes, so callers that write to the model first copy what they still need.
const VideoEditorClip* VideoEditorModel::findClip(const Uuid& clipID) const
{
    const auto& all = clips.peek();
    const auto found
        = std::find_if(all.begin(), all.end(), [&](const VideoEditorClip& clip) { return clip.id == clipID; });
    return found == all.end() ? nullptr : &*found;
}

// Replaces one keyframe list of one clip, without an undo step or a save; callers capture the undo
// state beforehand and finish with commitAnimationChange. An unknown clip id changes nothing.
void VideoEditorModel::storeKeyframes(
    const Uuid& clipID, VideoEditorKeyframeProperty property, std::vector<VideoEditorKeyframe> keyframes)
{
    clips.mutate([&](std::vector<VideoEditorClip>& list) {
        for (auto& clip : list) {
            if (clip.id != clipID)
                continue;
            // The comparison is made with what setKeyframes actually stored, not with what was
            // passed in. The time map derives from the speed keyframes, so it must be rebuilt
            // before anyone asks for the clip's length.
            const auto speedBefore = clip.animation.speed;
            clip.animation.setKeyframes(std::move(keyframes), property);
            if (clip.animation.speed != speedBefore)
                clip.rebuildTimeMap();
            return;
        }
    });
}

// Adds a keyframe, or overwrites the one already at that moment, and leaves it selected. Returns
// its id, or none for an unknown clip, a pan on a clip that is not video, or a full list.
std::optional<Uuid> VideoEditorModel::addKeyframe(VideoEditorKeyframeProperty property, const Uuid& clipID,
    std::optional<double> clipTime, std::optional<double> value, std::optional<double> y,
    VideoEditorKeyframeCurve curve)
{
    const VideoEditorClip* found = findClip(clipID);
    if (!found)
        return std::nullopt;
    if (property == VideoEditorKeyframeProperty::cropPan && found->kind != VideoEditorMediaKind::video)
        return std::nullopt;
    // A copy, because selectClip and storeKeyframes run while these values are still in use, and
    // the pointer does not outlive a change of the list.
    const VideoEditorClip clip = *found;
    // `clipTime` counts from the clip's start on the timeline. With the playhead at 12 s and the
    // clip starting at 10 s the default is 2 s. Keyframes are stored in source time, so the time
    // map converts it next.
    const double localTime = clipTime.value_or(currentTime.peek() - timelineStart(clipID).value_or(0));
    const double sourceTime = clip.timeMap.sourceTime(localTime);

    const auto& list = clip.animation.keyframes(property);
    // A keyframe closer than the tolerance counts as the same one. It is overwritten, adds nothing
    // to the count, and so can still be changed when the list is full.
    const auto replaced = std::find_if(list.begin(), list.end(), [&](const VideoEditorKeyframe& keyframe) {
        return std::abs(keyframe.time - sourceTime) < keyframeTimeTolerance;
    });
    if (replaced == list.end() && list.size() >= static_cast<std::size_t>(maximumKeyframes)) {
        feedback = "Maximum 64 keyframes per property.";
        return std::nullopt;
    }

    // Comes before captureUndoState, so the state undo returns to already includes whatever this
    // selection changed.
    selectClip(clipID, false);

    // The defaults are what the clip shows at that point before this change.
    const double limit = panLimit(clip.cropScale);
    const auto pan = VideoEditorClipAnimation::interpolate(clip.animation.pan, sourceTime, &clip.timeMap);
    const double defaultY = std::clamp(pan ? pan->y : clip.cropOffset.y, -limit, limit);
    double defaultValue = 0;
    if (property == VideoEditorKeyframeProperty::cropPan)
        defaultValue = std::clamp(pan ? pan->value : clip.cropOffset.x, -limit, limit);
    else
        defaultValue = clip.timeMap.rate(clip.timeMap.timelineTime(sourceTime));

    VideoEditorKeyframe keyframe;
    // An overwritten keyframe keeps its id, so a selection that refers to it still finds it.
    keyframe.id = replaced != list.end() ? replaced->id : Uuid::random();
    keyframe.time = sourceTime;
    keyframe.value = value.value_or(defaultValue);
    keyframe.y = y.value_or(defaultY);
    keyframe.curve = curve;
    // The limits apply to values given by the caller as well as to the defaults.
    if (property == VideoEditorKeyframeProperty::cropPan) {
        keyframe.value = std::clamp(keyframe.value, -limit, limit);
        keyframe.y = std::clamp(keyframe.y, -limit, limit);
    }
    std::vector<VideoEditorKeyframe> keyframes = list;
    if (replaced != list.end())
        keyframes[static_cast<std::size_t>(replaced - list.begin())] = keyframe;
    else
        keyframes.push_back(keyframe);

    VideoEditorUndoState before = captureUndoState();
    storeKeyframes(clipID, property, std::move(keyframes));
    commitAnimationChange(std::move(before), property);
    // Has to follow the store, since selectKeyframe looks the id up in the clip's stored list and
    // gives up when it is missing.
    selectKeyframe(keyframe.id, property, clipID);
    return keyframe.id;
}

void VideoEditorModel::deleteKeyframe(const Uuid& keyframeID, VideoEditorKeyframeProperty property, const Uuid& clipID)
{
    const VideoEditorClip* clip = findClip(clipID);
    if (!clip)
        return;
    VideoEditorUndoState before = captureUndoState();
    std::vector<VideoEditorKeyframe> keyframes = clip->animation.keyframes(property);
    std::erase_if(keyframes, [&](const VideoEditorKeyframe& keyframe) { return keyframe.id == keyframeID; });
    storeKeyframes(clipID, property, std::move(keyframes));
    // The draft stands for the selected keyframe, so both are dropped together.
    if (selectedKeyframeID.peek() == keyframeID) {
        selectedKeyframeID = std::nullopt;
        keyframeDraft = std::nullopt;
    }
    // An id that is not in the list still makes a commit: the project is saved as it is.
    commitAnimationChange(std::move(before), property);
}

// Selects a keyframe, moves the playhead onto it and, for a pan, shows its offset in the preview.
// An id that is not in the clip's list leaves the clip selected but the keyframe selection as it
// was.
void VideoEditorModel::selectKeyframe(const Uuid& keyframeID, VideoEditorKeyframeProperty property, const Uuid& clipID)
{
    // The draft is written to whatever clip and property are selected at that moment, so it must
    // be committed before the selection below moves on.
    commitKeyframeDraft();
    selectClip(clipID, false);
    const auto& selected = selectedClipID.peek();
    const VideoEditorClip* clip = selected ? findClip(*selected) : nullptr;
    if (!clip)
        return;
    const auto& list = clip->animation.keyframes(property);
    const auto found = std::find_if(
        list.begin(), list.end(), [&](const VideoEditorKeyframe& keyframe) { return keyframe.id == keyframeID; });
    if (found == list.end())
        return;
    const VideoEditorKeyframe keyframe = *found;
    const double start = timelineStart(clip->id).value_or(0);
    // Source time becomes clip time, then timeline time: a keyframe that maps to 3 s within a clip
    // starting at 10 s puts the playhead at 13 s.
    const double target = start + clip->timeMap.timelineTime(keyframe.time);
    selectedKeyframeID = keyframeID;
    selectedKeyframeProperty = property;
    seek(target);
    if (property == VideoEditorKeyframeProperty::cropPan)
        previewOffset = VideoEditorCropOffset{keyframe.value, keyframe.y};
}

// Opens an edit of the selected keyframe by keeping the undo state from before it.
// updateKeyframeDraft calls this on every move; once the state is held further calls return at
// once, which is what makes a whole drag one undo step.
void VideoEditorModel::beginKeyframeEdit()
{
    if (m_keyframeEditUndoState)
        return;
    const auto& selected = selectedClipID.peek();
    const VideoEditorClip* clip = selected ? findClip(*selected) : nullptr;
    const auto& keyframeID = selectedKeyframeID.peek();
    if (!clip || !keyframeID)
        return;
    const auto& list = clip->animation.keyframes(selectedKeyframeProperty.peek());
    const auto found = std::find_if(
        list.begin(), list.end(), [&](const VideoEditorKeyframe& keyframe) { return keyframe.id == *keyframeID; });
    if (found == list.end())
        return;
    const VideoEditorKeyframe keyframe = *found;
    pause();
    // Set after all the lookups have succeeded, so a failed start leaves no edit open for
    // commitKeyframeDraft to close.
    m_keyframeEditUndoState = captureUndoState();
    keyframeDraft = keyframe;
}

// Takes the next position of a drag, bounds it and keeps it in `keyframeDraft`. The clip itself
// stays unchanged until commitKeyframeDraft, so each move is worked out from the stored list and
// not from the previous move.
void VideoEditorModel::updateKeyframeDraft(VideoEditorKeyframe keyframe)
{
    beginKeyframeEdit();
    const auto& selected = selectedClipID.peek();
    const VideoEditorClip* found = selected ? findClip(*selected) : nullptr;
    if (!found || selectedKeyframeID.peek() != keyframe.id)
        return;
    const VideoEditorClip clip = *found;
    const VideoEditorKeyframeProperty property = selectedKeyframeProperty.peek();
    std::vector<VideoEditorKeyframe> list = clip.animation.keyframes(property);
    const auto at = std::find_if(
        list.begin(), list.end(), [&](const VideoEditorKeyframe& entry) { return entry.id == keyframe.id; });
    if (at == list.end())
        return;
    const auto index = static_cast<std::size_t>(at - list.begin());

    if (property == VideoEditorKeyframeProperty::cropPan) {
        const double limit = panLimit(clip.cropScale);
        keyframe.value = std::clamp(keyframe.value, -limit, limit);
        keyframe.y = std::clamp(keyframe.y, -limit, limit);
    }
    // A dragged keyframe never passes a neighbour nor leaves the trimmed part of the source.
    const double lower = index == 0 ? clip.trimStart : list[index - 1].time + keyframeTimeTolerance;
    const double upper
        = index + 1 == list.size() ? clip.sourceDuration - clip.trimEnd : list[index + 1].time - keyframeTimeTolerance;
    // Neighbours closer together than two tolerances make `upper` smaller than `lower`, a range
    // std::clamp does not allow. Here `lower` wins: with 3.0 and 2.9 any time becomes 3.0. In an
    // ordinary range of 2 to 5 a drag to 7 stops at 5.
    keyframe.time = std::min(std::max(lower, upper), std::max(lower, keyframe.time));

    list[index] = keyframe;
    // The list is passed through setKeyframes on a trial copy, so the draft shows the keyframe as
    // it comes out of there. If it does not come out at all, the draft is empty.
    VideoEditorClipAnimation animation = clip.animation;
    animation.setKeyframes(std::move(list), property);
    const auto& sanitized = animation.keyframes(property);
    const auto kept = std::find_if(
        sanitized.begin(), sanitized.end(), [&](const VideoEditorKeyframe& entry) { return entry.id == keyframe.id; });
    keyframeDraft = kept == sanitized.end() ? std::nullopt : std::optional(*kept);
    if (property == VideoEditorKeyframeProperty::speed)
        return;

    // A pan drag shows at once, without an undo step or a rebuild.
    previewOffset = VideoEditorCropOffset{keyframe.value, keyframe.y};
    // The compositor gets the trial animation with the clip's present time map, which a pan does
    // not alter. commitAnimationChange later puts the stored animation in its place.
    previewCropState.set(clip.id, {clip.cropScale, clip.cropOffset, animation, clip.timeMap});
    resumeSuspendedPreview();
    if (m_previewEngine)
        m_previewEngine->player().seek(timelineStart(clip.id).value_or(0) + clip.timeMap.timelineTime(keyframe.time));
    schedulePreviewRelease();
}

// Ends a drag: writes the draft into the clip and records the state from the drag's beginning as
// its undo step. Does nothing when no edit is open.
void VideoEditorModel::commitKeyframeDraft()
{
    if (!m_keyframeEditUndoState)
        return;
    // Taken out and reset first, so that the edit is closed on every path below, including those
    // that store nothing.
    VideoEditorUndoState before = std::move(*m_keyframeEditUndoState);
    m_keyframeEditUndoState.reset();
    const auto draft = keyframeDraft.peek();
    if (!draft)
        return;
    const auto& selected = selectedClipID.peek();
    const VideoEditorClip* clip = selected ? findClip(*selected) : nullptr;
    const VideoEditorKeyframeProperty property = selectedKeyframeProperty.peek();
    if (!clip) {
        keyframeDraft = std::nullopt;
        return;
    }
    std::vector<VideoEditorKeyframe> list = clip->animation.keyframes(property);
    const auto at = std::find_if(
        list.begin(), list.end(), [&](const VideoEditorKeyframe& entry) { return entry.id == draft->id; });
    // A click without movement leaves the draft equal to the stored keyframe; it ends here without
    // an undo step or a save.
    if (at == list.end() || *at == *draft) {
        keyframeDraft = std::nullopt;
        return;
    }
    *at = *draft;
    storeKeyframes(clip->id, property, std::move(list));
    commitAnimationChange(std::move(before), property);
    keyframeDraft = std::nullopt;
}

void VideoEditorModel::setPlaybackRate(double rate, std::optional<bool> preservesPitch, const Uuid& clipID)
{
    if (!findClip(clipID))
        return;
    VideoEditorUndoState before = captureUndoState();
    // A rate of 10 becomes 4 and 0 becomes 0.1. NaN and infinity are caught first, because
    // std::clamp would hand NaN back unchanged.
    const double normalized = std::isfinite(rate) ? std::clamp(rate, 0.1, 4.0) : 1.0;
    clips.mutate([&](std::vector<VideoEditorClip>& list) {
        for (auto& clip : list) {
            if (clip.id != clipID)
                continue;
            const bool rateChanged = clip.animation.rate != normalized;
            clip.animation.rate = normalized;
            if (rateChanged)
                clip.rebuildTimeMap();
            if (preservesPitch)
                clip.animation.preservesPitch = *preservesPitch;
            return;
        }
    });
    // Committed even when nothing changed: the same step as any other speed change.
    commitAnimationChange(std::move(before), VideoEditorKeyframeProperty::speed);
}

// The common end of each keyframe or rate change. `before` must have been captured ahead of the
// change, and the clips must already hold the new values, since both the lengths and the pan
// comparison are read from them.
void VideoEditorModel::commitAnimationChange(VideoEditorUndoState before, VideoEditorKeyframeProperty property)
{
    // Read now, because the next line moves `before` away.
    const bool panBefore = hasPanKeyframes(before.clips);
    pushUndo(std::move(before));
    closeUndoCoalescing();
    if (property == VideoEditorKeyframeProperty::speed) {
        // A new length keeps the fades inside the clip; the timeline grows to the content, never shrinks.
        clips.mutate([](std::vector<VideoEditorClip>& list) {
            for (auto& clip : list) {
                const double length = clip.timelineDuration();
                clip.fadeIn = std::min(std::max(clip.fadeIn, 0.0), length);
                // The fade-in has first claim on the length: in a clip shortened to 4 s, fades of
                // 3 s and 2 s become 3 s and 1 s.
                clip.fadeOut = std::min(std::max(length - clip.fadeIn, 0.0), std::max(clip.fadeOut, 0.0));
            }
        });
        timelineExtent = std::max(timelineExtent.peek(), timelineContentEnd());
        scheduleRebuild();
    } else {
        if (const auto& selected = selectedClipID.peek()) {
            if (const VideoEditorClip* clip = findClip(*selected))
                previewCropState.set(clip->id, {clip->cropScale, clip->cropOffset, clip->animation, clip->timeMap});
        }
        // The first pan keyframe of the project times the preview's frames by the project's frame rate
        // instead of a source track, and the last one gives that back: the video composition is built
        // again from the project, which knows whether any clip pans.
        if (panBefore != hasPanKeyframes(clips.peek()))
            scheduleVisualRefresh();
    }
    selectedGapBeforeClipID = std::nullopt;
    if (!isRestoringProject) {
        noteProjectEdited();
    }
}

} // namespace quillfen
