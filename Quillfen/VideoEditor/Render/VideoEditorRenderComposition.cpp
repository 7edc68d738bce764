/*
 * Builds the object that draws a timeline's frames, holds the audio mix and video composition that
 * are swapped during playback, and turns a timeline time into a picture. A picture takes two
 * steps: decode finds the clip shown at that time, gets a reader for its file and fills a source
 * frame, and draw passes that frame, or black, to the compositor. The swapped pointers share one
 * mutex, while the renderer's readers, source frame and workspace have no lock.
 */
#include "Quillfen/VideoEditor/Render/VideoEditorRenderComposition.h"

#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"
#include "Quillfen/VideoEditor/Model/VideoEditorMediaIdentity.h"
#include "Quillfen/VideoEditor/Render/VideoEditorCaptionRenderer.h"
#include "Quillfen/VideoEditor/Render/VideoEditorTextOverlays.h"
#include "platform/Video/VideoMedia.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace quillfen {

std::shared_ptr<VideoEditorRenderVideoComposition> videoEditorMakeVideoComposition(
    const VideoEditorRenderSnapshot& snapshot, const VideoEditorVideoCompositionOptions& options)
{
    const bool hasVideoClip = std::any_of(snapshot.clips.begin(), snapshot.clips.end(),
        [](const VideoEditorClip& clip) { return clip.kind == VideoEditorMediaKind::video; });
    if (!hasVideoClip)
        return nullptr;
    auto settings = VideoEditorFrameCompositor::settings(snapshot.clips, snapshot.tracks,
        options.drawsTexts ? videoEditorTextOverlays(snapshot.textClips) : std::vector<VideoEditorCompositedText>{},
        snapshot.burnsCaptions);
    // The output size is taken over only together with the crop; without it the sizes in the
    // options have no effect.
    settings.applyingCrop = options.applyingCrop;
    settings.aspect = ratio(snapshot.cropAspect);
    if (options.applyingCrop) {
        settings.outputWidth = options.outputWidth;
        settings.outputHeight = options.outputHeight;
    }
    // Plain pointers to the editor's live states: nothing here keeps those alive, so they must
    // outlast the drawing done with this composition.
    settings.cropState = options.cropState;
    settings.colorState = options.colorState;
    // A new renderer per composition: its images are keyed by caption id alone.
    if (snapshot.burnsCaptions && !snapshot.captions.empty())
        settings.captions = std::make_shared<VideoEditorCaptionRenderer>(snapshot.captions);
    return std::make_shared<VideoEditorRenderVideoComposition>(std::move(settings), frameDuration(snapshot.frameRate));
}

std::vector<VideoEditorAudioLaneKey> VideoEditorRenderComposition::audioLanes() const
{
    // No lock is taken, since the lanes do not change after the build; the keys come in the order
    // of the lanes.
    std::vector<VideoEditorAudioLaneKey> keys;
    keys.reserve(lanes.size());
    for (const AudioLane& lane : lanes)
        keys.push_back(lane.key);
    return keys;
}

const VideoEditorRenderComposition::AudioLane* VideoEditorRenderComposition::lane(std::int32_t trackID) const
{
    // The result points into `lanes`, so it holds only as long as the composition lives and that
    // vector is left alone.
    const auto found
        = std::find_if(lanes.begin(), lanes.end(), [&](const AudioLane& lane) { return lane.trackID == trackID; });
    return found == lanes.end() ? nullptr : &*found;
}

std::shared_ptr<const std::vector<VideoEditorAudioLaneParameters>> VideoEditorRenderComposition::audioMix() const
{
    const std::scoped_lock lock(m_mutex);
    return m_audioMix;
}

void VideoEditorRenderComposition::setAudioMix(std::vector<VideoEditorAudioLaneParameters> parameters)
{
    // The copy to share is made before locking, so a thread asking for the mix does not wait for
    // the allocation.
    auto mix = std::make_shared<const std::vector<VideoEditorAudioLaneParameters>>(std::move(parameters));
    const std::scoped_lock lock(m_mutex);
    // Mix and count change under one lock, so whoever sees the new count then gets this mix or a
    // later one. A reader should ask for the count first and the mix second: at worst it renews
    // once too often, whereas the other order could keep an old mix under a new count.
    m_audioMix = std::move(mix);
    ++m_audioMixGeneration;
}

