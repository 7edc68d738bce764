// The contact sheet the assistant sees of the edited timeline: a JPEG of six frames and the audio
// strip, made on a worker thread.

#include "Quillfen/VideoEditor/Inspection/InspectionContactSheet.h"
#include "Quillfen/VideoEditor/Render/VideoEditorWorkPool.h"

#include "Quillfen/VideoEditor/Render/VideoEditorRenderComposition.h"
#include "Quillfen/VideoEditor/VideoImageConversion.h"
#include "platform/Video/VideoMedia.h"

#include <QCoroFuture>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillfen {

namespace {

constexpr int maximumFrames = 6;
constexpr int columns = 3;
constexpr int cellWidth = 480;
constexpr int cellHeight = 405;
// Rows are 405 high, so the top row spans 585 to 990 and the second 180 to 585, which ends exactly
// where the audio strip begins. Changing the cell or strip height means changing this value too.
constexpr int topRowBottom = 585; // the bottom of the top row, measured up from the sheet's bottom
constexpr int inset = 4;
constexpr int stripHeight = 180;
// A full-scale bar is 156 high, which leaves 12 above and below it within the strip.
constexpr double barAreaHeight = stripHeight - 24;
constexpr std::size_t maximumBeatLines = 512;
// The largest size asked of a frame source, which is wider than a cell; drawFrame scales the frame
// down to fit.
const QSize frameSize(720, 405);

const char* const framesUnavailable = "Video frames could not be rendered.";
const char* const imageNotSaved = "Video inspection image could not be saved.";
const char* const imageNotFinalized = "Video inspection image could not be finalized.";

InspectionContactSheetError unavailable(const char* message)
{
    return {InspectionContactSheetError::Case::unavailable, message};
}

InspectionContactSheetError cancelled()
{
    // The message stays empty because description() supplies the text for a cancellation.
    return {InspectionContactSheetError::Case::cancelled, {}};
}

// A rectangle given with y measured up from the sheet's bottom, in the image's y-down terms.
QRectF sheetRect(double x, double yUp, double width, double height)
{
    return QRectF(x, inspectionSheetHeight - yUp - height, width, height);
}

QColor grey(double level)
{
    return QColor::fromRgbF(static_cast<float>(level), static_cast<float>(level), static_cast<float>(level));
}

void drawFrame(QPainter& painter, const QImage& frame, int index)
{
    // Cells fill from left to right, then downwards. Index 4 is column 1 of row 1: its left edge
    // is 480 + 4 = 484 and its bottom 585 - 405 + 4 = 184 above the sheet's bottom.
    const QRectF cell = sheetRect((index % columns) * cellWidth + inset,
        topRowBottom - (index / columns) * cellHeight + inset, cellWidth - 2 * inset, cellHeight - 2 * inset);
    // The smaller ratio keeps the whole frame visible without distortion: 720 by 405 in the 472 by
    // 397 cell becomes 472 by 265.5, centred. The frame must not be null, since its size is the
    // divisor.
    const double scale = std::min(cell.width() / frame.width(), cell.height() / frame.height());
    const QSizeF size(frame.width() * scale, frame.height() * scale);
    painter.drawImage(QRectF(cell.center() - QPointF(size.width() / 2, size.height() / 2), size), frame);
}

void drawAudioStrip(QPainter& painter, const InspectionContactSheetRequest& request)
{
    // The panel is painted before the duration is checked, so an empty timeline still shows an
    // empty strip.
    painter.fillRect(sheetRect(inset, inset, inspectionSheetWidth - 2 * inset, stripHeight - 2 * inset), grey(0.08));
    const double duration = request.timelineDuration;
    // Written as a negation so that a NaN duration also stops here, before it is used as a
    // divisor.
    if (!(duration > 0))
        return;
    if (const std::size_t count = request.waveform.size(); count > 0) {
        // The samples share only the part of the width that the audio covers: 100 samples over
        // half the timeline get 1/200 of the sheet's width each.
        const double step = inspectionSheetWidth * (std::max(request.audioSpan, 0.0) / duration) / count;
        // One pixel is left as a gap between bars, but a bar is never thinner than one pixel, so
        // dense waveforms run together instead of vanishing.
        const double barWidth = std::max(step - 1, 1.0);
        const double start = std::max(request.audioStart, 0.0) / duration * inspectionSheetWidth;
        const QColor colour = QColor::fromRgbF(0.55f, 0.72f, 1.0f, 0.72f);
        for (std::size_t j = 0; j < count; ++j) {
            const double scaled = barAreaHeight * request.waveform[j];
            // Silence and non-finite samples still draw a one-pixel line. A sample of 0.5 gives a
            // bar 78 high, centred on the strip's middle; samples should not exceed 1 if the bar
            // is to stay in its area.
            const double height = std::isfinite(scaled) ? std::max(scaled, 1.0) : 1.0;
            painter.fillRect(sheetRect(start + step * j, stripHeight / 2.0 - height / 2, barWidth, height), colour);
        }
    }
    QPainterPath beats;
    // The limit counts beats before the range check, so those outside the timeline use it up too.
    const std::size_t considered = std::min(request.beatTimes.size(), maximumBeatLines);
    for (std::size_t i = 0; i < considered; ++i) {
        const double time = request.beatTimes[i];
        if (!(time >= 0 && time <= duration))
            continue;
        const double x = time / duration * inspectionSheetWidth;
        // These points are already in y-down image terms, not passed through sheetRect; they run
        // from 4 to 176 above the bottom, the same extent as the panel.
        beats.moveTo(x, inspectionSheetHeight - inset);
        beats.lineTo(x, inspectionSheetHeight - (stripHeight - inset));
    }
    QPen pen(QColor::fromRgbF(0.35f, 1.0f, 0.76f, 0.92f), 2);
    // Qt's default square cap would carry each line past the panel's edges by half the pen width.
    pen.setCapStyle(Qt::FlatCap);
    painter.strokePath(beats, pen);
}

} // namespace

