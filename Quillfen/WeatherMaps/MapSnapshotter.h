#pragma once

#include "Quillfen/WeatherMaps/WeatherMapFraming.h"
#include "Quillfen/WeatherMaps/WeatherMapsURLError.h"
#include "core/Result.h"

#include <QImage>
#include <QPointF>

#include <memory>
#include <string>
#include <vector>

namespace quillfen {

// A picture of a map rectangle at a size, with the projection that places coordinates on it.
struct MapSnapshot {
    QImage image;
    MapRect rect;

    // The picture point of a coordinate (its longitude taken in the world copy nearest the picture).
    QPointF point(double latitude, double longitude) const;
};

// Takes map pictures: a muted standard map of a rectangle, without points of interest.
class MapSnapshotter {
public:
    virtual ~MapSnapshotter() = default;
    virtual Result<MapSnapshot, WeatherMapsURLError> snapshot(const MapRect& rect, PictureSize size) = 0;
};

// The offline map: land and sea from GSHHG's low-resolution shorelines (converted once by
// tools/convert-gshhg-coastlines), drawn in Web Mercator. Without its data file (missing, unreadable or
// damaged) every snapshot fails with `resourceUnavailable`.
class CoastlineMapSnapshotter final : public MapSnapshotter {
public:
    explicit CoastlineMapSnapshotter(const std::string& dataFile);

    // The snapshotter over the installed data file (beside the program, or in the build tree).
    static CoastlineMapSnapshotter& shared();

    bool hasData() const { return m_loaded; }
    Result<MapSnapshot, WeatherMapsURLError> snapshot(const MapRect& rect, PictureSize size) override;

private:
    struct Ring {
        std::vector<QPointF> points; // map points
        double minX, minY, maxX, maxY;
    };
    bool load(const std::string& dataFile);

    std::vector<Ring> m_rings;
    bool m_loaded = false;
};

} // namespace quillfen
