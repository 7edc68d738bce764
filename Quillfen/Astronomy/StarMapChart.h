#pragma once

#include "Quillfen/Astronomy/OrbitalAtlasGeometry.h"
#include "Quillfen/Astronomy/SkyProjection.h"

#include <optional>

namespace quillfen {

// How the star chart lies in a view of `width` × `height` points: the horizon circle's radius at
// zoom 1 (at least 1 point), the effective zoom and centre, and the mapping of chart points.
struct StarChartLayout {
    static constexpr double selectionDistance = 12;

    double width = 0;
    double height = 0;
    double radius = 1;
    double zoom = 1;
    ChartPoint center;

    // `zoom` and `center` are the state's; `magnification` and the drag translation the live gestures'.
    static StarChartLayout make(double width, double height, double zoom, ChartPoint center, double magnification = 1,
        double dragWidth = 0, double dragHeight = 0);

    CanvasPoint toScreen(ChartPoint point) const;
    // The star at or above the horizon nearest to `location` (the earlier one on equal distances)
    // when it lies within 12 points; its catalogue id.
    std::optional<int> nearestStar(const StarMapSnapshot& snapshot, CanvasPoint location) const;
};

// The centre after a drag by (dx, dy) points ends: each coordinate kept within -1…1.
ChartPoint starChartCenterAfterDrag(ChartPoint center, double dx, double dy, double radius, double zoom);
// The zoom after a pinch by `scale` ends, kept within 1…4.
double starChartZoomAfterPinch(double zoom, double scale);

} // namespace quillfen
