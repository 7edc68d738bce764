#pragma once

#include "core/astronomy/PlanetaryEphemeris.h"

#include <QColor>
#include <QSizeF>

#include <vector>

class QPainter;

namespace quillfen {

// The schematic solar system of the orbital atlas: a faint star field, the eight orbits as inclined
// circles of fixed display radius, the Sun, the planets in their true heliocentric directions with
// their names, the selected planet's highlight and the Moon beside Earth. A plain value: it draws its
// inputs and keeps nothing.
struct PlanetaryOrbitCanvas {
    std::vector<PlanetaryPosition> positions;
    double lunarPhaseFraction = 0;
    SolarSystemBody selectedBody = SolarSystemBody::earth;
    QColor ink = Qt::white;
    double zoomScale = 1;
    double yawDegrees = -18;
    double tiltDegrees = 42;

    void paint(QPainter& painter, const QSizeF& size) const;
};

} // namespace quillfen
