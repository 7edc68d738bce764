// Clip picture settings (opacity, colour, orientation, the assistant's crop) and the project's aspect,
// frame rate and editing mode. Colour and crop changes are live: the compositor reads them from the
// lock-guarded preview states and the paused frame is drawn again; nothing here rebuilds the
// composition.

#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include "Quillfen/VideoEditor/Project/VideoEditorClipLookup.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quillfen {

using videoeditor::boundedCropOffset;
using videoeditor::cropBound;
using videoeditor::findVideoClip;

namespace {

constexpr auto colorPreviewDelay = std::chrono::milliseconds(33);

} // namespace

// The setters below share this path: the member pointer picks the field, and the prefix joined to
// the clip's id makes the undo key. An unknown clip or an unchanged value leaves no undo step, but
// the refresh at the end is still asked for.
void VideoEditorModel::setClipPictureValue(
    double value, const Uuid& clipID, double VideoEditorClip::*field, double low, double high, const char* keyPrefix)
{
    if (videoeditor::findByID(clips.peek(), clipID)) {
        // NaN is caught first because std::clamp would hand it back unchanged. An opacity of 1.4
        // is stored as 1, a brightness of NaN as -1.
        const double stored = std::isnan(value) ? low : std::clamp(value, low, high);
        if (videoeditor::findByID(clips.peek(), clipID)->*field != stored) {
            // The undo snapshot has to be taken before editClip, or it would already hold the new
            // value.
            const auto before = captureUndoState();
            editClip(clipID, [&](VideoEditorClip& clip) { clip.*field = stored; });
            // The key names both setting and clip, so a change to another setting or clip carries
            // a different key. The commit asks for no refresh because the right one depends on the
            // field and is chosen below.
            commitEdit(before, keyPrefix + clipID.toString(), Refresh::none);
        }
    }
    // Opacity is part of the video composition and needs a visual refresh. The other fields reach
    // the picture through the live colour state.
    if (field == &VideoEditorClip::opacity)
        scheduleVisualRefresh();
    else
        updateLiveColorPreview(clipID);
}

void VideoEditorModel::setOpacity(double value, const Uuid& clipID)
{
    setClipPictureValue(value, clipID, &VideoEditorClip::opacity, 0, 1, "opacity:");
}

void VideoEditorModel::setBrightness(double value, const Uuid& clipID)
{
    setClipPictureValue(value, clipID, &VideoEditorClip::brightness, -1, 1, "brightness:");
}

void VideoEditorModel::setExposure(double value, const Uuid& clipID)
{
    setClipPictureValue(value, clipID, &VideoEditorClip::exposure, -2, 2, "exposure:");
}

void VideoEditorModel::setSaturation(double value, const Uuid& clipID)
{
    setClipPictureValue(value, clipID, &VideoEditorClip::saturation, 0, 2, "saturation:");
}

void VideoEditorModel::setColor(VideoEditorColor color, const Uuid& clipID)
{
    // Normalised before the comparison, so that two colours with the same normal form count as
    // equal and add no undo step.
    color.normalize();
    const VideoEditorClip* clip = videoeditor::findByID(clips.peek(), clipID);
    if (!clip || clip->color == color)
        return;
    const auto before = captureUndoState();
    editClip(clipID, [&](VideoEditorClip& edited) { edited.color = color; });
    commitEdit(before, "color:" + clipID.toString(), Refresh::none);
    updateLiveColorPreview(clipID);
}

void VideoEditorModel::updateLiveColorPreview(const Uuid& clipID)
{
    const VideoEditorClip* clip = findVideoClip(clips.peek(), clipID);
    if (!clip)
        return;
    // The state is updated even while playing, when no redraw is scheduled, and before the redraw
    // is asked for, so that whichever frame comes next reads the new colour.
    m_previewColorState.update(*clip);
    scheduleColorPreviewRefresh();
}

