#pragma once

#include "core/astronomy/LunarCalculator.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace quillfen {

// The lit part of the disc in `rect` as a path of 146 points (see moonIlluminatedOutline).
QPainterPath moonIlluminatedPath(const QRectF& rect, double illumination, bool isWaxing);

// The drawn Moon: a dark disc, the lit part with faint craters, an outline in the ink and a soft rim,
// inset 2 points in `frame`, with a faint shadow in the ink.
void paintMoonPhaseGraphic(
    QPainter& painter, const QRectF& frame, double illumination, LunarDirection direction, const QColor& ink);

} // namespace quillfen
