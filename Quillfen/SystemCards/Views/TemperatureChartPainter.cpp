#include "Quillfen/SystemCards/Views/TemperatureChartPainter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillfen {

namespace {

QString localized(const char* english)
{
    return QCoreApplication::translate("TemperatureHistoryView", english);
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}

// Evenly spaced round values (1, 2 or 5 times a power of ten) that cover [low, high] in about
// `count` steps.
double niceStep(double span, int count)
{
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
    static const double steps[] = {60, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400, 172800, 345600,
        604800, 1209600};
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
    return data.monitoringColor;
}

QFont chartFont(double pixelSize)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(static_cast<int>(pixelSize));
    return font;
}

} // namespace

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

void addCatmullRomSpline(QPainterPath& path, const std::vector<PlotPoint>& points)
{
    if (points.empty()) {
        return;
    }
    path.moveTo(points[0].x, points[0].y);
    if (points.size() == 1) {
        return;
    }
    const auto at = [&points](std::ptrdiff_t index) -> PlotPoint {
        const auto last = static_cast<std::ptrdiff_t>(points.size()) - 1;
        // Beyond the ends the line continues straight: mirror the neighbour.
        if (index < 0) {
            return {2 * points[0].x - points[1].x, 2 * points[0].y - points[1].y};
        }
        if (index > last) {
            return {2 * points[last].x - points[last - 1].x, 2 * points[last].y - points[last - 1].y};
        }
        return points[index];
    };
    const auto knot = [](const PlotPoint& a, const PlotPoint& b) {
        // Alpha 0.5: the square root of the distance.
        return std::max(std::sqrt(std::hypot(b.x - a.x, b.y - a.y)), 1e-6);
    };
    for (std::ptrdiff_t i = 0; i + 1 < static_cast<std::ptrdiff_t>(points.size()); ++i) {
        const PlotPoint p0 = at(i - 1);
        const PlotPoint p1 = at(i);
        const PlotPoint p2 = at(i + 1);
        const PlotPoint p3 = at(i + 2);
        const double t01 = knot(p0, p1);
        const double t12 = knot(p1, p2);
        const double t23 = knot(p2, p3);
        // Tangents of the centripetal parameterisation, scaled to the middle interval.
        const double m1x = (p2.x - p1.x) + t12 * ((p1.x - p0.x) / t01 - (p2.x - p0.x) / (t01 + t12));
        const double m1y = (p2.y - p1.y) + t12 * ((p1.y - p0.y) / t01 - (p2.y - p0.y) / (t01 + t12));
        const double m2x = (p2.x - p1.x) + t12 * ((p3.x - p2.x) / t23 - (p3.x - p1.x) / (t12 + t23));
        const double m2y = (p2.y - p1.y) + t12 * ((p3.y - p2.y) / t23 - (p3.y - p1.y) / (t12 + t23));
        path.cubicTo(p1.x + m1x / 3, p1.y + m1y / 3, p2.x - m2x / 3, p2.y - m2y / 3, p2.x, p2.y);
    }
}

