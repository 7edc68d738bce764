#pragma once

#include "Quillfen/VideoEditor/Model/VideoEditorComposition.h"
#include "Quillfen/VideoEditor/Project/VideoEditorPreviewEngine.h"
#include "Quillfen/VideoEditor/Render/VideoEditorAudioLanes.h"
#include "Quillfen/VideoEditor/Render/VideoEditorFrameCompositor.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillfen {

class VideoMedia;

// How the frames of a render composition are drawn: the compositor built for it (picture settings,
// text overlays, captions, and for a preview the editor's live crop and colour states). Immutable once
// made; a new one replaces it after a picture-only edit.
class VideoEditorRenderVideoComposition final : public VideoEditorBuiltVideoComposition {
public:
    VideoEditorRenderVideoComposition(VideoEditorFrameCompositor::Settings settings, double frameDuration)
        : m_compositor(std::move(settings))
        , m_frameDuration(frameDuration)
    {
    }
    const VideoEditorFrameCompositor& compositor() const { return m_compositor; }
    // Seconds from one frame to the next (the project's frame rate).
    double frameDuration() const { return m_frameDuration; }

private:
    VideoEditorFrameCompositor m_compositor;
    double m_frameDuration;
};

// What a video composition is made for: a preview (no cut, the editor's live states read for every
// frame) or an export (cut to the project's aspect and scaled to the output size, no live states).
struct VideoEditorVideoCompositionOptions {
    bool applyingCrop = false;
    int outputWidth = 0; // 0: the size of the cut itself
    int outputHeight = 0;
    const VideoEditorPreviewCropState* cropState = nullptr;
    const VideoEditorPreviewColorState* colorState = nullptr;
    // Whether the text clips are drawn into the frames: an export's are; the preview's are not, since the
    // viewer lays each text clip over the picture itself (where it can be selected and dragged).
    bool drawsTexts = true;
};

// The video composition of `snapshot`: its visual segments, its text clips drawn once (with the GUI's
// fonts), its captions and its frame rate; none when no clip of the snapshot is a video clip. The
// preview's live states are not refreshed here: that is the editor's, on its own thread.
std::shared_ptr<VideoEditorRenderVideoComposition> videoEditorMakeVideoComposition(
    const VideoEditorRenderSnapshot& snapshot, const VideoEditorVideoCompositionOptions& options);

// The render engine's built composition: the timeline's picture tracks and audio lanes as the build laid
// them out, and the audio mix and video composition installed on it. The layout is written once by
// the build on the main thread and only read afterwards; the mix and the video composition are
// replaced by the editor while the composition plays, so threads that read them take a copy of the
// shared pointer (`audioMix()`, `videoComposition()`) and keep it for a frame or a block.
class VideoEditorRenderComposition final : public VideoEditorBuiltComposition {
public:
    // One picture track: the editor track it belongs to, its ranges, and the rotation (clockwise
    // degrees) of the first clip's source when that clip starts exactly at 0.
    struct VideoTrack {
        Uuid editorTrackID;
        VideoEditorCompositionTrack track{VideoEditorMediaKind::video};
        int preferredRotation = 0;
    };
    // One audio lane: an editor track's clips of one pitch setting, under its composition track id.
    struct AudioLane {
        VideoEditorAudioLaneKey key;
        std::int32_t trackID = 0;
        VideoEditorCompositionTrack track{VideoEditorMediaKind::audio};
    };

    // The length of the timeline: the latest end of an editor track's clips.
    VideoEditorMediaTime length;
    std::vector<VideoTrack> videoTracks;
    std::vector<AudioLane> lanes;
    std::unordered_map<VideoEditorAudioLaneKey, std::int32_t> audioTrackIDs;
    // Whether any clip on a video track is a video clip: without one there is no video composition and
    // an export writes sound only.
    bool hasVideo = false;

    double duration() const override { return length.seconds(); }
    std::vector<VideoEditorAudioLaneKey> audioLanes() const override;

    // The lane of composition track `trackID`, none when there is none.
    const AudioLane* lane(std::int32_t trackID) const;

    // The mix of the lanes: one parameter set per lane, matched by `trackID`. Empty until set.
    std::shared_ptr<const std::vector<VideoEditorAudioLaneParameters>> audioMix() const;
    void setAudioMix(std::vector<VideoEditorAudioLaneParameters> parameters);
    // Counts every `setAudioMix`, so that a player notices a new mix and renews its renderer.
    std::uint64_t audioMixGeneration() const;

    // How frames are drawn; none when the timeline has no picture or none is installed yet.
    std::shared_ptr<const VideoEditorRenderVideoComposition> videoComposition() const;
    void setVideoComposition(std::shared_ptr<const VideoEditorRenderVideoComposition> videoComposition);

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const std::vector<VideoEditorAudioLaneParameters>> m_audioMix
        = std::make_shared<const std::vector<VideoEditorAudioLaneParameters>>();
    std::uint64_t m_audioMixGeneration = 0;
    std::shared_ptr<const VideoEditorRenderVideoComposition> m_videoComposition;
};

