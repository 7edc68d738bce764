#pragma once

#include "Quillfen/SystemCards/TemperatureHistoryChart.h"

#include <QColor>
#include <QRectF>
#include <QTimeZone>

#include <vector>

class QPainter;

namespace quillfen {

// One stretch of the line: its mode and its points (seconds since the reference date, °C).
struct TemperatureChartSeries {
    TemperatureChartMode mode = TemperatureChartMode::monitoring;
    std::vector<PlotPoint> points;
};

// What the chart draws: the stretches, the safety cutoff and the colours of the three modes.
struct TemperatureChartData {
    std::vector<TemperatureChartSeries> series;
    double cutoffCelsius = 45;
    QColor monitoringColor;
    QColor lidOpenColor;
    QColor lidClosedColor;
    QColor axisColor; // labels and grid lines
    QColor cutoffTextColor; // the safety cutoff's label (the cutoff's red where not given)
    QTimeZone timeZone = QTimeZone::systemTimeZone(); // of the time labels
};

// The stretches of the chart points, each a series of its own.
std::vector<TemperatureChartSeries> temperatureChartSeries(
    const TemperatureHistory& history, const std::vector<TemperatureChartPoint>& points);

// Draws the chart into `bounds`: grid, axes with their labels ("°C" on the temperature axis), the
// line of each stretch, the dashed red safety cutoff with its label, and the legend below. A dense
// stretch is thinned to its extremes per pixel column first, so the work per frame follows the
// chart's width, not the sample count; a sparse one is drawn as a centripetal Catmull-Rom spline.
// Lines are filled as column spans, never stroked.
void paintTemperatureChart(QPainter& painter, const QRectF& bounds, const TemperatureChartData& data);

// Fills the column spans of a line in `color`, with the partly covered pixel at each end of a span
// drawn in proportion to its coverage (the line's anti-aliasing).
void fillColumnSpans(QPainter& painter, const std::vector<ColumnSpan>& spans, const QColor& color);

} // namespace quillfen
