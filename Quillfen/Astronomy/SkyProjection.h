#pragma once

#include "Quillfen/Astronomy/StarCatalog.h"
#include "core/Date.h"

#include <array>
#include <vector>

namespace quillfen {

// A point of the star chart: the sky seen from below, zenith at (0, 0), the horizon on the unit
// circle, north at (0, -1) and east at (-1, 0) (y grows downward, as on screen).
struct ChartPoint {
    double x = 0;
    double y = 0;

    bool operator==(const ChartPoint&) const = default;
};

// A direction in the observer's horizon frame: east, north and up components.
struct HorizonVector {
    double east = 0;
    double north = 0;
    double up = 0;
};

struct SkyPosition {
    double altitude = 0; // degrees above the horizon, negative below
    double azimuth = 0; // degrees from north through east, 0 <= value < 360
    ChartPoint point;

    SkyPosition() = default;
    // From a horizon vector of any length: the stereographic projection from the nadir (kept finite
    // near the nadir, at most 100,000 chart units from the centre).
    explicit SkyPosition(const HorizonVector& horizon);
};

// The observer's sky at one instant: the local sidereal time and the rotation that takes a J2000
// equatorial vector through precession to the equinox of date and on to the horizon.
struct SkyFrame {
    double daysSinceJ2000 = 0;
    double localSiderealTime = 0; // degrees, 0 <= value < 360
    double latitude = 0;
    // Columns: the horizon vectors of the J2000 equatorial x, y and z axes.
    std::array<HorizonVector, 3> equatorialToHorizon{};

    SkyFrame(Date date, double latitude, double longitude);

    HorizonVector horizon(double raDegrees, double decDegrees) const;
    HorizonVector rotate(double x, double y, double z) const;
    // The pieces of the figure line from `a` to `b` (subdivided into at most 2° each) that lie above
    // the horizon, each as its two chart end points, in order from a to b; a piece that crosses the
    // horizon ends on it.
    std::vector<std::array<ChartPoint, 2>> visibleSegments(const CatalogPoint& a, const CatalogPoint& b) const;
    // The Sun's altitude in degrees (low-precision solar coordinates of date).
    double sunAltitude() const;
};

struct SkyStar {
    CatalogStar catalog;
    SkyPosition position;
    int id() const { return catalog.id; }
};

struct SkyConstellation {
    CatalogConstellation catalog;
    SkyPosition position; // of the label point, also below the horizon
    std::vector<std::array<ChartPoint, 2>> paths;
};

// One projected sky: every catalogue star and constellation in catalogue order, and the Sun's altitude.
struct StarMapSnapshot {
    std::vector<SkyStar> stars;
    std::vector<SkyConstellation> constellations;
    double sunAltitude = 0;

    // Pure: any thread.
    static StarMapSnapshot compute(const StarCatalog& catalog, Date date, double latitude, double longitude);
};

} // namespace quillfen
