/*
 * Converts between degrees and Web Mercator map points and works out what area a map shows.
 * windMapRegion chains the steps: zoom step to spans, spans to a rectangle fitted to the view's
 * shape, and its corners back to degrees. The functions keep no state.
 */
#include "Quillfen/WeatherMaps/WeatherMapFraming.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quillfen {

namespace {
constexpr double maximumLatitude = 85.05112878;
}

MapPoint mapPoint(double latitude, double longitude)
{
    // The clamp keeps the sine away from 1 and -1, where the logarithm below has no finite value.
    // Longitude is not wrapped, so 190 lands beyond the world's right edge.
    const double phi = std::clamp(latitude, -maximumLatitude, maximumLatitude) * M_PI / 180;
    const double x = (longitude + 180) / 360 * mapPointsPerWorld;
    const double y = (0.5 - std::log((1 + std::sin(phi)) / (1 - std::sin(phi))) / (4 * M_PI)) * mapPointsPerWorld;
    return {x, y};
}

GeoCoordinate coordinate(MapPoint point)
{
    const double longitude = point.x / mapPointsPerWorld * 360 - 180;
    // Undoes the projection in mapPoint: half the world's height gives n = 0, the equator.
    const double n = M_PI * (1 - 2 * point.y / mapPointsPerWorld);
    const double latitude = std::atan(std::sinh(n)) * 180 / M_PI;
    return {latitude, longitude};
}

int effectiveZoomStep(int zoomStep)
{
    // Step 1 becomes 0.5, rounds to 1 and ends as 2, so steps 1 and 2 frame the same area.
    const double halved = std::clamp(zoomStep, -2, 2) / 2.0;
    return static_cast<int>(std::round(halved)) * 2;
}

double latitudeSpanForZoomStep(int effectiveStep)
{
    return 4.2 * std::pow(1.45, -effectiveStep);
}

double longitudeSpanForZoomStep(int effectiveStep)
{
    return 5.8 * std::pow(1.45, -effectiveStep);
}

PictureSize radarRenderSize(double width, double height)
{
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) {
        return {1, 1};
    }
    // For 2000 by 1000 the limits are 0.8 and about 0.707; the smaller wins and gives about 1414
    // by 707.
    const double scale = std::min({1.0, 1600 / std::max(width, height), std::sqrt(1'000'000 / (width * height))});
    return {width * scale, height * scale};
}

MapRect fittedMapRect(
    double latitude, double longitude, double latitudeSpan, double longitudeSpan, double width, double height)
{
    const MapPoint p1 = mapPoint(latitude + latitudeSpan / 2, longitude - longitudeSpan / 2);
    const MapPoint p2 = mapPoint(latitude - latitudeSpan / 2, longitude + longitudeSpan / 2);
    const double w0 = std::fabs(p2.x - p1.x);
    const double h0 = std::fabs(p2.y - p1.y);
    const double aspect = std::max(width, 1.0) / std::max(height, 1.0);
    // Only the side that is too short grows: a 100 by 100 box for a 200 by 100 view becomes 200 by
    // 100.
    const double w = w0 <= aspect * h0 ? aspect * h0 : w0;
    const double h = h0 <= w0 / aspect ? w0 / aspect : h0;
    return {(p1.x + p2.x - w) / 2, (p1.y + p2.y - h) / 2, w, h};
}

MapRegion windMapRegion(double latitude, double longitude, int zoomStep, double width, double height)
{
    const int step = effectiveZoomStep(zoomStep);
    const MapRect rect = fittedMapRect(
        latitude, longitude, latitudeSpanForZoomStep(step), longitudeSpanForZoomStep(step), width, height);
    const GeoCoordinate topLeft = coordinate({rect.x, rect.y});
    const GeoCoordinate bottomRight = coordinate({rect.x + rect.width, rect.y + rect.height});
    return {(topLeft.latitude + bottomRight.latitude) / 2, (topLeft.longitude + bottomRight.longitude) / 2,
        topLeft.latitude - bottomRight.latitude, bottomRight.longitude - topLeft.longitude};
}

std::string shortestDecimal(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text = error == std::errc() ? std::string(buffer, end) : std::string("nan");
    // Whole numbers get ".0", while exponent forms and infinities stay as they are.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

} // namespace quillfen