void paintTemperatureChart(QPainter& painter, const QRectF& bounds, const TemperatureChartData& data)
{
    double tMin = std::numeric_limits<double>::infinity();
    double tMax = -tMin;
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
    if (!std::isfinite(tMin)) {
        return;
    }
    if (tMax - tMin < 60) {
        tMin -= 1800;
        tMax += 1800;
    }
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
    double labelWidth = labels.horizontalAdvance(localized("°C"));
    for (double value = yLow; value <= yHigh + yStep / 2; value += yStep) {
        labelWidth = std::max(labelWidth, labels.horizontalAdvance(QString::number(value, 'f', yStep < 1 ? 1 : 0)));
    }
    const QRectF plot(bounds.left() + labelWidth + 8, bounds.top() + labels.height() + 4,
        bounds.width() - labelWidth - 8, bounds.height() - labels.height() - 4 - labels.height() - 6 - legendHeight);
    if (plot.width() < 10 || plot.height() < 10) {
        painter.restore();
        return;
    }
    const auto xOf = [&](double t) { return plot.left() + (t - tMin) / (tMax - tMin) * plot.width(); };
    const auto yOf = [&](double c) { return plot.bottom() - (c - yLow) / (yHigh - yLow) * plot.height(); };

    // Grid and temperature labels.
    painter.setPen(data.axisColor);
    painter.drawText(QPointF(bounds.left(), bounds.top() + labels.ascent()), localized("°C"));
    for (double value = yLow; value <= yHigh + yStep / 2; value += yStep) {
        const double y = yOf(value);
        painter.setPen(QPen(withAlpha(data.axisColor, 0.25), 1));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(data.axisColor);
        const QString text = QString::number(value, 'f', yStep < 1 ? 1 : 0);
        painter.drawText(QPointF(plot.left() - 6 - labels.horizontalAdvance(text), y + labels.ascent() / 2 - 1), text);
    }

    // Time labels: times of day, or dates when the steps are whole days.
    const double span = tMax - tMin;
    const int maxLabels = std::max(2, static_cast<int>(plot.width() / 90));
    const double step = timeStep(span, maxLabels);
    const auto zoneOffset = [&](double t) {
        return data.timeZone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(Date::fromReference(t).unixTime())));
    };
    double first = std::ceil((tMin + zoneOffset(tMin)) / step) * step;
    for (double local = first; local <= tMax + zoneOffset(tMax); local += step) {
        const double t = local - zoneOffset(local);
        if (t < tMin || t > tMax) {
            continue;
        }
        const double x = xOf(t);
        painter.setPen(QPen(withAlpha(data.axisColor, 0.18), 1));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        const QDateTime when = QDateTime::fromSecsSinceEpoch(
            static_cast<qint64>(std::llround(Date::fromReference(t).unixTime())), data.timeZone);
        const QString text = step >= 86400 ? when.toString(QStringLiteral("MMM d")) : when.toString(QStringLiteral("HH:mm"));
        painter.setPen(data.axisColor);
        painter.drawText(QPointF(x - labels.horizontalAdvance(text) / 2, plot.bottom() + 4 + labels.ascent()), text);
    }
    painter.setPen(QPen(withAlpha(data.axisColor, 0.5), 1));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());

    // The lines, clipped to the plot.
    painter.setClipRect(plot.adjusted(-2, -2, 2, 2));
    std::vector<PlotPoint> placed;
    for (const auto& series : data.series) {
        placed.clear();
        placed.reserve(series.points.size());
        for (const PlotPoint& point : series.points) {
            placed.push_back({xOf(point.x), yOf(point.y)});
        }
        const std::vector<PlotPoint> thinned = decimateForDrawing(placed, 1.0);
        QPen pen(modeColor(data, series.mode), 2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        if (thinned.size() == 1) {
            painter.drawPoint(QPointF(thinned[0].x, thinned[0].y));
            continue;
        }
        if (static_cast<double>(thinned.size()) * 3 <= plot.width()) {
            QPainterPath path;
            addCatmullRomSpline(path, thinned);
            painter.drawPath(path);
        } else {
            // Points closer than three pixels: a curve through them looks the same as the polyline.
            std::vector<QPointF> line;
            line.reserve(thinned.size());
            for (const PlotPoint& point : thinned) {
                line.emplace_back(point.x, point.y);
            }
            painter.drawPolyline(line.data(), static_cast<int>(line.size()));
        }
    }
    painter.setClipping(false);

    // The safety cutoff: a dashed red rule with its label above the trailing end.
    const QColor red(255, 59, 48);
    QPen rule(withAlpha(red, 0.65), 1);
    rule.setDashPattern({5, 4});
    rule.setCapStyle(Qt::FlatCap);
    rule.setJoinStyle(Qt::MiterJoin);
    rule.setMiterLimit(10);
    painter.setPen(rule);
    const double cutoffY = yOf(data.cutoffCelsius);
    painter.drawLine(QPointF(plot.left(), cutoffY), QPointF(plot.right(), cutoffY));
    const QFont small = chartFont(10);
    painter.setFont(small);
    painter.setPen(red);
    const QString cutoffText = localized("Safety cutoff");
    const QFontMetricsF smallMetrics(small);
    painter.drawText(QPointF(plot.right() - smallMetrics.horizontalAdvance(cutoffText), cutoffY - 3 - smallMetrics.descent()),
        cutoffText);

    // Legend: the three modes in their order.
    painter.setFont(labelFont);
    double x = plot.left();
    const double legendY = bounds.bottom() - legendHeight / 2;
    for (const TemperatureChartMode mode : allTemperatureChartModes) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(modeColor(data, mode));
        painter.drawEllipse(QPointF(x + 4, legendY), 4, 4);
        painter.setPen(data.axisColor);
        const QString text = localized(rawValue(mode));
        painter.drawText(QPointF(x + 12, legendY + labels.ascent() / 2 - 1), text);
        x += 12 + labels.horizontalAdvance(text) + 16;
    }
    painter.restore();
}

} // namespace quillfen
