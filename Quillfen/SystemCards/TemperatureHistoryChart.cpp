#include "Quillfen/SystemCards/TemperatureHistoryChart.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdio>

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
    if (!sample.sessionActive) {
        return TemperatureChartMode::monitoring;
    }
    return sample.lidClosed ? TemperatureChartMode::sessionLidClosed : TemperatureChartMode::sessionLidOpen;
}

std::vector<std::size_t> visibleSampleIndices(const TemperatureHistory& history, TemperatureHistoryRange range, Date now)
{
    const Date cutoff = now - duration(range);
    std::vector<std::size_t> visible;
    for (std::size_t index = 0; index < history.size(); ++index) {
        const TemperatureSample& sample = history[index];
        if (sample.recordedAt >= cutoff && sample.batteryCelsius) {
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
    return history[point.sample].id.toString() + "-" + std::to_string(point.segment);
}

QString celsiusText(std::optional<double> celsius)
{
    if (!celsius) {
        return QStringLiteral("—");
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", *celsius);
    return QString::fromLatin1(buffer) + QStringLiteral(" °C");
}

TemperatureHistorySummary temperatureHistorySummary(const TemperatureHistory& history,
    std::span<const std::size_t> visible, const std::optional<TemperatureSample>& latest)
{
    TemperatureHistorySummary summary;
    std::optional<double> low;
    std::optional<double> high;
    for (const std::size_t index : visible) {
        const double value = *history[index].batteryCelsius;
        low = low ? std::min(*low, value) : value;
        high = high ? std::max(*high, value) : value;
    }
    summary.low = celsiusText(low);
    summary.high = celsiusText(high);
    summary.current = celsiusText(latest ? latest->batteryCelsius : std::nullopt);
    if (latest) {
        std::string name(rawValue(latest->thermalState));
        if (!name.empty()) {
            name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        }
        summary.thermalState = localized(name.c_str());
    } else {
        summary.thermalState = QStringLiteral("—");
    }
    return summary;
}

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
        std::array<std::size_t, 4> order{start, std::min(lowest, highest), std::max(lowest, highest), last};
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

} // namespace quillfen
