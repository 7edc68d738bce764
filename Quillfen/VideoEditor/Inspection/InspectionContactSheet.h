#pragma once

#include "Quillfen/AIControl/AIAppControlError.h"
#include "Quillfen/Foundation/Cancellation.h"
#include "core/Result.h"

#include <QCoroTask>
#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillfen {

class VideoEditorRenderVideoComposition;
class VideoFrameReader;
class VideoMedia;

// What the assistant's contact sheet of the timeline shows: up to six frames in a three-by-two grid
// over a strip with the analysed clip's waveform and its beats.
struct InspectionContactSheetRequest {
    std::vector<double> frameTimes; // timeline seconds, in display order; the first six are drawn
    std::vector<float> waveform; // outline values 0...1 across the analysed clip
    std::vector<double> beatTimes; // timeline seconds
    double timelineDuration = 0;
    double audioStart = 0; // where the analysed clip begins on the timeline
    double audioSpan = 0; // how long it lasts there
};

// The edited frame at a timeline second, fitted into `maximumSize` (720 × 405), or the failure's text.
// Called on the sheet's own thread.
using InspectionFrameSource = std::function<Result<QImage, std::string>(double seconds, QSize maximumSize)>;

struct InspectionContactSheetError {
    enum class Case {
        cancelled,
        frameFailed, // `message` is the frame source's own
        unavailable, // `message` says what could not be made
    };
    Case kind = Case::unavailable;
    std::string message;

    std::string description() const;
    // The failure as the assistant's command reports it.
    AIAppControlError appControlError() const { return AIAppControlError::unavailable(description()); }
    bool operator==(const InspectionContactSheetError&) const = default;
};

inline constexpr int inspectionSheetWidth = 1440;
inline constexpr int inspectionSheetHeight = 990;
inline constexpr int inspectionSheetQuality = 78;

// The sheet as an image (steps up to the file): the frames, each scaled to fit its cell inset by 4
// and centred, on grey 0.035; the strip inset by 4 in grey 0.08; and, when the timeline has a
// duration, the waveform bars over the analysed clip's span and the beat lines (the first 512 beats,
// those within the timeline) in green. Fails with `cancelled` at each check, with the first frame
// that cannot be had, or "Video frames could not be rendered." when no frame was drawn.
Result<QImage, InspectionContactSheetError> drawInspectionContactSheet(const InspectionContactSheetRequest& request,
    const InspectionFrameSource& frames, const CancellationToken& cancellation = {});

// Writes the sheet as a JPEG (quality 78) at `path`, whole or not at all.
Result<void, InspectionContactSheetError> writeInspectionContactSheet(const QImage& sheet, const std::string& path);

// Draws and writes the sheet on a worker thread; completes on the calling thread once the file is
// complete (or nothing was written).
QCoro::Task<Result<void, InspectionContactSheetError>> makeInspectionContactSheet(InspectionContactSheetRequest request,
    InspectionFrameSource frames, std::string path, CancellationToken cancellation = {});

// Frames of one movie read through the media layer, upright and exact (no time tolerance).
InspectionFrameSource videoFrameReaderSource(std::shared_ptr<VideoFrameReader> reader);
// The edited frames of the timeline: drawn by `composition` as the preview and the export draw them,
// their sources decoded exactly through `media`, each scaled down to fit the size asked for.
InspectionFrameSource videoCompositionFrameSource(
    std::shared_ptr<VideoMedia> media, std::shared_ptr<const VideoEditorRenderVideoComposition> composition);

} // namespace quillfen
