#pragma once

#include <string>

namespace quillfen {

// Web Mercator map points as the platform's maps count them: the whole world is 2^28 points square,
// x from longitude -180 eastwards, y from latitude +85.0511 southwards.
struct MapPoint {
    double x = 0;
    double y = 0;
};

struct MapRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const MapRect&) const = default;
};

struct GeoCoordinate {
    double latitude = 0;
    double longitude = 0;
};

// A map area: its centre and its spans, in degrees.
struct MapRegion {
    double latitude = 0;
    double longitude = 0;
    double latitudeSpan = 0;
    double longitudeSpan = 0;
};

struct PictureSize {
    double width = 1;
    double height = 1;

    bool operator==(const PictureSize&) const = default;
};

inline constexpr double mapPointsPerWorld = 268'435'456.0; // 2^28

MapPoint mapPoint(double latitude, double longitude);
GeoCoordinate coordinate(MapPoint point);

// The zoom step clamped to -2...2, halved, rounded half away from zero and doubled: -2, 0 or 2.
int effectiveZoomStep(int zoomStep);
inline int normalizedRadarZoomStep(int zoomStep)
{
    return effectiveZoomStep(zoomStep);
}

// The spans of a zoom step e: 4.2 x 1.45^-e degrees of latitude by 5.8 x 1.45^-e of longitude.
double latitudeSpanForZoomStep(int effectiveStep);
double longitudeSpanForZoomStep(int effectiveStep);

// A view size scaled by min(1, 1600 / longer side, sqrt(1,000,000 / area)); (1, 1) when a side is not
// positive and finite.
PictureSize radarRenderSize(double width, double height);
inline PictureSize radarSnapshotSize(double width, double height)
{
    return radarRenderSize(width, height);
}

// The box of a region in map points, widened in one direction to the aspect ratio width : height (each
// at least 1) and centred on the middle of its two corners.
MapRect fittedMapRect(
    double latitude, double longitude, double latitudeSpan, double longitudeSpan, double width, double height);

// The region the wind map frames for a centre, a zoom step and its size: the fitted rectangle of the
// zoom step's span box, read back as centre (mean of the edge latitudes) and spans.
MapRegion windMapRegion(double latitude, double longitude, int zoomStep, double width, double height);

// A number in its shortest decimal form that reads back as the same value, "35.0" for a whole number.
std::string shortestDecimal(double value);

} // namespace quillfen
