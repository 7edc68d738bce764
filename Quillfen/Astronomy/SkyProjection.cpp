/*
 * Turns J2000 catalogue coordinates into points of the star chart for one instant and one
 * observer. The SkyFrame constructor works out the sidereal time and the rotation once, and every
 * later direction reuses them. A position passes from degrees to a unit vector, through that
 * rotation to east, north and up components, and lastly through SkyPosition to altitude, azimuth
 * and chart point. Figure lines take the same path piece by piece and are cut at the horizon. The
 * Sun bypasses the rotation, since its coordinates are computed for the equinox of date already.
 * StarMapSnapshot::compute drives all of this for a whole catalogue.
 */
#include "Quillfen/Astronomy/SkyProjection.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double radians = pi / 180.0;
constexpr double maximumPieceRadians = 0.03490658503988659; // 2 degrees

struct Vector {
    double x = 0;
    double y = 0;
    double z = 0;
};

// The x axis points to right ascension 0°, y to 90° and z to the north pole, so (90, 0) gives (0,
// 1, 0).
Vector unitVector(double raDegrees, double decDegrees)
{
    const double alpha = raDegrees * radians;
    const double delta = decDegrees * radians;
    const double cosDelta = std::cos(delta);
    return {cosDelta * std::cos(alpha), cosDelta * std::sin(alpha), std::sin(delta)};
}

// fmod keeps the sign of its first argument, so -30 with period 360 stays -30 and is then raised
// to 330. A tiny negative remainder can round up to the period itself, which is why callers that
// need a value below 360 test for it again.
double positiveRemainder(double value, double period)
{
    double r = std::fmod(value, period);
    if (r < 0) {
        r += period;
    }
    return r;
}

} // namespace

// A zero vector divides nothing and ends as altitude 0, azimuth 0 at the chart's centre.
SkyPosition::SkyPosition(const HorizonVector& horizon)
{
    const double length
        = std::sqrt(horizon.east * horizon.east + horizon.north * horizon.north + horizon.up * horizon.up);
    const double east = length > 0 ? horizon.east / length : 0;
    const double north = length > 0 ? horizon.north / length : 0;
    const double up = length > 0 ? horizon.up / length : 0;
    // Rounding can leave the component a hair beyond 1, where asin would give NaN.
    altitude = std::asin(std::clamp(up, -1.0, 1.0)) / radians;
    // East comes first so that the angle runs from north through east: (east 1, north 0) gives 90.
    azimuth = positiveRemainder(std::atan2(east, north) / radians, 360.0);
    if (azimuth >= 360.0) {
        azimuth = 0;
    }
    // The divisor is 2 at the zenith and 1 on the horizon, so due east on the horizon lands at
    // (-1, 0). It nears 0 at the nadir, hence the floor; the negated test also replaces a NaN.
    double m = 1 + up;
    if (!(m >= 0.00001)) {
        m = 0.00001;
    }
    point = {-east / m, -north / m};
}

