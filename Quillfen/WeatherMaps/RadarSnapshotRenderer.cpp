/*
 * Builds a radar picture by laying recoloured rain tiles over a muted base map. `render` drives
 * the rest: it looks in the shared picture cache, takes the base map, works out which tiles cover
 * it, then fetches and recolours them one by one. Painting starts only after the last tile has
 * been tried. A failed base map ends the render with an error, while a failed tile only leaves its
 * square without rain. Cancellation ends it without storing anything.
 */
#include "Quillfen/WeatherMaps/RadarSnapshotRenderer.h"

#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/ServiceAnswerTimeLimit.h"
#include "Quillfen/WeatherMaps/BaseMap.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace quillfen {

namespace {
// Web Mercator's square world ends at this latitude; nearer the poles the row formula runs off
// towards infinity.
constexpr double latitudeLimit = 85.0511;
// A tile of the service is 256 x 256; anything far larger is not a tile.
constexpr int maximumTileSide = 2048;
constexpr std::size_t maximumTileBytes = 4u * 1024u * 1024u;

// Fractional column among the `n` columns of a zoom level; the whole part is the tile's index. At
// zoom 6 (n = 64), longitude 139.75 gives 64 * 319.75 / 360, about 56.84, so column 56.
double tileColumn(double longitude, double n)
{
    return n * (longitude + 180) / 360;
}

// Fractional Web Mercator row, counted from the north: the equator gives n / 2, the two latitude
// limits about 0 and n.
double tileRow(double latitude, double n)
{
    const double phi = std::clamp(latitude, -latitudeLimit, latitudeLimit) * M_PI / 180;
    return n * (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / M_PI) / 2;
}

// Clamped before the cast, because converting a double outside the byte's range is undefined.
std::uint8_t roundedByte(double value)
{
    return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0));
}

Failure<WeatherMapsURLError> failure(WeatherMapsURLError::Code code, std::string detail = {})
{
    return Failure(WeatherMapsURLError{code, std::move(detail)});
}
} // namespace

// Reference colours for `nearestBand`, from light to heavy. The order matters: on equal distance
// the earlier row wins, which is never the heavier band.
const std::array<RadarSnapshotRenderer::LegendColor, 8> RadarSnapshotRenderer::legendColors{{
    {242, 242, 255, RadarIntensityBand::light},
    {160, 210, 255, RadarIntensityBand::light},
    {33, 140, 255, RadarIntensityBand::moderate},
    {0, 65, 255, RadarIntensityBand::moderate},
    {250, 245, 0, RadarIntensityBand::strong},
    {255, 153, 0, RadarIntensityBand::strong},
    {255, 40, 0, RadarIntensityBand::heavy},
    {180, 0, 104, RadarIntensityBand::heavy},
}};

// Indexed by the numeric value of `RadarIntensityBand`, so the order and the number of entries
// must follow the enum.
const std::array<double, 4> RadarSnapshotRenderer::bandFactors{0.25, 0.42, 0.62, 0.86};

std::optional<RadarIntensityBand> radarIntensityBandFromRawValue(int raw)
{
    if (raw < 0 || raw > 3) {
        return std::nullopt;
    }
    return static_cast<RadarIntensityBand>(raw);
}

WeatherMapsImageCache& RadarSnapshotRenderer::snapshotCache()
{
    static WeatherMapsImageCache cache(32, 16'777'216);
    return cache;
}

// Every argument goes into the key, so a change in any of them makes a new picture. `render` uses
// `forWindMap` for nothing else: it only keeps the wind map's entries apart.
std::string RadarSnapshotRenderer::cacheKey(
    const JMARadarFrame& frame, int zoom, bool isDark, bool forWindMap, const MapRegion& region, PictureSize size)
{
    return frame.baseTime + "-" + frame.validTime + "-" + shortestDecimal(region.latitude) + "-"
        + shortestDecimal(region.longitude) + "-" + shortestDecimal(region.latitudeSpan) + "-"
        + shortestDecimal(region.longitudeSpan) + "-z" + std::to_string(zoom) + "-" + shortestDecimal(size.width) + "x"
        + shortestDecimal(size.height) + "-dark" + (isDark ? "true" : "false") + "-wind"
        + (forWindMap ? "true" : "false");
}

