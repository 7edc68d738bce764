/*
 * Turns temperature history into line series and paints them as a chart with grid, time axis,
 * cutoff rule and legend. temperatureChartSeries groups the points by segment, and
 * paintTemperatureChart takes such series, finds the ranges, reserves room for the labels and maps
 * time and temperature to pixels. Each series is then thinned, joined by a spline or straight
 * pieces, and converted to column spans that fillColumnSpans paints as pixel rectangles. The order
 * of painting matters: grid first, then the lines, then the cutoff rule on top. The painter's
 * state is restored on each way out that follows the save.
 */
#include "Quillfen/SystemCards/Views/TemperatureChartPainter.h"

#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include "Quillfen/Foundation/Formatting.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillfen {

namespace {

// Looks the text up in the TemperatureHistoryView translation context; Qt returns the English text
// itself when there is no translation.
QString localized(const char* english)
{
    return QCoreApplication::translate("TemperatureHistoryView", english);
}

// Evenly spaced round values (1, 2 or 5 times a power of ten) that cover [low, high] in about
// `count` steps.
double niceStep(double span, int count)
{
    // A span of 17 in 5 steps gives a raw step of 3.4 and a power of 1; 1 and 2 are too small, so
    // the step is 5. The span has to be above zero, because its logarithm is taken.
    const double raw = span / std::max(count, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (raw <= factor * power) {
            return factor * power;
        }
    }
    return 10 * power;
}

// The time between the labels of the time axis, in seconds: the first step that gives at most
// `count` labels.
double timeStep(double span, int count)
{
    // Six hours with room for 4 labels: hourly steps would give 6, two-hourly ones give 3, so the
    // step is 7200. Spans too long for the whole table fall back to 30 days, whatever the count.
    static const double steps[]
        = {60, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400, 172800, 345600, 604800, 1209600};
    for (const double step : steps) {
        if (span / step <= count) {
            return step;
        }
    }
    return 2592000;
}

QColor modeColor(const TemperatureChartData& data, TemperatureChartMode mode)
{
    switch (mode) {
    case TemperatureChartMode::monitoring:
        return data.monitoringColor;
    case TemperatureChartMode::sessionLidOpen:
        return data.lidOpenColor;
    case TemperatureChartMode::sessionLidClosed:
        return data.lidClosedColor;
    }
    // Reached only by a value outside the three enumerators.
    return data.monitoringColor;
}

QFont chartFont(double pixelSize)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(static_cast<int>(pixelSize));
    return font;
}

} // namespace

// A new series starts when a point's segment differs from the index of the current series, so
// segments have to be numbered from 0 without gaps and arrive in order. Each series takes the mode
// of its first point. Samples without a battery temperature add no point but still open their
// series, which keeps the numbering in step; a series can therefore be empty.
std::vector<TemperatureChartSeries> temperatureChartSeries(
    const TemperatureHistory& history, const std::vector<TemperatureChartPoint>& points)
{
    std::vector<TemperatureChartSeries> series;
    for (const TemperatureChartPoint& point : points) {
        if (series.empty() || point.segment != static_cast<std::int64_t>(series.size()) - 1) {
            series.push_back({point.mode, {}});
        }
        const TemperatureSample& sample = history[point.sample];
        if (sample.batteryCelsius) {
            series.back().points.push_back({sample.recordedAt.sinceReference, *sample.batteryCelsius});
        }
    }
    return series;
}

// Fully covered pixels get the plain colour, and partly covered ones at the two ends get it with
// alpha scaled by their coverage. A span from 2.3 to 5.6 fills rows 3 and 4, then row 2 at 0.7 and
// row 5 at 0.6. This gives soft edges although antialiasing is off.
void fillColumnSpans(QPainter& painter, const std::vector<ColumnSpan>& spans, const QColor& color)
{
    // Whole pixels as plain rectangles: no rasteriser, no stroker.
    const bool antialiasing = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QPainter::CompositionMode mode = painter.compositionMode();
    // The translucent end pixels have to blend with the grid beneath them. The caller's mode and
    // antialiasing hint are put back at the end.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QColor edge = color;
    const float alpha = color.alphaF();
    for (const ColumnSpan& span : spans) {
        const int x = static_cast<int>(span.column);
        const double top = std::ceil(span.top);
        const double bottom = std::floor(span.bottom);
        if (bottom > top) {
            painter.fillRect(QRect(x, static_cast<int>(top), 1, static_cast<int>(bottom - top)), color);
        }
        if (top > span.top) {
            edge.setAlphaF(alpha * static_cast<float>(std::min(1.0, top - span.top)));
            painter.fillRect(QRect(x, static_cast<int>(top) - 1, 1, 1), edge);
        }
        if (span.bottom > bottom) {
            edge.setAlphaF(alpha * static_cast<float>(std::min(1.0, span.bottom - bottom)));
            painter.fillRect(QRect(x, static_cast<int>(bottom), 1, 1), edge);
        }
    }
    painter.setCompositionMode(mode);
    painter.setRenderHint(QPainter::Antialiasing, antialiasing);
}

