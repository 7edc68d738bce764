// Preview crop gestures: a pinch or drag in the preview changes only the preview's crop (and the
// lock-guarded state the compositor draws from); its end writes the crop into the clip as one undo step.

#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include "Quillfen/VideoEditor/Project/VideoEditorClipLookup.h"

namespace quillfen {

using videoeditor::boundedCropOffset;
using videoeditor::cropBound;
using videoeditor::cropScale;
using videoeditor::findVideoClip;

void VideoEditorModel::beginCropGesture()
{
    if (m_cropGestureUndoState)
        return;
    if (!findVideoClip(clips.peek(), selectedClipID.peek()))
        return;
    m_cropGestureUndoState = captureUndoState();
}

std::optional<Uuid> VideoEditorModel::cropGestureClip()
{
    beginCropGesture();
    if (!m_cropGestureUndoState || !findVideoClip(clips.peek(), m_cropGestureUndoState->selectedClipID))
        return std::nullopt;
    return m_cropGestureUndoState->selectedClipID;
}

void VideoEditorModel::updateCropGestureScale(double proposed)
{
    const std::optional<Uuid> clipID = cropGestureClip();
    if (!clipID)
        return;
    const double scale = cropScale(proposed);
    // Zooming out pulls the window back towards the centre.
    const VideoEditorCropOffset offset = boundedCropOffset(previewOffset.peek(), cropBound(scale));
    if (scale == previewScale.peek() && offset == previewOffset.peek())
        return;
    previewScale = scale;
    previewOffset = offset;
    updatePreviewCrop(*clipID, scale, offset);
}

void VideoEditorModel::updateCropGestureOffset(double x, double y)
{
    // With a pan keyframe selected, the drag moves that keyframe rather than the crop.
    if (selectedKeyframeProperty.peek() == VideoEditorKeyframeProperty::cropPan && selectedKeyframeID.peek()) {
        beginKeyframeEdit();
        if (!keyframeDraft.peek())
            return;
        const VideoEditorCropOffset moved = boundedCropOffset({x, y}, cropBound(previewScale.peek()));
        VideoEditorKeyframe draft = *keyframeDraft.peek();
        draft.value = moved.x;
        draft.y = moved.y;
        updateKeyframeDraft(draft);
        return;
    }
    const std::optional<Uuid> clipID = cropGestureClip();
    if (!clipID)
        return;
    const VideoEditorCropOffset offset = boundedCropOffset({x, y}, cropBound(previewScale.peek()));
    if (offset == previewOffset.peek())
        return;
    previewOffset = offset;
    updatePreviewCrop(*clipID, previewScale.peek(), offset);
}

void VideoEditorModel::commitCropGesture()
{
    // A pending keyframe change is recorded first, as its own step.
    commitKeyframeDraft();
    if (!m_cropGestureUndoState)
        return;
    VideoEditorUndoState before = std::move(*m_cropGestureUndoState);
    m_cropGestureUndoState.reset();
    const std::optional<Uuid> clipID = before.selectedClipID;
    const VideoEditorClip* clip = findVideoClip(clips.peek(), clipID);
    if (!clip) {
        // The gesture's clip went while it ran: the preview follows the current selection again.
        syncPreviewToSelectedClip();
        return;
    }
    const double scale = cropScale(previewScale.peek());
    const VideoEditorCropOffset offset = boundedCropOffset(previewOffset.peek(), cropBound(scale));
    if (clip->cropScale == scale && clip->cropOffset == offset)
        return;
    editClip(*clipID, [&](VideoEditorClip& edited) { edited.cropScale = scale; });
    editClip(*clipID, [&](VideoEditorClip& edited) { edited.cropOffset = offset; });
    pushUndo(std::move(before));
    closeUndoCoalescing();
    selectedGapBeforeClipID = std::nullopt;
    if (!isRestoringProject) {
        noteProjectEdited();
    }
}

void VideoEditorModel::updatePreviewCrop(const Uuid& clipID, double scale, VideoEditorCropOffset offset)
{
    VideoEditorPreviewCropState::Crop crop;
    crop.scale = scale;
    crop.offset = offset;
    for (const auto& clip : clips.peek())
        if (clip.id == clipID) {
            crop.animation = clip.animation;
            crop.timeMap = clip.timeMap;
            break;
        }
    previewCropState.set(clipID, std::move(crop));
    refreshPausedPreviewFrame();
}

void VideoEditorModel::refreshPausedPreviewFrame()
{
    if (isPlaying.peek() || !m_previewEngine)
        return;
    if (!m_previewEngine->player().currentItem())
        return;
    m_previewEngine->redrawPausedFrame();
}

} // namespace quillfen
