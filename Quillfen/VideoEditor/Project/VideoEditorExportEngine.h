#pragma once

#include "Quillfen/ClipEditor/MP3Export.h"
#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"
#include "Quillfen/VideoEditor/Project/VideoEditorPreviewEngine.h"
#include "core/Result.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace quillfen {

// Why a step of the rendering side failed: a faithful description for the user, and whether the step
// stopped because it was cancelled.
struct VideoEditorExportError {
    std::string description;
    bool cancelled = false;
};

// The export's own copy of a built composition and of its audio mix (each lane's effects made afresh
// from the clips, without meters). Nothing the editor does afterwards changes it.
class VideoEditorExportComposition {
public:
    virtual ~VideoEditorExportComposition() = default;
    // The copy's length in seconds, padding included.
    virtual double duration() const = 0;
    // The audio tracks whose lanes play clips faster or slower without keeping pitch: their sound ends
    // short of the timeline and is padded at the end.
    virtual std::set<std::int32_t> tailPaddingTrackIDs() const = 0;
    // Appends a short stretch of sound after the timeline's end to each lane of `trackIDs`.
    virtual QCoro::Task<Result<void, VideoEditorExportError>> padAudioTails(std::set<std::int32_t> trackIDs) = 0;
    // How the frames of the copy are drawn into an export: cut to the project's aspect and scaled to
    // `size`, from `snapshot` (the project as it was when the export started).
    virtual QCoro::Task<Result<std::shared_ptr<VideoEditorBuiltVideoComposition>, VideoEditorExportError>>
    makeVideoComposition(VideoEditorRenderSnapshot snapshot, VideoEditorRenderSize size) = 0;
};

// What an export session writes: the file at `path` (a movie, or sound only), the first `duration`
// seconds of its source.
struct VideoEditorExportOutput {
    std::string path;
    bool audioOnly = false; // an M4A file, else an MPEG-4 movie
    double duration = 0;
    bool optimizeForNetwork = false;
    // How frames are drawn (movies from a composition only).
    std::shared_ptr<VideoEditorBuiltVideoComposition> videoComposition;
};

enum class VideoEditorExportStatus { waiting, exporting, completed, failed, cancelled };

// One pass of an export: made, given its output, run once. `progress`, `status` and `cancel` may be
// called at any time on the main thread.
class VideoEditorExportSession {
public:
    virtual ~VideoEditorExportSession() = default;
    virtual void setOutput(VideoEditorExportOutput output) = 0;
    // Runs the pass off the main thread; completes on the main thread when it has ended, whichever way.
    virtual QCoro::Task<> run() = 0;
    // 0 ... 1 of the pass.
    virtual double progress() const = 0;
    // Stops a running pass; its partial file is removed.
    virtual void cancel() = 0;
    virtual VideoEditorExportStatus status() const = 0;
    // Why a failed pass failed; none when it did not (or does not say).
    virtual std::optional<std::string> error() const = 0;
};

// The rendering side of the editor's export. Main thread only; the heavy work runs elsewhere.
class VideoEditorExportEngine {
public:
    virtual ~VideoEditorExportEngine() = default;

    // A private copy of `composition` (built by the editor's preview engine) with an export copy of its
    // audio mix made from `snapshot`'s clips; without its picture when `soundOnly`. None for a
    // composition this engine cannot read.
    virtual std::shared_ptr<VideoEditorExportComposition> copyComposition(
        const std::shared_ptr<VideoEditorBuiltComposition>& composition, const VideoEditorRenderSnapshot& snapshot,
        bool soundOnly)
        = 0;
    // A session that encodes `composition` with `preset` ("AppleM4A", or one of `exportPreset`'s names);
    // none when it cannot be made.
    virtual std::shared_ptr<VideoEditorExportSession> makeSession(
        std::shared_ptr<VideoEditorExportComposition> composition, const std::string& preset)
        = 0;
    // A session that copies the streams of the file at `source` without encoding them again; none when
    // the file cannot be opened.
    virtual std::shared_ptr<VideoEditorExportSession> makePassthroughSession(const std::string& source) = 0;
    // Encodes the first `duration` seconds of `composition`'s sound as an MP3 file at `destination`.
    // `progress` (0 ... 0.99, then 1) may be called on any thread, at most ten times a second. A
    // cancelled `token` stops the encoding; a failed or cancelled encoding leaves no file.
    virtual QCoro::Task<Result<void, VideoEditorExportError>> exportMP3(
        std::shared_ptr<VideoEditorExportComposition> composition, double duration, std::string destination,
        MP3ExportSettings settings, std::function<void(double)> progress, CancellationToken token)
        = 0;
};

} // namespace quillfen