std::uint64_t VideoEditorRenderComposition::audioMixGeneration() const
{
    const std::scoped_lock lock(m_mutex);
    return m_audioMixGeneration;
}

std::shared_ptr<const VideoEditorRenderVideoComposition> VideoEditorRenderComposition::videoComposition() const
{
    const std::scoped_lock lock(m_mutex);
    return m_videoComposition;
}

void VideoEditorRenderComposition::setVideoComposition(
    std::shared_ptr<const VideoEditorRenderVideoComposition> videoComposition)
{
    const std::scoped_lock lock(m_mutex);
    // No count goes with this one: a reader meets the change at its next call of
    // `videoComposition()`.
    m_videoComposition = std::move(videoComposition);
}

struct VideoEditorFrameRenderer::Readers {
    // By the media identity of the path, so that a descriptor path reading another file opens afresh.
    std::unordered_map<std::string, std::unique_ptr<VideoFrameReader>> byPath;
};

VideoEditorFrameRenderer::VideoEditorFrameRenderer(VideoMedia& media)
    : m_media(media)
    , m_readers(std::make_unique<Readers>())
{
}

// Defined here because destroying the unique_ptr needs the complete `Readers`, which the header
// only declares.
VideoEditorFrameRenderer::~VideoEditorFrameRenderer() = default;

// Scales by the larger of the two side ratios, times the zoom. A 3840 × 2160 source for a 960 ×
// 960 picture has ratios 0.25 and 0.444, so it becomes 1707 × 960; for 960 × 540 at zoom 2 it
// becomes 1920 × 1080. The 1e-6 keeps floating-point noise just above a whole number from adding a
// pixel.
std::optional<VideoEditorPictureSize> videoEditorScaledSourceSize(
    int width, int height, VideoEditorPictureSize picture, double zoom)
{
    if (picture.isFull() || width <= 0 || height <= 0)
        return std::nullopt;
    // A zoom below 1 or not finite counts as 1, so it cannot shrink the frame below what covers
    // the picture.
    const double cover
        = std::max(static_cast<double>(picture.width) / width, static_cast<double>(picture.height) / height)
        * std::max(std::isfinite(zoom) ? zoom : 1.0, 1.0);
    if (cover >= 1)
        return std::nullopt;
    // Rounded up, so that the frame still covers the picture.
    const VideoEditorPictureSize scaled{std::clamp(static_cast<int>(std::ceil(width * cover - 1e-6)), 1, width),
        std::clamp(static_cast<int>(std::ceil(height * cover - 1e-6)), 1, height)};
    // Rounding up can lead back to the full size: 100 × 100 for a 50 × 50 picture at zoom 1.99
    // gives 99.5, hence 100. Answering none then lets `decode` still ask for planes.
    if (scaled.width == width && scaled.height == height)
        return std::nullopt;
    return scaled;
}

Result<void, std::string> VideoEditorFrameRenderer::render(const VideoEditorRenderVideoComposition& videoComposition,
    double t, VideoImage& output, int blackWidth, int blackHeight, VideoEditorPictureSize picture)
{
    auto decoded = decode(videoComposition, t, m_source, picture);
    if (!decoded)
        return Failure(decoded.error());
    // False is not an error but a time without a clip. `m_source` then still holds the previous
    // frame, whose size the black picture takes when none is given.
    draw(videoComposition, t, decoded.value() ? &m_source : nullptr, output, blackWidth, blackHeight);
    return {};
}

