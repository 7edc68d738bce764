#pragma once

#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/VideoEditor/Model/VideoEditorAudioMix.h"
#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"
#include "core/Result.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// What the rendering side reads of the project to build the preview: plain copies, so that a build
// running on after the next edit sees the project as it was when it was asked for.
struct VideoEditorRenderSnapshot {
    std::vector<VideoEditorClip> clips;
    std::vector<VideoEditorTrack> tracks;
    std::vector<VideoEditorTextClip> textClips;
    std::vector<VideoEditorCaption> captions;
    bool burnsCaptions = true;
    VideoEditorCropAspect cropAspect = VideoEditorCropAspect::widescreen;
    VideoEditorFrameRate frameRate = VideoEditorFrameRate::fps30;
    // The live audio mix the editor describes for an audio-mix refresh; none when a composition is
    // built (the engine then mixes the lanes it builds).
    std::optional<VideoEditorAudioMix> audioMix;

    bool operator==(const VideoEditorRenderSnapshot&) const = default;
};

// A built preview composition: the timeline's picture and sound tracks with the audio mix and the video
// composition that go with them. The rendering engine defines what it holds; the editor keeps it,
// hands it to the player and asks for its pictures or sound to be refreshed.
class VideoEditorBuiltComposition {
public:
    virtual ~VideoEditorBuiltComposition() = default;
    // Length of the timeline in seconds.
    virtual double duration() const = 0;
    // The audio lanes the composition holds: one per track and pitch setting of its sounding clips.
    virtual std::vector<VideoEditorAudioLaneKey> audioLanes() const { return {}; }
};

// How the frames of a built composition are drawn: the engine defines what it holds.
class VideoEditorBuiltVideoComposition {
public:
    virtual ~VideoEditorBuiltVideoComposition() = default;
};

// The preview player: plays one composition at a time. Times are timeline seconds; the engine turns
// them into media times of 1/600000 s, and every seek is exact to that unit.
class VideoEditorPreviewPlayer {
public:
    virtual ~VideoEditorPreviewPlayer() = default;

    // The composition being played, none when the item is released or was never set.
    virtual std::shared_ptr<VideoEditorBuiltComposition> currentItem() const = 0;
    // Plays `composition` from here on (none removes the item); playback stops.
    virtual void replaceCurrentItem(std::shared_ptr<VideoEditorBuiltComposition> composition) = 0;
    // Plays the media file at `path` itself from here on, in place of any composition (the trim
    // preview shows a clip's own source); playback stops.
    virtual void replaceCurrentItemWithFile(const std::string& path) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(double seconds) = 0;
    // The playhead of the current item; none without an item or when the time is unknown.
    virtual std::optional<double> currentTime() const = 0;
    // Called on the main thread when the current item has played to its end; none removes the call.
    virtual void setPlayedToEndHandler(std::function<void()> handler) = 0;
    // The size in device pixels at which `presenter` (a view; only its address is used) shows the
    // picture, or 0 × 0 once it shows it no more. Frames are drawn at the smallest size that covers
    // the largest of these with their shape kept, never beyond the composition's own size; with none,
    // no frame is drawn (the sound plays alone). A change draws the frame shown while paused again.
    virtual void setPictureSize(const void* /*presenter*/, int /*width*/, int /*height*/) { }
    // Returns once no frame is being drawn any more: frames asked for and not yet started are dropped.
    // What drawing reads besides the item (the editor's live crop and colour states) may go after it.
    virtual void finishDrawing() { }
};

// The rendering side of the editor: builds the preview composition from the project, refreshes its
// pictures and sound after live edits, and owns the preview player. All calls come from the main
// thread; the builds may do their work on other threads.
class VideoEditorPreviewEngine {
public:
    virtual ~VideoEditorPreviewEngine() = default;

    // Builds the composition, its audio mix and its video composition for `snapshot` (which has at
    // least one clip). A cancelled build may end early with any result; the editor drops it.
    virtual QCoro::Task<Result<std::shared_ptr<VideoEditorBuiltComposition>, std::string>> buildComposition(
        VideoEditorRenderSnapshot snapshot, CancellationToken token)
        = 0;
    // Builds a new video composition (how each frame is drawn) for `composition` from `snapshot`, for
    // picture-only changes: opacity, fades, orientation, frame rate, text clips, captions.
    virtual QCoro::Task<Result<std::shared_ptr<VideoEditorBuiltVideoComposition>, std::string>> buildVideoComposition(
        std::shared_ptr<VideoEditorBuiltComposition> composition, VideoEditorRenderSnapshot snapshot,
        CancellationToken token)
        = 0;
    // Draws `composition` (and the player's item, when it plays it) with `videoComposition` from now
    // on; none removes it.
    virtual void setVideoComposition(const std::shared_ptr<VideoEditorBuiltComposition>& composition,
        std::shared_ptr<VideoEditorBuiltVideoComposition> videoComposition)
        = 0;
    // Rebuilds the sound of `composition` from `snapshot` at once (volume, fades, equaliser,
    // compression, sound settings).
    virtual void refreshAudioMix(
        const std::shared_ptr<VideoEditorBuiltComposition>& composition, const VideoEditorRenderSnapshot& snapshot)
        = 0;

    // Draws the player's shown frame again (while paused), reading the live crop and colour states.
    virtual void redrawPausedFrame() = 0;

    // Removes the temporary stereo copies of mono sources that builds made (when the editor is cleared).
    virtual void removeStereoCopies() { }

    virtual VideoEditorPreviewPlayer& player() = 0;
};

} // namespace quillfen