// The player the render engine drives: it plays render compositions (and, for the trim preview, a
// media file itself), draws each frame through the composition's current video composition and plays
// the sound of its lanes through its current audio mix.
class VideoEditorCompositionPlayback : public VideoEditorPreviewPlayer {
public:
    // Draws the shown frame again from the current video composition of the item (and the editor's
    // live crop and colour states); only while paused, and only when an item is shown.
    virtual void redrawShownFrame() = 0;
};

// The least size a preview frame is drawn at: the source frame is scaled down once, as it is decoded,
// to the smallest size that covers it with its shape kept, so that the frame drawn from it covers it
// too (never enlarged). 0 × 0 draws at the full size.
struct VideoEditorPictureSize {
    int width = 0;
    int height = 0;

    bool isFull() const { return width <= 0 || height <= 0; }
    bool operator==(const VideoEditorPictureSize&) const = default;
};

// The size to decode a source frame of `width` × `height` at for `picture`, with a crop zoom of `zoom`
// (a zoomed picture shows a part of the source, so that part keeps the picture's detail): none for
// the full size.
std::optional<VideoEditorPictureSize> videoEditorScaledSourceSize(
    int width, int height, VideoEditorPictureSize picture, double zoom);

// Draws frames of compositions on one thread: it keeps a frame reader per source file (opened through
// the media layer on first use), the decoded source frame and the compositor's workspace, so that a
// run of frames allocates nothing after the first. The preview's player and the export both draw
// every frame through it, so a preview frame and the exported frame at the same time are the same
// picture. Not shared between threads: each thread that draws keeps its own.
class VideoEditorFrameRenderer {
public:
    explicit VideoEditorFrameRenderer(VideoMedia& media);
    ~VideoEditorFrameRenderer();
    VideoEditorFrameRenderer(const VideoEditorFrameRenderer&) = delete;
    VideoEditorFrameRenderer& operator=(const VideoEditorFrameRenderer&) = delete;

    // The picture at timeline second `t` into `output`: the source frame of the clip that shows then,
    // decoded exactly, drawn by `videoComposition`; where no clip shows, a black frame of
    // `blackWidth` × `blackHeight` (for a preview, the size of the last source frame when these are
    // 0). A source that cannot be opened or decoded is an error; `output` is then left as it was.
    // A preview drawn for `picture` decodes its source scaled for it (see VideoEditorPictureSize).
    Result<void, std::string> render(const VideoEditorRenderVideoComposition& videoComposition, double t,
        VideoImage& output, int blackWidth = 0, int blackHeight = 0, VideoEditorPictureSize picture = {});

    // The two halves of `render`, for callers that decode on one thread and draw on others: `decode`
    // writes the source frame of `t` into `source` (true), or answers false when no clip shows then;
    // `draw` makes the picture from it (a null `source`: black, sized as `render` sizes it). Drawing a
    // decoded source gives the picture `render` gives.
    // A source decoded at its full size comes as the decoder's planes where the reader hands them over
    // (see VideoFrameReader::exactPlanesAt), else as an image.
    Result<bool, std::string> decode(const VideoEditorRenderVideoComposition& videoComposition, double t,
        VideoEditorSourceFrame& source, VideoEditorPictureSize picture = {});
    void draw(const VideoEditorRenderVideoComposition& videoComposition, double t, const VideoEditorSourceFrame* source,
        VideoImage& output, int blackWidth = 0, int blackHeight = 0);
    // `draw` for an export straight into a movie's planes of its output size (see
    // VideoEditorFrameCompositor::render; a null `source` is black at that size); false when the picture
    // is of another size.
    bool draw(const VideoEditorRenderVideoComposition& videoComposition, double t, const VideoEditorSourceFrame* source,
        const VideoYuvPlanes& planes);

    // Closes the frame readers of files no longer in use (all but those `videoComposition` draws from).
    void keepOnly(const VideoEditorRenderVideoComposition& videoComposition);
    // Closes every frame reader and lets go of the buffers kept between frames (a reader opens again
    // with the next frame that needs it).
    void closeReaders();
    // How many frame readers are open.
    std::size_t openReaders() const;
    // The full size of the source frame `decode` last decoded, before any scaling for a picture (0 × 0
    // before the first).
    VideoEditorPictureSize sourceSize() const { return m_sourceSize; }

private:
    struct Readers;
    VideoMedia& m_media;
    std::unique_ptr<Readers> m_readers;
    VideoEditorSourceFrame m_source;
    VideoEditorPictureSize m_sourceSize;
    VideoEditorCompositorWorkspace m_workspace;
};

} // namespace quillfen