Result<bool, std::string> VideoEditorFrameRenderer::decode(const VideoEditorRenderVideoComposition& videoComposition,
    double t, VideoEditorSourceFrame& source, VideoEditorPictureSize picture)
{
    const std::optional<VideoEditorFrameSource> shown = videoComposition.compositor().frameSource(t);
    if (!shown)
        return false;
    const std::string identity = videoEditorMediaIdentity(shown->path);
    // Adds an empty slot when the file has no reader yet; `reader` refers to that slot.
    auto& reader = m_readers->byPath[identity];
    if (!reader) {
        auto opened = m_media.openFrames(shown->path);
        if (!opened) {
            // Without this the empty slot would count in `openReaders()`. `reader` must not be
            // used after it.
            m_readers->byPath.erase(identity);
            return Failure(opened.error());
        }
        reader = std::move(opened.value());
    }
    const VideoMediaInfo& info = reader->info();
    const auto scaled = videoEditorScaledSourceSize(
        info.displayWidth(), info.displayHeight(), picture, videoComposition.compositor().zoomAt(t));
    // The caller may reuse `source`, so planes of an earlier frame must go, or the check below
    // would take them for this one's.
    source.planes = {};
    if (!scaled) {
        if (auto failure = reader->exactPlanesAt(shown->sourceTime, source.planes))
            return Failure(std::move(*failure));
    }
    // Reached without planes when the frame is scaled, or when the reader reported no failure but
    // handed none over.
    if (!source.hasPlanes()) {
        if (auto failure = reader->exactFrameAt(
                shown->sourceTime, source.image, scaled ? scaled->width : 0, scaled ? scaled->height : 0))
            return Failure(std::move(*failure));
    } else if (source.image.pixels.capacity() > 0) {
        // A picture kept from frames before, which the planes stand in for.
        source.image.pixels = std::vector<std::uint32_t>();
    }
    // A scaled frame no longer tells its full size, so that comes from the media info.
    m_sourceSize = scaled ? VideoEditorPictureSize{info.displayWidth(), info.displayHeight()}
                          : VideoEditorPictureSize{source.width(), source.height()};
    return true;
}

void VideoEditorFrameRenderer::draw(const VideoEditorRenderVideoComposition& videoComposition, double t,
    const VideoEditorSourceFrame* source, VideoImage& output, int blackWidth, int blackHeight)
{
    const VideoEditorFrameCompositor& compositor = videoComposition.compositor();
    if (source != nullptr) {
        compositor.render(t, *source, output, m_workspace);
        return;
    }
    // Nothing shows: the compositor draws the texts and captions over black.
    const int width = blackWidth > 0 ? blackWidth : m_source.width();
    // Width and height fall back separately, and only to the frame `render` decoded last. A caller
    // that decodes into a source frame of its own should therefore pass the black size.
    const int height = blackHeight > 0 ? blackHeight : m_source.height();
    VideoImage black;
    black.width = std::max(width, 0);
    black.height = std::max(height, 0);
    black.pixels.assign(static_cast<std::size_t>(black.width) * black.height, 0xff000000u);
    compositor.render(t, black, output, m_workspace);
}

bool VideoEditorFrameRenderer::draw(const VideoEditorRenderVideoComposition& videoComposition, double t,
    const VideoEditorSourceFrame* source, const VideoYuvPlanes& planes)
{
    // An export draws black at its output size from no source at all. (A conditional expression of the
    // source and an empty image would copy the source.)
    const VideoEditorFrameCompositor& compositor = videoComposition.compositor();
    if (source != nullptr)
        return compositor.render(t, *source, planes, m_workspace);
    return compositor.render(t, VideoImage{}, planes, m_workspace);
}

void VideoEditorFrameRenderer::closeReaders()
{
    m_readers->byPath.clear();
    // The last source's size stays: a frame where no clip shows is black in its shape.
    const int width = m_source.width();
    const int height = m_source.height();
    // Fresh objects release the buffers. The size read above, whether from planes or an image,
    // then goes into an image without pixels, which serves only to give that size.
    m_source = VideoEditorSourceFrame{};
    m_source.image.width = width;
    m_source.image.height = height;
    m_workspace = VideoEditorCompositorWorkspace{};
}

std::size_t VideoEditorFrameRenderer::openReaders() const
{
    return m_readers->byPath.size();
}

void VideoEditorFrameRenderer::keepOnly(const VideoEditorRenderVideoComposition& videoComposition)
{
    std::unordered_set<std::string> used;
    // Paths are turned into identities exactly as `decode` does for its keys; comparing bare paths
    // would not match the map.
    for (const auto& [clip, path] : videoComposition.compositor().current().clipPaths)
        used.insert(videoEditorMediaIdentity(path));
    std::erase_if(m_readers->byPath, [&](const auto& entry) { return !used.contains(entry.first); });
}

} // namespace quillfen