std::string InspectionContactSheetError::description() const
{
    switch (kind) {
    case Case::cancelled:
        return "Video inspection was cancelled.";
    case Case::frameFailed:
    case Case::unavailable:
        break;
    }
    return message;
}

// All frames are fetched before anything is painted, so one failed frame ends the whole sheet with
// its error instead of leaving a gap. Times beyond the first six are ignored.
Result<QImage, InspectionContactSheetError> drawInspectionContactSheet(const InspectionContactSheetRequest& request,
    const InspectionFrameSource& frames, const CancellationToken& cancellation)
{
    if (cancellation.isCancelled())
        return Failure(cancelled());
    std::vector<QImage> images;
    // An empty frame source counts as no frames, which ends in the "unavailable" error below
    // instead of a call on an empty function.
    const std::size_t count = frames ? std::min<std::size_t>(request.frameTimes.size(), maximumFrames) : 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Checked before each frame, because fetching frames is where the time goes.
        if (cancellation.isCancelled())
            return Failure(cancelled());
        Result<QImage, std::string> frame = frames(request.frameTimes[i], frameSize);
        if (!frame)
            return Failure(InspectionContactSheetError{InspectionContactSheetError::Case::frameFailed, frame.error()});
        images.push_back(std::move(frame).value());
    }
    QImage sheet(inspectionSheetWidth, inspectionSheetHeight, QImage::Format_ARGB32_Premultiplied);
    if (images.empty() || sheet.isNull())
        return Failure(unavailable(framesUnavailable));
    sheet.fill(grey(0.035));
    {
        // The inner scope ends the painter before the image is handed on; a QImage should not be
        // returned while a painter is still active on it.
        QPainter painter(&sheet);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // A null image leaves its cell blank, and the others keep their places because the index
        // still advances.
        for (std::size_t i = 0; i < images.size(); ++i)
            if (!images[i].isNull())
                drawFrame(painter, images[i], static_cast<int>(i));
        drawAudioStrip(painter, request);
    }
    if (cancellation.isCancelled())
        return Failure(cancelled());
    return sheet;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so each failure
