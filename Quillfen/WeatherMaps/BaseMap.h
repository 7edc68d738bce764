#pragma once

#include "Quillfen/WeatherMaps/MapSnapshotter.h"
#include "Quillfen/WeatherMaps/WeatherMapsImageCache.h"

#include <QImage>

#include <string>

namespace quillfen {

// The process-wide cache of base maps: 8 pictures, 32 MiB, each costing width x height x 16.
WeatherMapsImageCache& baseMapSnapshotCache();

// The cache key: latitude, longitude and both spans each followed by "-", then "<width>x<height>",
// then "-dark" and "true" or "false".
std::string baseMapSnapshotKey(double latitude, double longitude, double latitudeSpan, double longitudeSpan,
    double width, double height, bool dark);

// The picture turned grey: saturation 0 and contrast 0.96 around the middle (brightness unchanged), by
// Rec. 709 luminance. A null picture fails with `cannotDecodeContentData`.
Result<QImage, WeatherMapsURLError> desaturatedMapImage(const QImage& image);

// The quiet grey base map of the wind map: a snapshot of the fitted map rectangle at width x height,
// turned grey, veiled with black at 42 % when `dark`, kept in the cache. A failed snapshot or
// conversion is passed on and nothing is cached.
Result<QImage, WeatherMapsURLError> baseMapSnapshot(double latitude, double longitude, double latitudeSpan,
    double longitudeSpan, double width, double height, bool dark,
    MapSnapshotter& snapshotter = CoastlineMapSnapshotter::shared());

} // namespace quillfen
