#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/WeatherMaps/JMARadarClient.h"
#include "Quillfen/WeatherMaps/MapSnapshotter.h"
#include "Quillfen/WeatherMaps/WeatherMapsImageCache.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QRectF>

namespace quillfen {

enum class RadarIntensityBand { light = 0, moderate = 1, strong = 2, heavy = 3 };

inline constexpr std::array<RadarIntensityBand, 4> allRadarIntensityBands{
    RadarIntensityBand::light, RadarIntensityBand::moderate, RadarIntensityBand::strong, RadarIntensityBand::heavy};

std::optional<RadarIntensityBand> radarIntensityBandFromRawValue(int raw);

// Turns one nowcast frame into a finished map picture: the muted grey base map of the region (veiled on
// dark wallpaper) with the agency's rain tiles recoloured into the application's rain colours on top.
// Main thread only; tiles are fetched one after another; finished pictures are cached.
class RadarSnapshotRenderer {
public:
    struct LegendColor {
        int red;
        int green;
        int blue;
        RadarIntensityBand band;
    };
    static const std::array<LegendColor, 8> legendColors;
    static const std::array<double, 4> bandFactors;

    struct TileCoordinate {
        long long x;
        long long y;
        int z;

        bool operator==(const TileCoordinate&) const = default;
    };

    // 32 pictures, 16,777,216 bytes.
    static WeatherMapsImageCache& snapshotCache();

    static std::string cacheKey(
        const JMARadarFrame& frame, int zoom, bool isDark, bool forWindMap, const MapRegion& region, PictureSize size);

    // Asks `client` for the tiles (its transport and address) and `snapshotter` for the base map.
    static QCoro::Task<Result<QImage, WeatherMapsURLError>> render(JMARadarFrame frame, int zoom, bool isDark,
        bool forWindMap, MapRegion region, PictureSize size, JMARadarClient client,
        MapSnapshotter* snapshotter = nullptr, CancellationToken cancellation = {});

    static Result<QImage, WeatherMapsURLError> mutedBaseMap(const QImage& snapshot);
    static std::vector<TileCoordinate> tileCoordinates(int zoom, const QRectF& covering);
    // The tile body recoloured and encoded as PNG; nothing when any step fails.
    static std::optional<QByteArray> recoloredTile(const QByteArray& body, bool isDark);
    static RadarIntensityBand nearestBand(int red, int green, int blue);
    // R, G, B, A bytes, premultiplied.
    static std::array<std::uint8_t, 4> overlayPixel(RadarIntensityBand band, int alpha, bool isDark);
};

} // namespace quillfen
