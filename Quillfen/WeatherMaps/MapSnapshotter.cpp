/*
 * Draws plain land and sea maps from a coastline file and places coordinates on the result. The
 * constructor reads the whole file into rings of map points, each with its bounding box; snapshot
 * then scales the rings that touch the requested rectangle into an image. The returned MapSnapshot
 * keeps that rectangle, which its point method uses to turn a latitude and longitude into a pixel
 * position. A file that fails any check leaves no rings, and every snapshot call then reports an
 * error.
 */
#include "Quillfen/WeatherMaps/MapSnapshotter.h"

#include "Quillfen/WeatherMaps/WeatherMapsFiles.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace quillfen {

namespace {

// The colours of the standard map before it is muted and turned grey.
const QColor seaColour(166, 198, 222);
const QColor landColour(242, 239, 233);

constexpr std::size_t maximumDataFileBytes = 16u * 1024u * 1024u;

// Reads little-endian unsigned numbers in sequence. The first read past the end clears ok, and
// later reads return 0 without moving, so callers may check once after several reads.
struct Reader {
    const std::string& data;
    std::size_t at = 0;
    bool ok = true;

    std::uint64_t take(std::size_t octets)
    {
        // The subtraction cannot wrap, because the position never passes the end of the data.
        if (!ok || data.size() - at < octets) {
            ok = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < octets; ++i) {
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[at + i])) << (8 * i);
        }
        at += octets;
        return value;
    }
};

std::string programFolder()
{
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string();
}

} // namespace

// Shifts the point by whole worlds until it lies within half a world of the rectangle's middle, so
// that a place just across the antimeridian lands beside the area and not a world away.
QPointF MapSnapshot::point(double latitude, double longitude) const
{
    MapPoint p = mapPoint(latitude, longitude);
    const double middle = rect.x + rect.width / 2;
    while (p.x - middle > mapPointsPerWorld / 2) {
        p.x -= mapPointsPerWorld;
    }
    while (middle - p.x > mapPointsPerWorld / 2) {
        p.x += mapPointsPerWorld;
    }
    const double width = rect.width > 0 ? rect.width : 1;
    const double height = rect.height > 0 ? rect.height : 1;
    return {(p.x - rect.x) / width * image.width(), (p.y - rect.y) / height * image.height()};
}

CoastlineMapSnapshotter::CoastlineMapSnapshotter(const std::string& dataFile)
{
    m_loaded = load(dataFile);
    if (!m_loaded) {
        // A failed load may have stored some rings already; they are dropped so that no partial
        // map remains.
        m_rings.clear();
    }
}

// Built on first use from the first candidate path that is a regular file, then kept for the life
// of the process.
CoastlineMapSnapshotter& CoastlineMapSnapshotter::shared()
{
    static auto* snapshotter = [] {
        const std::string name = "gshhg-low-coastlines.bin";
        const std::string folder = programFolder();
        for (const std::string& candidate : {folder + "/../share/quillfen/" + name,
                 std::string(QUILLFEN_COASTLINE_INSTALL_PATH), std::string(QUILLFEN_COASTLINE_BUILD_PATH)}) {
            std::error_code error;
            if (std::filesystem::is_regular_file(candidate, error)) {
                return new CoastlineMapSnapshotter(candidate);
            }
        }
        return new CoastlineMapSnapshotter(std::string());
    }();
    return *snapshotter;
}

