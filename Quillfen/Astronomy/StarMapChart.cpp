/*
 * Maps between chart coordinates and view points, and finds the star under a pointer. A layout
 * built by make already includes the live gestures, so drawing and hit testing agree when they
 * share one; the two free functions turn a finished gesture into stored values.
 */
#include "Quillfen/Astronomy/StarMapChart.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

StarChartLayout StarChartLayout::make(double width, double height, double zoom, ChartPoint center, double magnification,
    double dragWidth, double dragHeight)
{
    StarChartLayout layout;
    layout.width = width;
    layout.height = height;
    // An 800 × 600 view gives 258. The minimum of 1 keeps the divisions below defined for an empty
    // view.
    layout.radius = std::max(std::min(width, height) * 0.43, 1.0);
    layout.zoom = std::clamp(zoom * magnification, 1.0, 4.0);
    // The centre moves against the drag so that the sky follows the pointer: 51.6 points at zoom 2
    // shift it by 0.1. No clamping happens here.
    layout.center
        = {center.x - dragWidth / (layout.radius * layout.zoom), center.y - dragHeight / (layout.radius * layout.zoom)};
    return layout;
}

CanvasPoint StarChartLayout::toScreen(ChartPoint point) const
{
    return {width / 2 + (point.x - center.x) * radius * zoom, height / 2 + (point.y - center.y) * radius * zoom};
}

std::optional<int> StarChartLayout::nearestStar(const StarMapSnapshot& snapshot, CanvasPoint location) const
{
    const SkyStar* best = nullptr;
    double bestDistance = 0;
    for (const auto& star : snapshot.stars) {
        if (star.position.altitude < 0) {
            continue;
        }
        const CanvasPoint p = toScreen(star.position.point);
        const double distance = std::hypot(p.x - location.x, p.y - location.y);
        // The strict comparison keeps the earlier star on a tie.
        if (best == nullptr || distance < bestDistance) {
            best = &star;
            bestDistance = distance;
        }
    }
    if (best == nullptr || bestDistance > selectionDistance) {
        return std::nullopt;
    }
    return best->catalog.id;
}

// Radius and zoom must not be zero.
ChartPoint starChartCenterAfterDrag(ChartPoint center, double dx, double dy, double radius, double zoom)
{
    return {
        std::clamp(center.x - dx / (radius * zoom), -1.0, 1.0), std::clamp(center.y - dy / (radius * zoom), -1.0, 1.0)};
}

double starChartZoomAfterPinch(double zoom, double scale)
{
    return std::clamp(zoom * scale, 1.0, 4.0);
}

} // namespace quillfen
