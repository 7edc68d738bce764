// White balance from a picked grey patch: the frame grab, the patch average and the checks against the
// live editor before the neutral gains are written.

#include "Quillfen/VideoEditor/WhiteBalance/VideoEditorWhiteBalance.h"
#include "Quillfen/VideoEditor/Render/VideoEditorWorkPool.h"

#include "Quillfen/Foundation/SrgbTransfer.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Render/VideoEditorRenderComposition.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillfen {

// Turns a point picked on a video frame into neutral gains for a clip. loadWhiteBalanceFrame
// checks the editor, pauses it and runs grabFrame on a worker; the frame it returns carries a copy
// of the clip and the project id. applyWhiteBalanceSample takes that frame, runs averageColor on a
// worker and writes the new grade. The workers see only copies and the shared media. After each
// wait the coroutines test the token and then stillShows, since the editor may have moved on
// meanwhile.
std::string description(VideoEditorWhiteBalanceError error)
{
    switch (error) {
    case VideoEditorWhiteBalanceError::selectFrame:
        return "Move the playhead inside the selected video clip.";
    case VideoEditorWhiteBalanceError::changed:
        return "The clip changed. Open the frame picker again.";
    case VideoEditorWhiteBalanceError::unavailable:
        return "Could not load this video frame.";
    case VideoEditorWhiteBalanceError::unsuitable:
        return "Choose a midtone gray patch, away from black or clipped highlights.";
    }
    // Reached only by a value outside the enumeration. With no default case, a compiler can warn
    // when a new error has no text.
    return {};
}

std::string VideoEditorWhiteBalanceFailure::description() const
{
    if (cancelled)
        return {};
    // The namespace is needed: inside this member a plain description would find the member and
    // hide the free function.
    return error ? quillfen::description(*error) : mediaDescription;
}

std::optional<std::array<double, 3>> averageColor(const QImage& image, double x, double y)
{
    // NaN is neither below 0 nor above 1, so it needs its own test; turning it into an int below
    // would be undefined.
    if (!std::isfinite(x) || !std::isfinite(y) || x < 0 || x > 1 || y < 0 || y > 1 || image.isNull())
        return std::nullopt;
    const int width = image.width();
    const int height = image.height();
    // x = 1 gives px = width, one past the last column, so it is pulled back by one.
    const int px = std::min(width - 1, static_cast<int>(x * width));
    const int py = std::min(height - 1, static_cast<int>(y * height));
    // 7 / 2 is 3 in integers: px = 480 covers columns 477 to 483 with right = 484 exclusive, while
    // px = 0 keeps only columns 0 to 3.
    const int left = std::max(px - whiteBalancePatch / 2, 0);
    const int right = std::min(px + whiteBalancePatch / 2 + 1, width);
    const int top = std::max(py - whiteBalancePatch / 2, 0);
    const int bottom = std::min(py + whiteBalancePatch / 2 + 1, height);
    // This format stores red, green, blue, alpha in that byte order on every machine and without
    // premultiplied colour, which the reads of p[0] to p[3] rely on.
    const QImage pixels
        = image.format() == QImage::Format_RGBA8888 ? image : image.convertToFormat(QImage::Format_RGBA8888);
    const auto& toLinear = SrgbByteTables::shared().toLinear;
    double sum[4] = {0, 0, 0, 0};
    for (int row = top; row < bottom; ++row) {
        const uchar* line = pixels.constScanLine(row);
        for (int column = left; column < right; ++column) {
            const uchar* p = line + static_cast<std::ptrdiff_t>(column) * 4;
            for (int c = 0; c < 3; ++c)
                sum[c] += toLinear[p[c]];
            sum[3] += p[3] / 255.0;
        }
    }
    // Counted from the cut patch, so a corner sample is divided by 4 × 4 = 16 and not by 49.
    const double count = static_cast<double>((right - left) * (bottom - top));
    // One fully transparent pixel in a whole patch gives 48 / 49 = 0.98 and is enough to refuse
    // it.
    if (!(static_cast<float>(sum[3] / count) > 0.99f))
        return std::nullopt;
    return std::array<double, 3>{
        linearToSrgb(sum[0] / count), linearToSrgb(sum[1] / count), linearToSrgb(sum[2] / count)};
}