bool CoastlineMapSnapshotter::load(const std::string& dataFile)
{
    const auto contents = readWeatherMapsFile(dataFile, maximumDataFileBytes);
    if (!contents || contents->size() < 20 || std::memcmp(contents->data(), "QFCOAST1", 8) != 0) {
        return false;
    }
    Reader reader{*contents, 8};
    const auto binMinutes = reader.take(4);
    const auto binsPerRow = reader.take(4);
    const auto ringCount = reader.take(4);
    // The bins of a row must span the full circle exactly: 1200 minutes times 18 bins is 21600, or
    // 360 degrees.
    if (!reader.ok || binMinutes == 0 || binsPerRow == 0 || binMinutes * binsPerRow != 360 * 60) {
        return false;
    }
    const double binDegrees = static_cast<double>(binMinutes) / 60;
    // Every ring takes at least six octets, so the count is bounded by the file's size.
    if (ringCount > contents->size() / 6) {
        return false;
    }
    m_rings.reserve(static_cast<std::size_t>(ringCount));
    for (std::uint64_t r = 0; r < ringCount; ++r) {
        const auto bin = reader.take(2);
        const auto pointCount = reader.take(4);
        // Each point takes four octets, so this bounds the reservation below by what the file can
        // still hold.
        if (!reader.ok || pointCount > (contents->size() - reader.at) / 4) {
            return false;
        }
        // Bins run eastward from longitude 0 and row by row southward from the north pole. With
        // 20-degree bins, bin 20 is column 2 of row 1: west edge 40, south edge 50.
        double west = static_cast<double>(bin % binsPerRow) * binDegrees;
        if (west >= 180) {
            west -= 360;
        }
        const double south = 90 - static_cast<double>(bin / binsPerRow + 1) * binDegrees;
        if (south < -90) {
            return false;
        }
        // The box starts inside out, so that the first point sets all four sides.
        Ring ring{{}, mapPointsPerWorld, mapPointsPerWorld, -mapPointsPerWorld, -mapPointsPerWorld};
        ring.points.reserve(static_cast<std::size_t>(pointCount));
        for (std::uint64_t p = 0; p < pointCount; ++p) {
            // Offsets are fractions of the bin: 0 is its west or south edge, 65535 the opposite
            // one.
            const double x = static_cast<double>(reader.take(2)) / 65535 * binDegrees;
            const double y = static_cast<double>(reader.take(2)) / 65535 * binDegrees;
            const MapPoint point = mapPoint(south + y, west + x);
            ring.points.emplace_back(point.x, point.y);
            ring.minX = std::min(ring.minX, point.x);
            ring.maxX = std::max(ring.maxX, point.x);
            ring.minY = std::min(ring.minY, point.y);
            ring.maxY = std::max(ring.maxY, point.y);
        }
        if (!reader.ok) {
            return false;
        }
        // Fewer than three points enclose no area; such a ring is read past but not kept.
        if (ring.points.size() >= 3) {
            m_rings.push_back(std::move(ring));
        }
    }
    // Leftover octets count as damage, so the file must end exactly after its last ring.
    return reader.at == contents->size();
}

Result<MapSnapshot, WeatherMapsURLError> CoastlineMapSnapshotter::snapshot(const MapRect& rect, PictureSize size)
{
    if (!m_loaded) {
        return Failure(WeatherMapsURLError{WeatherMapsURLError::Code::resourceUnavailable, "no coastline data"});
    }
    const int width = std::max(1, static_cast<int>(std::lround(size.width)));
    const int height = std::max(1, static_cast<int>(std::lround(size.height)));
    // The negated comparisons also refuse NaN, which a plain "<= 0" would let through.
    if (!(rect.width > 0) || !(rect.height > 0) || !std::isfinite(rect.x) || !std::isfinite(rect.y) || width > 8192
        || height > 8192) {
        return Failure(WeatherMapsURLError{WeatherMapsURLError::Code::resourceUnavailable, "no such map area"});
    }
    MapSnapshot snapshot{QImage(width, height, QImage::Format_ARGB32_Premultiplied), rect};
    // A new QImage has undefined pixels; the fill sets them all, and land is painted over it.
    snapshot.image.fill(seaColour);
    const double scaleX = width / rect.width;
    const double scaleY = height / rect.height;
    QPainterPath land;
    // All rings share one path, so a ring inside another, such as a lake, is left as sea.
    land.setFillRule(Qt::OddEvenFill);
    // The rectangle may reach beyond the antimeridian: each world copy that it overlaps is drawn.
    for (double shift = -mapPointsPerWorld; shift <= mapPointsPerWorld; shift += mapPointsPerWorld) {
        // A rectangle from 0.9 to 1.1 worlds becomes -0.1 to 0.1 at a shift of one world, which
        // brings in the rings at the world's western edge.
        const double left = rect.x - shift;
        const double right = left + rect.width;
        for (const Ring& ring : m_rings) {
            if (ring.maxX < left || ring.minX > right || ring.maxY < rect.y || ring.minY > rect.y + rect.height) {
                continue;
            }
            QPolygonF polygon;
            polygon.reserve(static_cast<qsizetype>(ring.points.size()));
            for (const QPointF& p : ring.points) {
                polygon.append(QPointF((p.x() - left) * scaleX, (p.y() - rect.y) * scaleY));
            }
            land.addPolygon(polygon);
            land.closeSubpath();
        }
    }
    QPainter painter(&snapshot.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(landColour);
    painter.drawPath(land);
    painter.end();
    return snapshot;
}

} // namespace quillfen
