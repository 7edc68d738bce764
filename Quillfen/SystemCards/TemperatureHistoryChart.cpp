/*
 * Prepares temperature history for a chart and its summary. visibleSampleIndices selects the
 * samples in range, and the resulting indices feed temperatureChartPoints and
 * temperatureHistorySummary, so they must be used with the same unchanged history. The remaining
 * functions work on plain plot points: one thins them per column, one smooths them into a curve
 * and one converts a line into vertical spans. They return new vectors and keep no state between
 * calls.
 */
#include "Quillfen/SystemCards/TemperatureHistoryChart.h"

#include "core/CLocaleNumbers.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quillfen {

namespace {

QString localized(const char* english)
{
    return QCoreApplication::translate("TemperatureHistoryView", english);
}

} // namespace

const char* rawValue(TemperatureHistoryRange range)
{
    switch (range) {
    case TemperatureHistoryRange::hour:
        return "1 Hour";
    case TemperatureHistoryRange::sixHours:
        return "6 Hours";
    case TemperatureHistoryRange::day:
        return "24 Hours";
    case TemperatureHistoryRange::week:
        return "7 Days";
    case TemperatureHistoryRange::month:
        return "30 Days";
    }
    // The same fallback as in duration below, so a value outside the listed ranges is both
    // labelled and measured as one day.
    return "24 Hours";
}

double duration(TemperatureHistoryRange range)
{
    switch (range) {
    case TemperatureHistoryRange::hour:
        return 3'600;
    case TemperatureHistoryRange::sixHours:
        return 21'600;
    case TemperatureHistoryRange::day:
        return 86'400;
    case TemperatureHistoryRange::week:
        return 604'800;
    case TemperatureHistoryRange::month:
        return 2'592'000;
    }
    return 86'400;
}

const char* rawValue(TemperatureChartMode mode)
{
    switch (mode) {
    case TemperatureChartMode::monitoring:
        return "Monitoring";
    case TemperatureChartMode::sessionLidOpen:
        return "Session · Lid open";
    case TemperatureChartMode::sessionLidClosed:
        return "Session · Lid closed";
    }
    return "Monitoring";
}

TemperatureChartMode chartMode(const TemperatureSample& sample)
{
    // The lid matters only during a session: a closed lid without one is still monitoring.
    if (!sample.sessionActive) {
        return TemperatureChartMode::monitoring;
    }
    return sample.lidClosed ? TemperatureChartMode::sessionLidClosed : TemperatureChartMode::sessionLidOpen;
}

std::vector<std::size_t> visibleSampleIndices(
    const TemperatureHistory& history, TemperatureHistoryRange range, Date now)
{
    // The cutoff is inclusive, so with the hour range a sample exactly 3600 seconds old stays
    // visible. There is no upper limit, so a sample dated after now is visible as well. The
    // indices keep the history's order.
    const Date cutoff = now - duration(range);
    std::vector<std::size_t> visible;
    for (std::size_t index = 0; index < history.size(); ++index) {
        const TemperatureSample& sample = history[index];
        // A reading that is not a number is no reading: it would poison the axis and the low and high.
        if (sample.recordedAt >= cutoff && sample.batteryCelsius && std::isfinite(*sample.batteryCelsius)) {
            visible.push_back(index);
        }
    }
    return visible;
}

std::vector<TemperatureChartPoint> temperatureChartPoints(
    const TemperatureHistory& history, std::span<const std::size_t> visible)
{
    std::vector<TemperatureChartPoint> points;
    points.reserve(visible.size());
    std::int64_t segment = 0;
    std::optional<TemperatureChartMode> previous;
    for (std::size_t at = 0; at < visible.size(); ++at) {
        const TemperatureChartMode mode = chartMode(history[visible[at]]);
        // When the mode changes, the previous sample is repeated in the new mode and segment, so
        // that the new piece of line starts where the old one ended. Samples 4, 5 and 6 with modes
        // monitoring, monitoring and lid open give 4 and 5 in segment 0, then 5 and 6 in segment
        // 1. Returning to an earlier mode opens another segment and does not rejoin the old one.
        if (previous && *previous != mode) {
            ++segment;
            points.push_back({visible[at - 1], mode, segment});
        }
        points.push_back({visible[at], mode, segment});
        previous = mode;
    }
    return points;
}

std::string chartPointId(const TemperatureHistory& history, const TemperatureChartPoint& point)
{
    // A sample at a mode change appears in two segments, so its id alone would not be unique. The
    // segment number tells the two points apart.
    return history[point.sample].id.toString() + "-" + std::to_string(point.segment);
}

QString celsiusText(std::optional<double> celsius)
{
    if (!celsius || !std::isfinite(*celsius)) {
        return QStringLiteral("—");
    }
    char buffer[64];
    formatCNumbers(buffer, sizeof buffer, "%.1f", *celsius);
    return QString::fromLatin1(buffer) + QStringLiteral(" °C");
}

