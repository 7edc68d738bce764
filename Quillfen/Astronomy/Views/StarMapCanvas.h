#pragma once

#include "Quillfen/Astronomy/SkyProjection.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace quillfen {

// One projected sky drawn as a circular chart looking up: the sky disc, the horizon and the 30° and
// 60° rings, the cardinal letters, constellation lines, stars with their glow and names, and the
// selection's highlights. A plain value: each pass starts from its inputs alone.
struct StarMapCanvas {
    static constexpr double cullMargin = 12;

    const StarMapSnapshot* snapshot = nullptr;
    DesktopDashboardPalette palette = DesktopDashboardPalette::darkWallpaper();
    bool showsLines = true;
    bool showsLabels = true;
    std::optional<int> selectedStar;
    std::optional<std::string> selectedConstellation;
    double zoom = 1;
    ChartPoint center;

    // What a pass drew, for tests: the star labels and constellation names in drawing order, and the
    // number of star dots.
    struct Drawn {
        std::vector<QString> starLabels;
        std::vector<QString> constellationLabels;
        int stars = 0;
        int glows = 0;
        int constellationLinePaths = 0;
    };

    Drawn paint(QPainter& painter, const QSizeF& size) const;

    // The star tint: by colour index on a dark wallpaper, the ink on a light one.
    QColor starTint(double colorIndex) const;
    static double starSize(double magnitude);
    static double starOpacity(double magnitude);
};

} // namespace quillfen