// A waiting redraw is left to run, not restarted. Changes at 0, 10 and 20 ms give one redraw at
// about 33 ms, which shows the last of them because the colour state is already up to date.
void VideoEditorModel::scheduleColorPreviewRefresh()
{
    // While playing, the next frame shows the change; while paused one redraw per 33 ms at most.
    if (isPlaying.peek() || (m_colorPreviewTask.isValid() && !m_colorPreviewTask.isFinished()))
        return;
    // The model may be gone when the sleep ends, so the task tests this weak pointer before it
    // touches any member. The clock is held by its own shared pointer for the same reason.
    const std::weak_ptr<bool> alive = m_alive;
    const std::shared_ptr<Clock> clock = m_clock;
    m_colorPreviewTask = TaskHandle::start([this, alive, clock](CancellationToken token) -> QCoro::Task<> {
        co_await clock->sleep(colorPreviewDelay, token);
        if (alive.expired() || token.isCancelled())
            co_return;
        // The handle is cleared before the redraw, so that a change arriving from here on can
        // start a new wait.
        m_colorPreviewTask = {};
        refreshPausedPreviewFrame();
    });
}

void VideoEditorModel::turnClip(const Uuid& clipID, bool mirror)
{
    if (!findVideoClip(clips.peek(), clipID))
        return;
    // An open crop gesture is committed before the snapshot below, which keeps the crop out of the
    // turn's undo step. The commit may change the list, hence the second lookup.
    commitCropGesture();
    if (videoeditor::findByID(clips.peek(), clipID)) {
        const auto before = captureUndoState();
        editClip(clipID, [&](VideoEditorClip& clip) {
            VideoEditorOrientation& orientation = clip.orientation;
            if (mirror) {
                orientation.flippedHorizontally = !orientation.flippedHorizontally;
            } else {
                // A mirrored picture turns the other way round, so it always turns clockwise on screen.
                const int step = orientation.flippedHorizontally ? 3 : 1;
                // The double remainder keeps the result in 0 to 3 even for a negative stored
                // value: -2 plus 1 gives -1, then 3. Unmirrored, 3 goes to 0; mirrored, 0 goes to
                // 3.
                orientation.quarterTurns = (((orientation.quarterTurns + step) % 4) + 4) % 4;
            }
        });
        commitEdit(before, std::nullopt, Refresh::none);
    }
    // With no undo key and coalescing closed, each turn or flip stays a step of its own.
    closeUndoCoalescing();
    scheduleVisualRefresh();
}

void VideoEditorModel::rotateClip(const Uuid& clipID)
{
    turnClip(clipID, false);
}

void VideoEditorModel::flipClipHorizontally(const Uuid& clipID)
{
    turnClip(clipID, true);
}

void VideoEditorModel::setCropScale(double scale)
{
    // applyCropScale edits the clip at once, so the snapshot comes first. It is simply dropped
    // when nothing changed.
    const auto before = captureUndoState();
    if (applyCropScale(scale))
        commitEdit(before, std::string("cropScale"), Refresh::none);
}

void VideoEditorModel::setCropOffset(double x, double y)
{
    const auto before = captureUndoState();
    if (applyCropOffset(x, y))
        commitEdit(before, std::string("cropOffset"), Refresh::none);
}

// Works on the selected clip and returns whether anything changed. It records no undo step; that
// is left to the caller, which must have its snapshot before calling.
bool VideoEditorModel::applyCropScale(double proposed)
{
    const VideoEditorClip* clip = findVideoClip(clips.peek(), selectedClipID.peek());
    if (!clip)
        return false;
    // The id is copied because `clip` points into the list that editClip changes.
    const Uuid clipID = clip->id;
    const double scale = videoeditor::cropScale(proposed);
    // The offset is bounded again for the new scale, since an offset allowed at a larger scale may
    // lie outside the bound of a smaller one.
    const VideoEditorCropOffset offset = boundedCropOffset(clip->cropOffset, cropBound(scale));
    if (scale == clip->cropScale && offset == clip->cropOffset)
        return false;
    editClip(clipID, [&](VideoEditorClip& edited) { edited.cropScale = scale; });
    editClip(clipID, [&](VideoEditorClip& edited) { edited.cropOffset = offset; });
    previewScale = scale;
    previewOffset = offset;
    updatePreviewCrop(clipID, scale, offset);
    return true;
}