TemperatureHistorySummary temperatureHistorySummary(const TemperatureHistory& history,
    std::span<const std::size_t> visible, const std::optional<TemperatureSample>& latest)
{
    TemperatureHistorySummary summary;
    std::optional<double> low;
    std::optional<double> high;
    for (const std::size_t index : visible) {
        // Read without a check: every index must refer to a sample that has a reading, which
        // visibleSampleIndices guarantees.
        const double value = *history[index].batteryCelsius;
        low = low ? std::min(*low, value) : value;
        high = high ? std::max(*high, value) : value;
    }
    summary.low = celsiusText(low);
    summary.high = celsiusText(high);
    // The current value and thermal state come from latest, which need not be among the visible
    // samples. The current value can therefore lie outside the low and high.
    summary.current = celsiusText(latest ? latest->batteryCelsius : std::nullopt);
    if (latest) {
        std::string name(rawValue(latest->thermalState));
        if (!name.empty()) {
            // The conversion to unsigned char is required because toupper is undefined for
            // negative values other than EOF. The capitalised word, not the raw one, is the key
            // for the translation.
            name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        }
        summary.thermalState = localized(name.c_str());
    } else {
        summary.thermalState = QStringLiteral("—");
    }
    return summary;
}

// Reduces each run of points in the same column to at most four: the first, lowest, highest and
// last, so that peaks survive. Heights 5, 9, 7, 2, 4 in one column become 5, 9, 2, 4. Only
// neighbouring points are grouped, so they should be ordered by x, and columnWidth must be above
// zero.
std::vector<PlotPoint> decimateForDrawing(std::span<const PlotPoint> points, double columnWidth)
{
    std::vector<PlotPoint> kept;
    kept.reserve(std::min<std::size_t>(points.size(), 4096));
    std::size_t start = 0;
    while (start < points.size()) {
        const double column = std::floor(points[start].x / columnWidth);
        std::size_t end = start + 1;
        std::size_t lowest = start;
        std::size_t highest = start;
        while (end < points.size() && std::floor(points[end].x / columnWidth) == column) {
            if (points[end].y < points[lowest].y) {
                lowest = end;
            }
            if (points[end].y > points[highest].y) {
                highest = end;
            }
            ++end;
        }
        const std::size_t last = end - 1;
        // Putting the earlier of the two extremes first keeps the points in their original order.
        // The indices then never decrease, so comparing with the previous one is enough to drop
        // repeats: a column with a single point lists it four times and keeps it once.
        std::array<std::size_t, 4> order{start, std::min(lowest, highest), std::max(lowest, highest), last};
        // The size is an index no point has, so the first point of a column is always kept.
        std::size_t previous = points.size();
        for (const std::size_t index : order) {
            if (index != previous) {
                kept.push_back(points[index]);
                previous = index;
            }
        }
        start = end;
    }
    return kept;
}

// Draws a smooth curve through every input point, with straight pieces about step long. step must
// be above zero.
std::vector<PlotPoint> catmullRomPolyline(std::span<const PlotPoint> points, double step)
{
    // The mirroring below needs two points, so shorter input is returned unchanged.
    if (points.size() < 2) {
        return {points.begin(), points.end()};
    }
    const auto last = static_cast<std::ptrdiff_t>(points.size()) - 1;
    const auto at = [&points, last](std::ptrdiff_t index) -> PlotPoint {
        // Beyond the ends the line continues straight: mirror the neighbour.
        if (index < 0) {
            return {2 * points[0].x - points[1].x, 2 * points[0].y - points[1].y};
        }
        if (index > last) {
            return {2 * points[last].x - points[last - 1].x, 2 * points[last].y - points[last - 1].y};
        }
        return points[static_cast<std::size_t>(index)];
    };
    // The lower limit keeps the divisions below away from zero when neighbouring points coincide.
    const auto knot = [](const PlotPoint& a, const PlotPoint& b) {
        // Alpha 0.5: the square root of the distance.
        return std::max(std::sqrt(std::hypot(b.x - a.x, b.y - a.y)), 1e-6);
    };
    // The first point is added once here and each interval adds only what follows its start, so
    // points shared by two intervals are not doubled.
    std::vector<PlotPoint> line{points[0]};
    for (std::ptrdiff_t i = 0; i < last; ++i) {
        const PlotPoint p0 = at(i - 1);
        const PlotPoint p1 = at(i);
        const PlotPoint p2 = at(i + 1);
        const PlotPoint p3 = at(i + 2);
        const double t01 = knot(p0, p1);
        const double t12 = knot(p1, p2);
        const double t23 = knot(p2, p3);
        // Tangents of the centripetal parameterisation, scaled to the middle interval, as the
        // control points of one cubic Bézier piece from p1 to p2.
        const double m1x = (p2.x - p1.x) + t12 * ((p1.x - p0.x) / t01 - (p2.x - p0.x) / (t01 + t12));
        const double m1y = (p2.y - p1.y) + t12 * ((p1.y - p0.y) / t01 - (p2.y - p0.y) / (t01 + t12));
        const double m2x = (p2.x - p1.x) + t12 * ((p3.x - p2.x) / t23 - (p3.x - p1.x) / (t12 + t23));
        const double m2y = (p2.y - p1.y) + t12 * ((p3.y - p2.y) / t23 - (p3.y - p1.y) / (t12 + t23));
        // A third of the tangent is the offset that turns end tangents into Bézier control points.
        // If all three knot distances are equal, m1 reduces to (p2 - p0) / 2, the ordinary
        // Catmull-Rom tangent.
        const PlotPoint c1{p1.x + m1x / 3, p1.y + m1y / 3};
        const PlotPoint c2{p2.x - m2x / 3, p2.y - m2y / 3};
        const double length = std::hypot(p2.x - p1.x, p2.y - p1.y);
        // The number of pieces comes from the straight distance: length 10 with step 4 gives 3.
        // Coincident points still get one piece, and 64 limits the work for a long interval.
        const int pieces = std::clamp(static_cast<int>(std::ceil(length / step)), 1, 64);
        for (int piece = 1; piece <= pieces; ++piece) {
            const double t = double(piece) / pieces;
            const double u = 1 - t;
            const double a = u * u * u;
            const double b = 3 * u * u * t;
            const double c = 3 * u * t * t;
            const double d = t * t * t;
            // The last piece uses p2 itself instead of the computed position, so rounding cannot
            // move the curve off an input point.
            line.push_back(piece == pieces
                    ? p2
                    : PlotPoint{a * p1.x + b * c1.x + c * c2.x + d * p2.x, a * p1.y + b * c1.y + c * c2.y + d * p2.y});
        }
    }
    return line;
}

