#include "Quillfen/ImageEditor/ImageRenderPipeline.h"

#include "Quillfen/ImageEditor/ImagePixels.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QSysInfo>

#include <algorithm>
#include <array>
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

void storeRow(const float* in, int width, uchar* line)
{
    for (int i = 0; i < width * 4; ++i) {
        line[i] = roundedByte(std::clamp(in[i], 0.0f, 1.0f) * 255.0f);
    }
}

QImage toImage(const RgbaImage& pixels)
{
    QImage image(pixels.width, pixels.height, QImage::Format_RGBA8888);
    if (image.isNull()) {
        return image;
    }
    uchar* bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    forEachRowBand(pixels.height, [&](int first, int last, int) {
        for (int y = first; y < last; ++y) {
            storeRow(pixels.at(0, y), pixels.width, bits + y * bytesPerLine);
        }
    });
    return image;
}

// The source's rows as they are, for the formats that store straight 8-bit channels; a converted copy
// (`converted`) for the others.
Rgba8Pixels sourcePixels(const QImage& source, QImage& converted)
{
    const QImage::Format format = source.format();
    const bool argb = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32;
    const QImage& image = argb || format == QImage::Format_RGBA8888
        ? source
        : (converted = source.convertToFormat(QImage::Format_RGBA8888));
    Rgba8Pixels pixels{image.constBits(), image.width(), image.height(), image.bytesPerLine()};
    if (argb) {
        // 0xAARRGGBB in the machine's own byte order.
        pixels.order = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? std::array{2, 1, 0, 3} : std::array{1, 2, 3, 0};
        pixels.opaque = format == QImage::Format_RGB32;
    }
    return pixels;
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
    const int cropWidth = std::max(static_cast<int>(std::floor(crop.width)), 1);
    const int cropHeight = std::max(static_cast<int>(std::floor(crop.height)), 1);
    double scale = 1;
    int target = 0;
    if (preview) {
        scale = std::min(ImageRenderLimits::previewEdge / std::max(crop.width, crop.height), 1.0);
    } else {
        target = std::clamp(width, 1, ImageRenderLimits::maximumExportWidth);
        // The crop's own width keeps its pixels as they are, height included.
        scale = target == cropWidth ? 1.0 : target / crop.width;
        if (scale * scale * crop.width * crop.height > ImageRenderLimits::maximumExportPixels) {
            return Failure(ImageEditorFailure::tooLarge);
        }
    }
    // An export is as wide as asked; the height follows, rounded down. The scale's own rounding (500 / 103
    // × 103 is 499.99999999999994) would cost a whole pixel: a millionth of one is forgiven first.
    const auto scaled = [&](double length) { return std::max(static_cast<int>(std::floor(length * scale + 1e-6)), 1); };
    const int outputWidth = preview ? scaled(crop.width) : target;
    const int outputHeight = scaled(crop.height);

    // Geometry, crop, grade, exposure and sharpening are worked out row by row at the source's resolution,
    // straight from its 8-bit rows; without a scale each finished row goes straight into the output.
    QImage converted;
    const Rgba8Pixels pixels = sourcePixels(source, converted);
    std::vector<PixelStep> steps = imageGradeSteps(colors, recipe.color);
    if (recipe.exposure != 0) {
        steps.push_back(exposureStep(recipe.exposure));
    }
    QImage output;
    if (cropWidth == outputWidth && cropHeight == outputHeight) {
        output = QImage(outputWidth, outputHeight, QImage::Format_RGBA8888);
        if (output.isNull()) {
            return Failure(ImageEditorFailure::render);
        }
        uchar* bits = output.bits();
        const qsizetype bytesPerLine = output.bytesPerLine();
        renderRows(pixels, geometry.transform, crop, cropWidth, cropHeight, steps, recipe.sharpness,
            [&](int y, const float* row) { storeRow(row, cropWidth, bits + y * bytesPerLine); });
    } else {
        RgbaImage unscaled(cropWidth, cropHeight);
        renderRows(pixels, geometry.transform, crop, cropWidth, cropHeight, steps, recipe.sharpness,
            [&](int y, const float* row) {
                std::copy(row, row + static_cast<std::ptrdiff_t>(cropWidth) * 4, unscaled.at(0, y));
            });
        output = toImage(preview ? scaleByArea(unscaled, outputWidth, outputHeight)
                                 : scaleLanczos(unscaled, outputWidth, outputHeight));
        if (output.isNull()) {
            return Failure(ImageEditorFailure::render);
        }
    }
    // Premultiplied in place, then onto white for an opaque result: the same pixels as drawing the raster
    // onto a white or transparent canvas, without a second picture.
    output.convertTo(QImage::Format_RGBA8888_Premultiplied);
    if (opaque) {
        QPainter painter(&output);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        painter.fillRect(output.rect(), Qt::white);
    }
    drawImageMarkup(output, recipe.marks);
    return output;
}

} // namespace quillfen