Result<QImage, WeatherMapsURLError> RadarSnapshotRenderer::mutedBaseMap(const QImage& snapshot)
{
    return desaturatedMapImage(snapshot);
}

// Lists the tiles touched by a rectangle in fractional tile units, column by column. At zoom 6, x
// from 55.2 to 57.9 and y from 24.1 to 25.6 give columns 55 to 57 and rows 24 to 25, six tiles.
std::vector<RadarSnapshotRenderer::TileCoordinate> RadarSnapshotRenderer::tileCoordinates(
    int zoom, const QRectF& covering)
{
    std::vector<TileCoordinate> tiles;
    if (zoom < 0 || zoom > 62) {
        return tiles;
    }
    const double last = std::ldexp(1.0, zoom) - 1;
    // Indices are held within 0 and `last`, so a rectangle reaching past the world's edge asks for
    // no tile that doesn't exist; one wholly outside still yields the tiles at the edge.
    const auto clampIndex
        = [last](double value, double lowest) { return std::max(lowest, std::min(last, std::floor(value))); };
    const double x0 = clampIndex(covering.left(), 0);
    const double x1 = std::max(x0, clampIndex(covering.right(), 0));
    const double y0 = clampIndex(covering.top(), 0);
    const double y1 = std::max(y0, clampIndex(covering.bottom(), 0));
    for (double x = x0; x <= x1; ++x) {
        for (double y = y0; y <= y1; ++y) {
            tiles.push_back({static_cast<long long>(x), static_cast<long long>(y), zoom});
        }
    }
    return tiles;
}

// Picks the legend row with the least squared RGB distance. For (100, 180, 255) the second row is
// 4500 away and the third 6089, so the band is light.
RadarIntensityBand RadarSnapshotRenderer::nearestBand(int red, int green, int blue)
{
    const auto distance = [&](const LegendColor& row) {
        const int dr = red - row.red;
        const int dg = green - row.green;
        const int db = blue - row.blue;
        return dr * dr + dg * dg + db * db;
    };
    std::size_t best = 0;
    for (std::size_t row = 1; row < legendColors.size(); ++row) {
        if (distance(legendColors[row]) < distance(legendColors[best])) {
            best = row;
        }
    }
    return legendColors[best].band;
}

// On light wallpaper the colour is fixed and the band sets the opacity; on dark the opacity stays
// the tile's and the band deepens the colour. Strong (0.62) at alpha 255 gives 28, 108, 158, 158
// on light and 125, 204, 255, 255 on dark.
std::array<std::uint8_t, 4> RadarSnapshotRenderer::overlayPixel(RadarIntensityBand band, int alpha, bool isDark)
{
    const double f = bandFactors[static_cast<std::size_t>(band)];
    const double a = isDark ? alpha / 255.0 : f * alpha / 255.0;
    const double red = isDark ? (1 - 0.82 * f) * 255 : 45.9;
    const double green = isDark ? (1 - 0.32 * f) * 255 : 173.4;
    return {roundedByte(a * red), roundedByte(a * green), roundedByte(a * 255), roundedByte(a * 255)};
}