bool VideoEditorModel::applyCropOffset(double x, double y)
{
    const VideoEditorClip* clip = findVideoClip(clips.peek(), selectedClipID.peek());
    if (!clip)
        return false;
    const Uuid clipID = clip->id;
    const double scale = clip->cropScale;
    // The bound comes from the stored scale. Dragging further against an edge gives the same
    // bounded offset again, so the result is false and no undo step follows.
    const VideoEditorCropOffset offset = boundedCropOffset({x, y}, cropBound(scale));
    if (offset == clip->cropOffset)
        return false;
    editClip(clipID, [&](VideoEditorClip& edited) { edited.cropOffset = offset; });
    previewOffset = offset;
    updatePreviewCrop(clipID, scale, offset);
    return true;
}

void VideoEditorModel::resetCrop()
{
    const VideoEditorClip* clip = findVideoClip(clips.peek(), selectedClipID.peek());
    // An untouched crop returns here, so that a reset without effect adds no undo step.
    if (!clip || (clip->cropScale == 1 && clip->cropOffset == VideoEditorCropOffset{}))
        return;
    const Uuid clipID = clip->id;
    const auto before = captureUndoState();
    editClip(clipID, [&](VideoEditorClip& edited) {
        edited.cropScale = 1;
        edited.cropOffset = {};
    });
    previewScale = 1;
    previewOffset = VideoEditorCropOffset{};
    commitEdit(before, std::nullopt, Refresh::none);
    updatePreviewCrop(clipID, 1, {});
}

void VideoEditorModel::setCropAspect(VideoEditorCropAspect aspect)
{
    if (aspect == cropAspect.peek())
        return;
    const auto before = captureUndoState();
    cropAspect = aspect;
    commitEdit(before, std::nullopt, Refresh::none);
}

void VideoEditorModel::setFrameRate(VideoEditorFrameRate rate)
{
    if (rate == frameRate.peek())
        return;
    const auto before = captureUndoState();
    // Playback stops before the rate changes. The visual refresh is needed because the frame rate
    // belongs to the video composition.
    pause();
    frameRate = rate;
    commitEdit(before, std::nullopt, Refresh::visual);
}

// Leaving audio mode only clears the gap selection and the flag. Entering it moves the selection
// to something audible: the first audio clip, else the first clip with sound, else the first audio
// track. With a sounding video ahead of an audio clip, the audio clip is still chosen.
void VideoEditorModel::setAudioMode(bool on)
{
    selectedGapBeforeClipID = std::nullopt;
    isAudioMode = on;
    if (!on)
        return;
    selectedTextClipID = std::nullopt;
    if (selectionKind.peek() == VideoEditorSelectionKind::text)
        selectionKind = VideoEditorSelectionKind::media;
    const auto& all = clips.peek();
    auto found = std::find_if(
        all.begin(), all.end(), [](const VideoEditorClip& clip) { return clip.kind == VideoEditorMediaKind::audio; });
    if (found == all.end())
        found = std::find_if(all.begin(), all.end(), [](const VideoEditorClip& clip) { return clip.hasAudio; });
    if (found != all.end()) {
        selectClip(found->id, false);
        return;
    }
    // No clip has sound, so no clip stays selected. selectTrack changes just the track, which is
    // why the text selection was cleared above.
    selectedClipID = std::nullopt;
    for (const auto& track : tracks.peek())
        if (track.kind == VideoEditorMediaKind::audio) {
            selectTrack(track.id);
            return;
        }
}

// Returns a copy, so the caller's value does not follow later edits. A selected id that matches no
// title gives none.
std::optional<VideoEditorTextClip> VideoEditorModel::selectedTextClip() const
{
    const auto& id = selectedTextClipID.peek();
    if (!id)
        return std::nullopt;
    for (const auto& text : textClips.peek())
        if (text.id == *id)
            return text;
    return std::nullopt;
}

} // namespace quillfen