// Gives the vertical extent of the line for each whole-number column it touches, widened by half
// the line width above and below. The points should run from left to right, apart from small turns
// back.
std::vector<ColumnSpan> lineColumnSpans(std::span<const PlotPoint> points, double lineWidth)
{
    if (points.empty()) {
        return {};
    }
    const double left = std::floor(points.front().x);
    // Both end columns count: x from 2.3 to 5.7 gives left 2 and 4 columns. The lower limit of
    // zero leaves at least one column even if the last point lies left of the first.
    const auto columns = static_cast<std::size_t>(std::max(0.0, std::floor(points.back().x) - left)) + 1;
    // The infinities mark a column as untouched, and the first height covered replaces both.
    std::vector<double> top(columns, std::numeric_limits<double>::infinity());
    std::vector<double> bottom(columns, -std::numeric_limits<double>::infinity());
    const auto cover = [&](double x, double y) {
        // A curve that turns back can reach beyond its end points. Clamping counts such a point in
        // the nearest edge column and keeps the index within the vectors.
        const double place = std::clamp(std::floor(x) - left, 0.0, static_cast<double>(columns - 1));
        const auto column = static_cast<std::size_t>(place);
        top[column] = std::min(top[column], y);
        bottom[column] = std::max(bottom[column], y);
    };
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        // Left to right (a curve may turn back a little where it bends hard).
        const PlotPoint a = points[i].x <= points[i + 1].x ? points[i] : points[i + 1];
        const PlotPoint b = points[i].x <= points[i + 1].x ? points[i + 1] : points[i];
        cover(a.x, a.y);
        cover(b.x, b.y);
        // Where the segment crosses a column edge, its height there belongs to the columns on both sides.
        const double dx = b.x - a.x;
        // Example: from (0.5, 0) to (2.5, 4) the edges 1 and 2 are crossed at heights 1 and 3.
        // Columns 0, 1 and 2 then cover 0 to 1, 1 to 3 and 3 to 4, so neighbouring spans meet
        // without a gap.
        for (double edge = std::floor(a.x) + 1; dx > 0 && edge <= b.x; edge += 1) {
            const double y = a.y + (b.y - a.y) * (edge - a.x) / dx;
            // Half a unit back falls in the column left of the edge, and the edge itself belongs
            // to the column on its right.
            cover(edge - 0.5, y);
            cover(edge, y);
        }
    }
    // With a single point the loop above does not run, so this call is what gives that point a
    // span.
    cover(points.back().x, points.back().y);
    const double half = lineWidth / 2;
    std::vector<ColumnSpan> spans;
    spans.reserve(columns);
    for (std::size_t column = 0; column < columns; ++column) {
        // Columns that received no finite height are left out, so the result can hold fewer spans
        // than there are columns.
        if (std::isfinite(top[column])) {
            spans.push_back({left + static_cast<double>(column), top[column] - half, bottom[column] + half});
        }
    }
    return spans;
}

} // namespace quillfen
