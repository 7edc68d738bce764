#pragma once

#include <algorithm>

namespace quillfen {

// Geometry of the desktop in the dashboard's own coordinates: points, origin at the bottom-left corner
// of the primary screen, y growing upwards. Every placement rule and every stored position is written
// in these terms; ScreenCoordinateSpace converts to and from the window system's coordinates.
struct ScreenPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct ScreenSize {
    double width = 0;
    double height = 0;

    friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

struct ScreenRect {
    ScreenPoint origin;
    ScreenSize size;

    constexpr ScreenRect() = default;
    constexpr ScreenRect(ScreenPoint origin_, ScreenSize size_)
        : origin(origin_)
        , size(size_)
    {
    }
    constexpr ScreenRect(double x, double y, double width, double height)
        : origin{x, y}
        , size{width, height}
    {
    }

    constexpr double minX() const { return origin.x; }
    constexpr double minY() const { return origin.y; }
    constexpr double maxX() const { return origin.x + size.width; }
    constexpr double maxY() const { return origin.y + size.height; }
    constexpr double midX() const { return origin.x + size.width / 2; }
    constexpr double midY() const { return origin.y + size.height / 2; }
    constexpr double width() const { return size.width; }
    constexpr double height() const { return size.height; }

    // An empty rectangle (no width or no height) has no interior.
    constexpr bool isEmpty() const { return !(size.width > 0) || !(size.height > 0); }

    // Whether the two rectangles share interior (touching edges do not count).
    constexpr bool intersects(const ScreenRect& other) const
    {
        if (isEmpty() || other.isEmpty()) {
            return false;
        }
        return std::max(minX(), other.minX()) < std::min(maxX(), other.maxX())
            && std::max(minY(), other.minY()) < std::min(maxY(), other.maxY());
    }

    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

} // namespace quillfen