SkyFrame::SkyFrame(Date date, double latitudeDegrees, double longitude)
    : latitude(latitudeDegrees)
{
    // Julian days counted from J2000: Unix time 946728000 is 10957.5 days, and 10957.5 + 2440587.5
    // - 2451545 = 0.
    const double d = date.unixTime() / 86400.0 + 2440587.5 - 2451545.0;
    daysSinceJ2000 = d;
    const double T = d / 36525.0;
    // Longitude counts positive to the east. With d = 0 and longitude 100 the sum is about 380.46,
    // reduced to 20.46.
    const double s = 280.46061837 + 360.98564736629 * d + 0.000387933 * T * T - T * T * T / 38710000.0 + longitude;
    localSiderealTime = positiveRemainder(s, 360.0);
    if (localSiderealTime >= 360.0) {
        localSiderealTime = 0;
    }

    const double arcsecond = radians / 3600.0;
    // The three precession angles are polynomials in Julian centuries, in arcseconds until the
    // last factor. For T = 0.25, zeta is about 576.57 arcseconds, or 0.16°.
    const double zeta = (2306.2181 * T + 0.30188 * T * T + 0.017998 * T * T * T) * arcsecond;
    const double zed = (2306.2181 * T + 1.09468 * T * T + 0.018203 * T * T * T) * arcsecond;
    const double theta = (2004.3109 * T - 0.42665 * T * T - 0.041833 * T * T * T) * arcsecond;
    const double lst = localSiderealTime * radians;
    const double phi = latitude * radians;
    const double cosZeta = std::cos(zeta), sinZeta = std::sin(zeta);
    const double cosTheta = std::cos(theta), sinTheta = std::sin(theta);
    const double cosZed = std::cos(zed), sinZed = std::sin(zed);
    const double cosS = std::cos(lst), sinS = std::sin(lst);
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);

    // Precession turns the vector about z, y and z again, and this order matters. Then h is the
    // part towards the meridian along the equator and w the part towards east; the latitude
    // finally tilts h and the polar part into north and up.
    const auto image = [&](Vector v) {
        const Vector a{cosZeta * v.x - sinZeta * v.y, sinZeta * v.x + cosZeta * v.y, v.z};
        const Vector b{cosTheta * a.x - sinTheta * a.z, a.y, sinTheta * a.x + cosTheta * a.z};
        const Vector p{cosZed * b.x - sinZed * b.y, sinZed * b.x + cosZed * b.y, b.z};
        const double h = cosS * p.x + sinS * p.y;
        const double w = cosS * p.y - sinS * p.x;
        return HorizonVector{w, cosPhi * p.z - sinPhi * h, sinPhi * p.z + cosPhi * h};
    };
    // The mapping is linear, so the images of the three axes describe it for every vector.
    equatorialToHorizon = {image({1, 0, 0}), image({0, 1, 0}), image({0, 0, 1})};
}

HorizonVector SkyFrame::rotate(double x, double y, double z) const
{
    const auto& [cx, cy, cz] = equatorialToHorizon;
    return {cx.east * x + cy.east * y + cz.east * z, cx.north * x + cy.north * y + cz.north * z,
        cx.up * x + cy.up * y + cz.up * z};
}

HorizonVector SkyFrame::horizon(double raDegrees, double decDegrees) const
{
    const Vector v = unitVector(raDegrees, decDegrees);
    return rotate(v.x, v.y, v.z);
}

std::vector<std::array<ChartPoint, 2>> SkyFrame::visibleSegments(const CatalogPoint& a, const CatalogPoint& b) const
{
    const Vector A = unitVector(a[0], a[1]);
    const Vector B = unitVector(b[0], b[1]);
    // Rounding can push the dot product of equal directions above 1, outside the domain of acos.
    const double angle = std::acos(std::clamp(A.x * B.x + A.y * B.y + A.z * B.z, -1.0, 1.0));
    // A 5° line gives ceil(2.5) = 3 pieces. A zero angle gives 0, raised to 1 so that the loop
    // still runs.
    int n = static_cast<int>(std::ceil(angle / maximumPieceRadians));
    if (n <= 0) {
        n = 1;
    }
    // Interpolates along the chord and scales back to length 1, which puts the point on the great
    // circle. The midpoint between opposite directions has no length and stays unscaled.
    const auto along = [&](double t) {
        Vector p{(1 - t) * A.x + t * B.x, (1 - t) * A.y + t * B.y, (1 - t) * A.z + t * B.z};
        const double length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        if (length > 0) {
            p = {p.x / length, p.y / length, p.z / length};
        }
        return rotate(p.x, p.y, p.z);
    };
    std::vector<std::array<ChartPoint, 2>> pieces;
    HorizonVector h0 = along(0);
    for (int i = 1; i <= n; ++i) {
        const HorizonVector h1 = along(static_cast<double>(i) / n);
        const double u0 = h0.up;
        const double u1 = h1.up;
        // An end exactly on the horizon counts as visible, so a piece is dropped when both ends
        // are strictly below.
        if (!(u0 < 0 && u1 < 0)) {
            HorizonVector start = h0;
            HorizonVector end = h1;
            if ((u0 < 0) != (u1 < 0)) {
                // The signs differ here, so the divisor is not zero. From -0.01 to 0.03, t is 0.01
                // / 0.04 = 0.25; the crossing then replaces whichever end lies below.
                const double t = -u0 / (u1 - u0);
                HorizonVector crossing{h0.east + (h1.east - h0.east) * t, h0.north + (h1.north - h0.north) * t,
                    h0.up + (h1.up - h0.up) * t};
                const double length = std::sqrt(
                    crossing.east * crossing.east + crossing.north * crossing.north + crossing.up * crossing.up);
                if (length > 0) {
                    crossing = {crossing.east / length, crossing.north / length, crossing.up / length};
                }
                (u0 < 0 ? start : end) = crossing;
            }
            pieces.push_back({SkyPosition(start).point, SkyPosition(end).point});
        }
        // Reusing the end as the next start makes neighbouring pieces meet in the identical point.
        h0 = h1;
    }
    return pieces;
}