std::optional<QByteArray> RadarSnapshotRenderer::recoloredTile(const QByteArray& body, bool isDark)
{
    QBuffer input;
    input.setData(body);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    // The declared size is checked before `read`, so an oversized picture is refused without
    // decoding its pixels.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.width() > maximumTileSide || declared.height() > maximumTileSide) {
        return std::nullopt;
    }
    QImage tile;
    if (!reader.read(&tile) || tile.isNull()) {
        return std::nullopt;
    }
    // This format fixes the byte order as R, G, B, A on every machine and is premultiplied, so the
    // bytes of `overlayPixel` can be copied straight in.
    QImage pixels = tile.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (pixels.isNull()) {
        return std::nullopt;
    }
    for (int y = 0; y < pixels.height(); ++y) {
        std::uint8_t* line = pixels.scanLine(y);
        for (int x = 0; x < pixels.width(); ++x) {
            std::uint8_t* pixel = line + 4 * x;
            // No rain here: the pixel stays fully transparent and the colour search is spared.
            if (pixel[3] == 0) {
                pixel[0] = pixel[1] = pixel[2] = 0;
                continue;
            }
            const auto out = overlayPixel(nearestBand(pixel[0], pixel[1], pixel[2]), pixel[3], isDark);
            std::copy(out.begin(), out.end(), pixel);
        }
    }
    QByteArray png;
    QBuffer output(&png);
    output.open(QIODevice::WriteOnly);
    if (!pixels.save(&output, "PNG")) {
        return std::nullopt;
    }
    return png;
}