// return leaves an existing file at `path` as it was.
Result<void, InspectionContactSheetError> writeInspectionContactSheet(const QImage& sheet, const std::string& path)
{
    QSaveFile file(QString::fromStdString(path));
    if (sheet.isNull() || !file.open(QIODevice::WriteOnly))
        return Failure(unavailable(imageNotSaved));
    QImageWriter writer(&file, "jpeg");
    if (!writer.canWrite())
        return Failure(unavailable(imageNotSaved));
    writer.setQuality(inspectionSheetQuality);
    // JPEG has no alpha channel, hence the conversion. The commit is tried only after a successful
    // write, so a partial image never replaces the target.
    if (!writer.write(sheet.convertToFormat(QImage::Format_RGB32)) || !file.commit())
        return Failure(unavailable(imageNotFinalized));
    return {};
}

QCoro::Task<Result<void, InspectionContactSheetError>> makeInspectionContactSheet(InspectionContactSheetRequest request,
    InspectionFrameSource frames, std::string path, CancellationToken cancellation)
{
    using Outcome = Result<void, InspectionContactSheetError>;
    // Everything the worker needs is moved or copied into the closure, so it does not depend on
    // the coroutine's parameters. Cancellation is looked at while drawing, but no longer once
    // writing has begun.
    QFuture<std::shared_ptr<Outcome>> work = QtConcurrent::run(&videoEditorWorkPool(),
        [request = std::move(request), frames = std::move(frames), path = std::move(path), cancellation] {
            auto sheet = drawInspectionContactSheet(request, frames, cancellation);
            if (!sheet)
                return std::make_shared<Outcome>(Failure(sheet.error()));
            return std::make_shared<Outcome>(writeInspectionContactSheet(sheet.value(), path));
        });
    const std::shared_ptr<Outcome> outcome = co_await work;
    co_return *outcome;
}

InspectionFrameSource videoFrameReaderSource(std::shared_ptr<VideoFrameReader> reader)
{
    // The closure shares ownership of the reader, which must not be null as it is used unchecked.
    return [reader = std::move(reader)](double seconds, QSize maximumSize) -> Result<QImage, std::string> {
        auto frame = reader->frameAt(seconds, maximumSize.width(), maximumSize.height(), 0);
        if (!frame)
            return Failure(frame.error());
        QImage image = toImage(frame.value());
        if (image.isNull())
            return Failure(std::string(framesUnavailable));
        return image;
    };
}

InspectionFrameSource videoCompositionFrameSource(
    std::shared_ptr<VideoMedia> media, std::shared_ptr<const VideoEditorRenderVideoComposition> composition)
{
    // The renderer keeps its readers between frames; it is made and used on the sheet's own thread.
    auto renderer = std::make_shared<std::unique_ptr<VideoEditorFrameRenderer>>();
    // Copies of this function share one renderer: the outer shared pointer makes the closure
    // copyable, as std::function requires, and lets a const call fill in the inner pointer. The
    // captured media also keeps alive the object the renderer was built from.
    return [media = std::move(media), composition = std::move(composition), renderer](
               double seconds, QSize maximumSize) -> Result<QImage, std::string> {
        if (!media || !composition)
            return Failure(std::string(framesUnavailable));
        // Made at the first frame requested and reused for later ones, so calls must not overlap.
        if (!*renderer)
            *renderer = std::make_unique<VideoEditorFrameRenderer>(*media);
        VideoImage frame;
        auto drawn = (*renderer)->render(*composition, seconds, frame, maximumSize.width(), maximumSize.height());
        if (!drawn)
            return Failure(drawn.error());
        QImage image = toImage(frame);
        if (image.isNull())
            return Failure(std::string(framesUnavailable));
        // Only oversized frames are scaled, and never upwards: 1440 by 1080 becomes 540 by 405
        // when the limit is 720 by 405.
        if (image.width() > maximumSize.width() || image.height() > maximumSize.height())
            image = image.scaled(maximumSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return image;
    };
}

} // namespace quillfen