double SkyFrame::sunAltitude() const
{
    const double d = daysSinceJ2000;
    const double g = positiveRemainder(357.529 + 0.98560028 * d, 360.0) * radians;
    // The two sine terms correct the mean longitude for the Sun's uneven motion along the
    // ecliptic.
    const double L = (280.459 + 0.98564736 * d + 1.915 * std::sin(g) + 0.020 * std::sin(2 * g)) * radians;
    const double epsilon = (23.439 - 0.00000036 * d) * radians;
    // atan2 keeps the quadrant, which a plain arctangent would lose.
    const double alpha = std::atan2(std::cos(epsilon) * std::sin(L), std::cos(L));
    const double delta = std::asin(std::sin(epsilon) * std::sin(L));
    // The hour angle may be negative or exceed a full turn, because just its cosine is used. When
    // it is 0, latitude 50 and declination 20 give an altitude of 60.
    const double H = localSiderealTime * radians - alpha;
    const double phi = latitude * radians;
    const double sine = std::sin(phi) * std::sin(delta) + std::cos(phi) * std::cos(delta) * std::cos(H);
    return std::asin(std::clamp(sine, -1.0, 1.0)) / radians;
}

// Catalogue records are copied into the snapshot, so the result stays usable without the
// catalogue.
StarMapSnapshot StarMapSnapshot::compute(const StarCatalog& catalog, Date date, double latitude, double longitude)
{
    const SkyFrame frame(date, latitude, longitude);
    StarMapSnapshot snapshot;
    snapshot.stars.reserve(catalog.stars.size());
    for (const auto& star : catalog.stars) {
        snapshot.stars.push_back({star, SkyPosition(frame.horizon(star.ra, star.dec))});
    }
    snapshot.constellations.reserve(catalog.constellations.size());
    for (const auto& constellation : catalog.constellations) {
        SkyConstellation sky{
            constellation, SkyPosition(frame.horizon(constellation.label[0], constellation.label[1])), {}};
        for (const auto& line : constellation.lines) {
            // Starting at 1 pairs each point with its predecessor: four points give three joins,
            // and an empty or single-point line gives none.
            for (std::size_t i = 1; i < line.size(); ++i) {
                auto pieces = frame.visibleSegments(line[i - 1], line[i]);
                sky.paths.insert(sky.paths.end(), pieces.begin(), pieces.end());
            }
        }
        snapshot.constellations.push_back(std::move(sky));
    }
    snapshot.sunAltitude = frame.sunAltitude();
    return snapshot;
}

} // namespace quillfen