// The arguments are taken by value because the coroutine outlives the caller's expression while it
// waits for tiles. `snapshotter` is used only before the first wait.
QCoro::Task<Result<QImage, WeatherMapsURLError>> RadarSnapshotRenderer::render(JMARadarFrame frame, int zoom,
    bool isDark, bool forWindMap, MapRegion region, PictureSize size, JMARadarClient client,
    MapSnapshotter* snapshotter, CancellationToken cancellation)
{
    // Written as `!(x > 0)` so that NaN is refused too. Zero spans would otherwise lead to
    // divisions by zero in the scales below.
    if (zoom < 0 || zoom > 62 || !(region.latitudeSpan > 0) || !(region.longitudeSpan > 0)
        || !std::isfinite(region.latitudeSpan) || !std::isfinite(region.longitudeSpan) || !(size.width > 0)
        || !(size.height > 0) || !std::isfinite(size.width) || !std::isfinite(size.height)) {
        co_return failure(WeatherMapsURLError::Code::cannotDecodeContentData, "no such picture");
    }
    const std::string key = cacheKey(frame, zoom, isDark, forWindMap, region, size);
    if (auto cached = snapshotCache().object(key)) {
        co_return *cached;
    }
    MapSnapshotter& maps = snapshotter != nullptr ? *snapshotter : CoastlineMapSnapshotter::shared();
    // The region is fitted to the picture's aspect ratio either way (as the platform's snapshots do);
    // for the wind map this is its own framing, so that both pictures line up.
    const MapRect rect = fittedMapRect(
        region.latitude, region.longitude, region.latitudeSpan, region.longitudeSpan, size.width, size.height);
    auto snapshot = maps.snapshot(rect, size);
    if (!snapshot) {
        co_return Failure(snapshot.error());
    }
    auto muted = mutedBaseMap(snapshot.value().image);
    if (!muted) {
        co_return Failure(muted.error());
    }
    const MapSnapshot& map = snapshot.value();

    // The tiles that cover the whole picture, margins included.
    const double n = std::ldexp(1.0, zoom);
    const double halfLatitude = region.latitudeSpan / 2;
    const double halfLongitude = region.longitudeSpan / 2;
    const QPointF nw = map.point(region.latitude + halfLatitude, region.longitude - halfLongitude);
    const QPointF se = map.point(region.latitude - halfLatitude, region.longitude + halfLongitude);
    const double west = tileColumn(region.longitude - halfLongitude, n);
    const double east = tileColumn(region.longitude + halfLongitude, n);
    const double north = tileRow(region.latitude + halfLatitude, n);
    const double south = tileRow(region.latitude - halfLatitude, n);
    // A straight line from picture points to tile units, fitted through the region's corners; it
    // holds across the picture because rows and map are both Mercator. If columns 56 and 58 fall
    // at x = 10 and 210, the scale is 0.01 and the offset 55.9, so a picture 230 wide reaches from
    // 55.9 to 58.2.
    const double scaleX = (east - west) / (se.x() - nw.x());
    const double offsetX = west - nw.x() * scaleX;
    const double scaleY = (south - north) / (se.y() - nw.y());
    const double offsetY = north - nw.y() * scaleY;
    const double imageWidth = map.image.width();
    const double imageHeight = map.image.height();
    const double left = offsetX;
    const double right = imageWidth * scaleX + offsetX;
    const double top = offsetY;
    const double bottom = imageHeight * scaleY + offsetY;
    const QRectF covering(
        std::min(left, right), std::min(top, bottom), std::fabs(right - left), std::fabs(bottom - top));

    struct KeptTile {
        TileCoordinate coordinate;
        QImage image;
    };
    std::vector<KeptTile> kept;
    for (const TileCoordinate& tile : tileCoordinates(zoom, covering)) {
        if (cancellation.isCancelled()) {
            co_return failure(WeatherMapsURLError::Code::cancelled);
        }
        const auto address = client.tileURL(frame, tile.z, tile.x, tile.y);
        if (!address) {
            continue;
        }
        HttpRequest request;
        request.resourceTimeout = serviceAnswerTimeLimit();
        request.url = *address;
        request.maximumResponseBytes = maximumTileBytes;
        request.cancellation = cancellation;
        // Held in the coroutine's frame so that the transport stays alive during the wait.
        std::shared_ptr<HttpTransport> transport = client.transport();
        const HttpResult result = co_await transport->send(std::move(request));
        if (!result) {
            // Cancellation ends the whole render; any other transport error costs just this tile.
            if (result.error().kind == HttpError::Kind::cancelled || cancellation.isCancelled()) {
                co_return failure(WeatherMapsURLError::Code::cancelled);
            }
            continue;
        }
        const HttpResponse& response = result.value();
        if (!response.isHttp || response.statusCode < 200 || response.statusCode > 299) {
            continue;
        }
        const auto recoloured = recoloredTile(QByteArray::fromStdString(response.body), isDark);
        if (!recoloured) {
            continue;
        }
        QImage image;
        if (!image.loadFromData(*recoloured, "PNG")) {
            continue;
        }
        kept.push_back({tile, std::move(image)});
    }

    // The pixels start uninitialised; drawing the muted map in Source mode overwrites them all, so
    // nothing may be blended in before it.
    QImage picture(map.image.size(), QImage::Format_ARGB32_Premultiplied);
    {
        // The inner block ends the painter before the picture is cached and returned.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(picture.rect(), muted.value());
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (isDark) {
            painter.fillRect(picture.rect(), QColor(0, 0, 0, static_cast<int>(std::lround(0.42 * 255))));
        }
        for (const KeptTile& tile : kept) {
            const double x = static_cast<double>(tile.coordinate.x);
            const double y = static_cast<double>(tile.coordinate.y);
            // The inverse of `tileRow`, taken at the tile's upper and lower edges. Going back to
            // degrees and through `map.point` puts the tile in the base map's own projection: at
            // zoom 6, column 56 spans longitudes 135 to 140.625.
            const double tileNorth = std::atan(std::sinh(M_PI * (1 - 2 * y / n))) * 180 / M_PI;
            const double tileSouth = std::atan(std::sinh(M_PI * (1 - 2 * (y + 1) / n))) * 180 / M_PI;
            const double tileWest = x / n * 360 - 180;
            const double tileEast = (x + 1) / n * 360 - 180;
            const QPointF a = map.point(tileNorth, tileWest);
            const QPointF b = map.point(tileSouth, tileEast);
            const QRectF target(
                std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::fabs(b.x() - a.x()), std::fabs(b.y() - a.y()));
            painter.drawImage(target, tile.image);
        }
    }
    if (cancellation.isCancelled()) {
        co_return failure(WeatherMapsURLError::Code::cancelled);
    }
    // The entry's cost is its size in bytes, the unit of the cache's second limit.
    snapshotCache().setObject(
        key, picture, static_cast<std::size_t>(picture.bytesPerLine()) * static_cast<std::size_t>(picture.height()));
    co_return picture;
}

} // namespace quillfen
