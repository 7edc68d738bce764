#pragma once

// White balance from a picked grey patch: the frame of a clip under the playhead drawn with its current
// colour settings, the average of a small patch of it, and the checks that the clip is still the one
// the frame shows before its neutral gains are written.

#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"
#include "core/Result.h"
#include "core/Uuid.h"

#include <QCoroTask>
#include <QImage>

#include <array>
#include <optional>
#include <string>

namespace quillfen {

class VideoEditorModel;
class VideoMedia;

enum class VideoEditorWhiteBalanceError { selectFrame, changed, unavailable, unsuitable };
std::string description(VideoEditorWhiteBalanceError error);

// Why a frame load or a pick did not finish: one of the errors above, the media layer's own failure
// (its text), or a cancellation, which is never shown.
struct VideoEditorWhiteBalanceFailure {
    std::optional<VideoEditorWhiteBalanceError> error;
    std::string mediaDescription;
    bool cancelled = false;

    static VideoEditorWhiteBalanceFailure of(VideoEditorWhiteBalanceError error) { return {error, {}, false}; }
    static VideoEditorWhiteBalanceFailure cancellation() { return {std::nullopt, {}, true}; }
    std::string description() const;
    bool operator==(const VideoEditorWhiteBalanceFailure&) const = default;
};

// A frame to pick from: the picture (8-bit RGBA in sRGB, at most 960 × 540), the clip as it was when
// the grab started and the project that was open then.
struct VideoEditorWhiteBalanceFrame {
    QImage image;
    VideoEditorClip clip;
    Uuid projectID;
};

// The largest frame a grab makes.
inline constexpr int whiteBalanceFrameWidth = 960;
inline constexpr int whiteBalanceFrameHeight = 540;
// The side of the averaged patch in pixels (also one arrow-key step of the sample point).
inline constexpr int whiteBalancePatch = 7;

// The sRGB-encoded red, green and blue average of the 7 × 7 patch of `image` centred on the pixel at
// (x, y), fractions of its width and height from the top left (1 reaching the last column or row);
// the patch is cut to the image near its edges. The pixels are decoded to linear light, averaged
// plainly (alpha too) and the mean encoded back. None for a point outside 0 ... 1 or not finite, or a
// mean alpha of 0.99 or less. Touches nothing but its arguments.
std::optional<std::array<double, 3>> averageColor(const QImage& image, double x, double y);

// Draws the frame of `clip` at second `sourceTime` of its media (its rendered movie when it has one)
// with the clip's brightness, saturation, exposure and colour grade, fitted into 960 × 540. Runs off
// the main thread on the snapshot it is given; stops with a cancellation when `token` is cancelled.
Result<VideoEditorWhiteBalanceFrame, VideoEditorWhiteBalanceFailure> grabFrame(VideoMedia& media,
    const VideoEditorClip& clip, double sourceTime, const Uuid& projectID, const CancellationToken& token);

// The frame of clip `clipID` under the editor's playhead (the player's own time during playback).
// `selectFrame` unless that clip is the selected video clip, the playhead lies within it and no
// rebuild or import runs; pauses playback and grabs the frame on a worker thread; `changed` when the
// project, the selection or the clip changed meanwhile. Main thread.
QCoro::Task<Result<VideoEditorWhiteBalanceFrame, VideoEditorWhiteBalanceFailure>> loadWhiteBalanceFrame(
    Uuid clipID, VideoEditorModel& editor, CancellationToken token);

// Averages the patch at `point` of `frame` on a worker thread and, when the frame still shows the
// selected clip as it is, writes the clip's grade with new neutral gains as one undo step that the
// next edit does not join. `unsuitable` for a patch without a usable average. Main thread.
QCoro::Task<Result<void, VideoEditorWhiteBalanceFailure>> applyWhiteBalanceSample(
    VideoEditorWhiteBalanceFrame frame, std::array<double, 2> point, VideoEditorModel& editor, CancellationToken token);

} // namespace quillfen