Result<VideoEditorWhiteBalanceFrame, VideoEditorWhiteBalanceFailure> grabFrame(VideoMedia& media,
    const VideoEditorClip& clip, double sourceTime, const Uuid& projectID, const CancellationToken& token)
{
    // The job may have been cancelled while it waited in the pool; this saves the render.
    if (token.isCancelled())
        return Failure(VideoEditorWhiteBalanceFailure::cancellation());
    // The clip alone, from second 0 of the timeline on its source's own clock, with only its colour
    // settings: no fades, zoom or turn.
    VideoEditorVisualSegment segment;
    segment.clipID = clip.id;
    segment.start = 0;
    segment.end = std::numeric_limits<double>::max();
    segment.brightness = clip.brightness;
    segment.exposure = clip.exposure;
    segment.saturation = clip.saturation;
    segment.color = clip.color;
    VideoEditorTimeMap::Segment whole;
    // Equal lengths keep both clocks in step, so second 12.5 of this timeline is second 12.5 of
    // the media. A quarter of the largest double leaves room to add lengths without reaching
    // infinity.
    whole.sourceDuration = whole.duration = std::numeric_limits<double>::max() / 4;
    segment.timeMap.segments = {whole};
    VideoEditorFrameCompositor::Settings settings;
    settings.segments = {segment};
    settings.clipPaths[clip.id] = clip.mediaPath();
    const VideoEditorRenderVideoComposition composition(std::move(settings), 1.0 / 30);
    VideoEditorFrameRenderer renderer(media);
    VideoImage drawn;
    const auto rendered = renderer.render(composition, std::max(sourceTime, 0.0), drawn);
    // Tested before the result, so a render that fails after a cancellation reports the
    // cancellation and not an error text.
    if (token.isCancelled())
        return Failure(VideoEditorWhiteBalanceFailure::cancellation());
    if (!rendered)
        return Failure(VideoEditorWhiteBalanceFailure{std::nullopt, rendered.error(), false});
    // The image below reads exactly width × height pixels with no padding between rows, so the
    // buffer has to match that size.
    if (drawn.isEmpty() || drawn.pixels.size() != static_cast<std::size_t>(drawn.width) * drawn.height)
        return Failure(VideoEditorWhiteBalanceFailure::of(VideoEditorWhiteBalanceError::unavailable));
    // This image borrows the pixels of drawn and copies nothing, so drawn must outlive it.
    QImage image(reinterpret_cast<const uchar*>(drawn.pixels.data()), drawn.width, drawn.height,
        static_cast<qsizetype>(drawn.width) * 4, QImage::Format_ARGB32_Premultiplied);
    // Only larger frames are scaled: 1920 × 1080 becomes 960 × 540 and 1080 × 1080 becomes 540 ×
    // 540.
    if (image.width() > whiteBalanceFrameWidth || image.height() > whiteBalanceFrameHeight)
        image = image.scaled(
            whiteBalanceFrameWidth, whiteBalanceFrameHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The change of format makes a copy with its own pixels, so the returned frame does not point
    // into drawn, which ends with this function.
    QImage frame = image.convertToFormat(QImage::Format_RGBA8888);
    if (frame.isNull())
        return Failure(VideoEditorWhiteBalanceFailure::of(VideoEditorWhiteBalanceError::unavailable));
    return VideoEditorWhiteBalanceFrame{std::move(frame), clip, projectID};
}

namespace {

// The clip the frame shows is still the selected one and unchanged, in the same project.
bool stillShows(VideoEditorModel& editor, const VideoEditorClip& clip, const Uuid& projectID)
{
    if (editor.currentProjectID.peek() != projectID || editor.selectedClipID.peek() != clip.id)
        return false;
    const auto& clips = editor.clips.peek();
    const auto found
        = std::find_if(clips.begin(), clips.end(), [&](const VideoEditorClip& c) { return c.id == clip.id; });
    // A clip deleted since the grab is not found, and an edited one differs from the copy.
    return found != clips.end() && *found == clip;
}

} // namespace

QCoro::Task<Result<VideoEditorWhiteBalanceFrame, VideoEditorWhiteBalanceFailure>> loadWhiteBalanceFrame(
    Uuid clipID, VideoEditorModel& editor, CancellationToken token)
{
    using Loaded = Result<VideoEditorWhiteBalanceFrame, VideoEditorWhiteBalanceFailure>;
    const auto refuse
        = [] { return Loaded(Failure(VideoEditorWhiteBalanceFailure::of(VideoEditorWhiteBalanceError::selectFrame))); };
    double t = editor.currentTime.peek();
    if (editor.isPlaying.peek()) {
        const std::optional<double> playing = editor.previewPlayer().currentTime();
        // Without a finite player time the editor's own playhead stays in use.
        if (playing && std::isfinite(*playing))
            t = *playing;
    }
    if (editor.selectedClipID.peek() != clipID)
        co_return refuse();
    const auto& clips = editor.clips.peek();
    const auto found = std::find_if(clips.begin(), clips.end(),
        [&](const VideoEditorClip& c) { return c.id == clipID && c.kind == VideoEditorMediaKind::video; });
    if (found == clips.end())
        co_return refuse();
    // Copied because found points into the editor's list, which can change while the coroutine is
    // suspended.
    const VideoEditorClip clip = *found;
    const std::optional<double> start = editor.timelineStart(clipID);
    if (!start || editor.isRebuilding.peek() || editor.isImporting.peek())
        co_return refuse();
    // The end is exclusive: a clip of 3 seconds starting at 4 accepts 4 but refuses 7.
    if (!(*start <= t && t < *start + clip.timeMap.end()))
        co_return refuse();
    const std::shared_ptr<VideoMedia> media = editor.media();
    if (!media)
        co_return Loaded(Failure(VideoEditorWhiteBalanceFailure::of(VideoEditorWhiteBalanceError::unavailable)));
    // Pausing waits until the checks above have passed, so a refused request leaves playback
    // running.
    editor.pause();
    const Uuid projectID = editor.currentProjectID.peek();
    // A playhead at 6 in a clip starting at 4 is second 2 of the clip, which the time map turns
    // into a second of the media.
    const double sourceTime = clip.timeMap.sourceTime(t - *start);
    // The job holds the shared pointer, so the media stays alive until the grab ends even if the
    // editor lets go of it.
    QFuture<Loaded> grab = QtConcurrent::run(&videoEditorWorkPool(),
        [media, clip, sourceTime, projectID, token] { return grabFrame(*media, clip, sourceTime, projectID, token); });
    // The coroutine is suspended here with only a reference to the editor, so the caller must keep
    // the model alive until the task ends.
    Loaded grabbed = co_await grab;
    if (token.isCancelled())
        co_return Loaded(Failure(VideoEditorWhiteBalanceFailure::cancellation()));
    if (!grabbed)
        co_return grabbed;
    if (!stillShows(editor, grabbed.value().clip, projectID))
        co_return Loaded(Failure(VideoEditorWhiteBalanceFailure::of(VideoEditorWhiteBalanceError::changed)));
    co_return grabbed;
}

QCoro::Task<Result<void, VideoEditorWhiteBalanceFailure>> applyWhiteBalanceSample(
    VideoEditorWhiteBalanceFrame frame, std::array<double, 2> point, VideoEditorModel& editor, CancellationToken token)
{
    using Applied = Result<void, VideoEditorWhiteBalanceFailure>;
    // The captured image shares its pixels by reference count, which is cheap and keeps them alive
    // for the worker.
    QFuture<std::optional<std::array<double, 3>>> averaging = QtConcurrent::run(
        &videoEditorWorkPool(), [image = frame.image, point] { return averageColor(image, point[0], point[1]); });
    const std::optional<std::array<double, 3>> average = co_await averaging;
    if (token.isCancelled())
        co_return Applied(Failure(VideoEditorWhiteBalanceFailure::cancellation()));
    // Tested before the average, so a poor patch on an outdated frame reports the change.
    if (!stillShows(editor, frame.clip, frame.projectID))
        co_return Applied(Failure(VideoEditorWhiteBalanceFailure::of(VideoEditorWhiteBalanceError::changed)));
    if (!average)
        co_return Applied(Failure(VideoEditorWhiteBalanceFailure::of(VideoEditorWhiteBalanceError::unsuitable)));
    // Starting from the clip's whole grade keeps its other settings. It is a copy, so a refused
    // sample leaves the editor untouched.
    VideoEditorColor color = frame.clip.color;
    if (!color.applyNeutralSample((*average)[0], (*average)[1], (*average)[2]))
        co_return Applied(Failure(VideoEditorWhiteBalanceFailure::of(VideoEditorWhiteBalanceError::unsuitable)));
    editor.setColor(color, frame.clip.id);
    // This has to follow setColor: it closes the undo step that the write belongs to.
    editor.closeUndoCoalescing();
    co_return Applied();
}

} // namespace quillfen