void paintTemperatureChart(QPainter& painter, const QRectF& bounds, const TemperatureChartData& data)
{
    double tMin = std::numeric_limits<double>::infinity();
    double tMax = -tMin;
    // Starting from the cutoff keeps its rule inside the temperature range even when no reading
    // comes near it.
    double cMin = data.cutoffCelsius;
    double cMax = data.cutoffCelsius;
    for (const auto& series : data.series) {
        for (const PlotPoint& point : series.points) {
            tMin = std::min(tMin, point.x);
            tMax = std::max(tMax, point.x);
            cMin = std::min(cMin, point.y);
            cMax = std::max(cMax, point.y);
        }
    }
    // The minimum is still infinite when no series has a point; nothing is drawn then, not even
    // the axes.
    if (!std::isfinite(tMin)) {
        return;
    }
    // A single sample would give a span of zero and a division by zero in xOf. Half an hour on
    // either side puts it in the middle of a one-hour axis.
    if (tMax - tMin < 60) {
        tMin -= 1800;
        tMax += 1800;
    }
    // The floor of 1 degree keeps the span above zero for niceStep when all values are equal. With
    // values from 28 to 45 the step is 5 and the axis starts at 25; 45 lies exactly on a mark, so
    // another step is added and the axis ends at 50, leaving room above the highest value.
    const double yStep = niceStep(std::max(cMax - cMin, 1.0), 5);
    const double yLow = std::floor(cMin / yStep) * yStep;
    const double yHigh = std::ceil(cMax / yStep) * yStep + (std::fmod(cMax, yStep) == 0 ? yStep : 0);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont labelFont = chartFont(11);
    const QFontMetricsF labels(labelFont);
    painter.setFont(labelFont);

    // Room for the legend below, the time labels above it, and the temperature labels to the left.
    const double legendHeight = labels.height() + 10;
    // The temperature marks in the user's digits and decimal separator ("30,5" in German).
    const auto markText = [&](double value) { return formatDecimal(value, yStep < 1 ? 1 : 0); };
    double labelWidth = labels.horizontalAdvance(localized("°C"));
    // The extra half step keeps the top mark in the loop when repeated addition lands slightly
    // above yHigh. The loop that draws the grid uses the same bounds, so the widest label is
    // measured here.
    for (double value = yLow; value <= yHigh + yStep / 2; value += yStep) {
        labelWidth = std::max(labelWidth, labels.horizontalAdvance(markText(value)));
    }
    const QRectF plot(bounds.left() + labelWidth + 8, bounds.top() + labels.height() + 4,
        bounds.width() - labelWidth - 8, bounds.height() - labels.height() - 4 - labels.height() - 6 - legendHeight);
    // Too small to draw in; the restore matches the save above.
    if (plot.width() < 10 || plot.height() < 10) {
        painter.restore();
        return;
    }
    const auto xOf = [&](double t) { return plot.left() + (t - tMin) / (tMax - tMin) * plot.width(); };
    // Painter coordinates grow downwards, so higher temperatures are subtracted from the bottom
    // edge.
    const auto yOf = [&](double c) { return plot.bottom() - (c - yLow) / (yHigh - yLow) * plot.height(); };

    // Grid and temperature labels.
    painter.setPen(data.axisColor);
    painter.drawText(QPointF(bounds.left(), bounds.top() + labels.ascent()), localized("°C"));
    for (double value = yLow; value <= yHigh + yStep / 2; value += yStep) {
        const double y = yOf(value);
        painter.setPen(QPen(withOpacity(data.axisColor, 0.25), 1));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(data.axisColor);
        const QString text = markText(value);
        painter.drawText(QPointF(plot.left() - 6 - labels.horizontalAdvance(text), y + labels.ascent() / 2 - 1), text);
    }

    // Time labels: times of day, or dates when the steps are whole days.
    const double span = tMax - tMin;
    // One label for every 90 pixels, and at least two: a plot 600 pixels wide allows 6.
    const int maxLabels = std::max(2, static_cast<int>(plot.width() / 90));
    const double step = timeStep(span, maxLabels);
    const auto zoneOffset = [&](double t) {
        return data.timeZone.offsetFromUtc(
            QDateTime::fromSecsSinceEpoch(static_cast<qint64>(Date::fromReference(t).unixTime())));
    };
    // Rounding is done on local time, so the marks fall on multiples of the step in the chart's
    // zone and not in UTC. A local value of 50000 with a step of 21600 starts at 64800.
    double first = std::ceil((tMin + zoneOffset(tMin)) / step) * step;
    for (double local = first; local <= tMax + zoneOffset(tMax); local += step) {
        const double t = local - zoneOffset(local);
        // The zone's offset can differ between the two ends of the axis, so a converted mark can
        // fall outside the range and is skipped.
        if (t < tMin || t > tMax) {
            continue;
        }
        const double x = xOf(t);
        painter.setPen(QPen(withOpacity(data.axisColor, 0.18), 1));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        const QDateTime when = QDateTime::fromSecsSinceEpoch(
            static_cast<qint64>(std::llround(Date::fromReference(t).unixTime())), data.timeZone);
        // A day's mark names the day in the user's words and order ("Mar 6", "6. März").
        const QString text = step >= 86400
            ? formatDateFromSkeleton(Date::fromReference(t), "MMMd", QLocale(), data.timeZone)
            : when.toString(QStringLiteral("HH:mm"));
        painter.setPen(data.axisColor);
        painter.drawText(QPointF(x - labels.horizontalAdvance(text) / 2, plot.bottom() + 4 + labels.ascent()), text);
    }
    painter.setPen(QPen(withOpacity(data.axisColor, 0.5), 1));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());

    // The lines, clipped to the plot.
    painter.setClipRect(plot.adjusted(-2, -2, 2, 2).toAlignedRect());
    // One buffer serves all series; clearing it keeps its memory for the next one.
    std::vector<PlotPoint> placed;
    for (const auto& series : data.series) {
        placed.clear();
        placed.reserve(series.points.size());
        for (const PlotPoint& point : series.points) {
            placed.push_back({xOf(point.x), yOf(point.y)});
        }
        const std::vector<PlotPoint> thinned = decimateForDrawing(placed, 1.0);
        // Sparse points (three pixels apart or more) are joined by the spline; denser ones by straight
        // pieces, which look the same at that spacing.
        const bool sparse = static_cast<double>(thinned.size()) * 3 <= plot.width();
        // On a plot 600 pixels wide, up to 200 thinned points get the spline. The line is 2 pixels
        // wide.
        fillColumnSpans(painter, lineColumnSpans(sparse ? catmullRomPolyline(thinned) : thinned, 2.0),
            modeColor(data, series.mode));
    }
    // The legend lies below the plot and would be clipped away otherwise.
    painter.setClipping(false);

    // The safety cutoff: a dashed red rule with its label above the trailing end.
    const QColor red(255, 59, 48);
    QPen rule(withOpacity(red, 0.65), 1);
    // Dashes are counted in pen widths, here 1 pixel: 5 on, 4 off. The flat cap keeps the dashes
    // from growing into the gaps.
    rule.setDashPattern({5, 4});
    rule.setCapStyle(Qt::FlatCap);
    rule.setJoinStyle(Qt::MiterJoin);
    rule.setMiterLimit(10);
    painter.setPen(rule);
    const double cutoffY = yOf(data.cutoffCelsius);
    painter.drawLine(QPointF(plot.left(), cutoffY), QPointF(plot.right(), cutoffY));
    const QFont small = chartFont(10);
    painter.setFont(small);
    // An invalid colour means none was set, and the label then takes the rule's red.
    painter.setPen(data.cutoffTextColor.isValid() ? data.cutoffTextColor : red);
    const QString cutoffText = localized("Safety cutoff");
    const QFontMetricsF smallMetrics(small);
    // Right-aligned to the plot; the baseline is raised by the descent and 3 pixels so that no
    // letter touches the rule.
    painter.drawText(
        QPointF(plot.right() - smallMetrics.horizontalAdvance(cutoffText), cutoffY - 3 - smallMetrics.descent()),
        cutoffText);

    // Legend: the three modes in their order.
    painter.setFont(labelFont);
    double x = plot.left();
    const double legendY = bounds.bottom() - legendHeight / 2;
    for (const TemperatureChartMode mode : allTemperatureChartModes) {
        // Without an outline the dot stays exactly 8 pixels wide, which the text offset of 12
        // counts on to leave a gap of 4.
        painter.setPen(Qt::NoPen);
        painter.setBrush(modeColor(data, mode));
        painter.drawEllipse(QPointF(x + 4, legendY), 4, 4);
        painter.setPen(data.axisColor);
        const QString text = localized(rawValue(mode));
        painter.drawText(QPointF(x + 12, legendY + labels.ascent() / 2 - 1), text);
        // Moves past the dot, its gap and the text, plus 16 pixels before the next entry, so
        // translated names of different lengths do not overlap.
        x += 12 + labels.horizontalAdvance(text) + 16;
    }
    painter.restore();
}

} // namespace quillfen
