/*
 * Produces grey map pictures, darkened on request, and keeps them in a cache shared by the whole
 * process. A snapshot call tries the cache, then fits a map rectangle, asks the snapshotter for
 * it, removes the colour and paints the final picture. Failures return before anything is stored,
 * so the next call tries again.
 */
#include "Quillfen/WeatherMaps/BaseMap.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillfen {

WeatherMapsImageCache& baseMapSnapshotCache()
{
    static WeatherMapsImageCache cache(8, 33'554'432);
    return cache;
}

// Whatever changes the picture must be part of this key, or the cache would return the wrong one.
std::string baseMapSnapshotKey(double latitude, double longitude, double latitudeSpan, double longitudeSpan,
    double width, double height, bool dark)
{
    return shortestDecimal(latitude) + "-" + shortestDecimal(longitude) + "-" + shortestDecimal(latitudeSpan) + "-"
        + shortestDecimal(longitudeSpan) + "-" + shortestDecimal(width) + "x" + shortestDecimal(height) + "-dark"
        + (dark ? "true" : "false");
}

Result<QImage, WeatherMapsURLError> desaturatedMapImage(const QImage& image)
{
    if (image.isNull()) {
        return Failure(WeatherMapsURLError{WeatherMapsURLError::Code::cannotDecodeContentData, "no picture"});
    }
    QImage grey = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb pixel = line[x];
            const int alpha = qAlpha(pixel);
            // Skipping clear pixels also avoids a division by zero below.
            if (alpha == 0) {
                continue;
            }
            // Un-premultiplied channels in 0...1, then luminance and contrast, then premultiplied again.
            const double a = alpha / 255.0;
            const double luminance
                = (0.2125 * qRed(pixel) + 0.7154 * qGreen(pixel) + 0.0721 * qBlue(pixel)) / 255.0 / a;
            // Contrast shrinks around the middle: opaque pure red has luminance 0.2125, which
            // becomes 0.224 and then grey 57.
            const double contrasted = std::clamp((luminance - 0.5) * 0.96 + 0.5, 0.0, 1.0);
            // Multiplying by alpha again keeps the value from exceeding alpha, as the
            // premultiplied format requires.
            const int value = static_cast<int>(std::lround(contrasted * a * 255));
            line[x] = qRgba(value, value, value, alpha);
        }
    }
    return grey;
}

Result<QImage, WeatherMapsURLError> baseMapSnapshot(double latitude, double longitude, double latitudeSpan,
    double longitudeSpan, double width, double height, bool dark, MapSnapshotter& snapshotter)
{
    const std::string key = baseMapSnapshotKey(latitude, longitude, latitudeSpan, longitudeSpan, width, height, dark);
    if (auto cached = baseMapSnapshotCache().object(key)) {
        return *cached;
    }
    const MapRect rect = fittedMapRect(latitude, longitude, latitudeSpan, longitudeSpan, width, height);
    auto snapshot = snapshotter.snapshot(rect, PictureSize{width, height});
    if (!snapshot) {
        return Failure(snapshot.error());
    }
    auto grey = desaturatedMapImage(snapshot.value().image);
    if (!grey) {
        return Failure(grey.error());
    }
    QImage picture(grey.value().size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&picture);
        // A new QImage has uninitialised pixels, so the first drawing must overwrite them, not
        // blend with them.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(picture.rect(), grey.value());
        if (dark) {
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            // The alpha is 107 (0.42 * 255 = 107.1), which takes a grey of 250 down to about 145.
            painter.fillRect(picture.rect(), QColor(0, 0, 0, static_cast<int>(std::lround(0.42 * 255))));
        }
    }
    // 400 by 300 costs 1920000. The lower bound keeps a negative product out of the unsigned
    // conversion.
    const auto cost = static_cast<std::size_t>(std::max(0.0, width * height * 16));
    baseMapSnapshotCache().setObject(key, picture, cost);
    return picture;
}

} // namespace quillfen
