#include "Quillfen/ImageEditor/ImageRenderPipeline.h"

#include "Quillfen/ImageEditor/ImagePixels.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// 8-bit values rounded half away from zero, as std::lround does, without its call per channel: `value`
// is in 0 ... 255, where taking off the whole part is exact.
uchar roundedByte(float value)
{
    const auto whole = static_cast<int>(value);
    return static_cast<uchar>(value - static_cast<float>(whole) >= 0.5f ? whole + 1 : whole);
}

QImage toImage(const RgbaImage& pixels)
{
    QImage image(pixels.width, pixels.height, QImage::Format_RGBA8888);
    if (image.isNull()) {
        return image;
    }
    uchar* bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    forEachRowBand(pixels.height, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            uchar* line = bits + y * bytesPerLine;
            const float* in = pixels.at(0, y);
            for (int i = 0; i < pixels.width * 4; ++i) {
                line[i] = roundedByte(std::clamp(in[i], 0.0f, 1.0f) * 255.0f);
            }
        }
    });
    return image;
}

} // namespace

void drawImageMarkup(QImage& image, const std::vector<ImageMarkup>& marks)
{
    const double width = image.width();
    const double height = image.height();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const ImageMarkup& mark : marks) {
        if (mark.points.empty()) {
            continue;
        }
        const QColor color = QColor::fromRgbF(
            static_cast<float>(mark.red), static_cast<float>(mark.green), static_cast<float>(mark.blue), 1.0f);
        QPen pen(color);
        pen.setWidthF(std::max(mark.width * width, 1.0));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        std::vector<QPointF> points;
        for (const ImagePoint& p : mark.points) {
            points.emplace_back(p.x * width, p.y * height);
        }
        const QPointF first = points.front();
        const QPointF last = points.back();
        if (mark.kind == "Text") {
            QFont font(QStringLiteral("Helvetica"));
            font.setBold(true);
            font.setPixelSize(std::max(static_cast<int>(std::lround(std::max(mark.width * 7 * width, 10.0))), 1));
            painter.setFont(font);
            // The first point is the top-left of the line.
            painter.drawText(QRectF(first.x(), first.y(), 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                QString::fromStdString(mark.text));
            continue;
        }
        if (mark.kind == "Rectangle") {
            painter.drawRect(QRectF(std::min(first.x(), last.x()), std::min(first.y(), last.y()),
                std::abs(last.x() - first.x()), std::abs(last.y() - first.y())));
            continue;
        }
        QPainterPath path(first);
        for (std::size_t i = 1; i < points.size(); ++i) {
            path.lineTo(points[i]);
        }
        painter.drawPath(path);
        if (mark.kind == "Arrow") {
            // In picture terms (y down) the direction from the first point to the last.
            const double angle = std::atan2(last.y() - first.y(), last.x() - first.x());
            const double length = std::max(mark.width * width * 5, 8.0);
            QPainterPath head(
                QPointF(last.x() - length * std::cos(angle - 0.5), last.y() - length * std::sin(angle - 0.5)));
            head.lineTo(last);
            head.lineTo(QPointF(last.x() - length * std::cos(angle + 0.5), last.y() - length * std::sin(angle + 0.5)));
            painter.drawPath(head);
        }
    }
}

Result<QImage, ImageEditorFailure> renderEditedImage(const QImage& source, const ImageEditRecipe& recipe, int width,
    bool preview, bool opaque, VideoEditorColorRenderer& colors)
{
    if (const auto valid = recipe.validate(); !valid) {
        return Failure(valid.error());
    }
    if (source.isNull()) {
        return Failure(ImageEditorFailure::render);
    }
    const ImageGeometry geometry = recipe.geometry(source.width(), source.height());
    const ImageRect& crop = geometry.crop;
    if (!std::isfinite(crop.width) || !std::isfinite(crop.height) || crop.width < 1 || crop.height < 1) {
        return Failure(ImageEditorFailure::render);
    }
    double scale = 1;
    if (preview) {
        scale = std::min(ImageRenderLimits::previewEdge / std::max(crop.width, crop.height), 1.0);
    } else {
        const int target = std::clamp(width, 1, ImageRenderLimits::maximumExportWidth);
        scale = target / crop.width;
        if (scale * scale * crop.width * crop.height > ImageRenderLimits::maximumExportPixels) {
            return Failure(ImageEditorFailure::tooLarge);
        }
    }
    const int outputWidth = std::max(static_cast<int>(std::floor(crop.width * scale)), 1);
    const int outputHeight = std::max(static_cast<int>(std::floor(crop.height * scale)), 1);

    // Geometry and crop are sampled at the source's resolution, straight from its 8-bit rows, with the
    // grade and the exposure run on each row as it is made; the scale comes last.
    const QImage rgba
        = source.format() == QImage::Format_RGBA8888 ? source : source.convertToFormat(QImage::Format_RGBA8888);
    std::vector<PixelStep> steps = colors.steps(recipe.color);
    if (recipe.exposure != 0) {
        steps.push_back(exposureStep(recipe.exposure));
    }
    RgbaImage pixels = warpAndCrop(Rgba8Pixels{rgba.constBits(), rgba.width(), rgba.height(), rgba.bytesPerLine()},
        geometry.transform, crop, std::max(static_cast<int>(std::floor(crop.width)), 1),
        std::max(static_cast<int>(std::floor(crop.height)), 1), steps);
    if (recipe.sharpness != 0) {
        sharpenLuminance(pixels, recipe.sharpness);
    }
    if (pixels.width != outputWidth || pixels.height != outputHeight) {
        pixels = preview ? scaleByArea(pixels, outputWidth, outputHeight)
                         : scaleLanczos(pixels, outputWidth, outputHeight);
    }
    const QImage raster = toImage(pixels);
    QImage output(outputWidth, outputHeight, QImage::Format_RGBA8888_Premultiplied);
    if (output.isNull()) {
        return Failure(ImageEditorFailure::render);
    }
    output.fill(opaque ? Qt::white : Qt::transparent);
    {
        QPainter painter(&output);
        painter.drawImage(QPoint(0, 0), raster);
    }
    drawImageMarkup(output, recipe.marks);
    return output;
}

} // namespace quillfen
