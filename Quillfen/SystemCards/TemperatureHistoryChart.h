#pragma once

#include "core/Date.h"
#include "core/history/TemperatureHistory.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillfen {

// The time ranges of the temperature history window, in the picker's order.
enum class TemperatureHistoryRange { hour, sixHours, day, week, month };
inline constexpr std::array<TemperatureHistoryRange, 5> allTemperatureHistoryRanges{TemperatureHistoryRange::hour,
    TemperatureHistoryRange::sixHours, TemperatureHistoryRange::day, TemperatureHistoryRange::week,
    TemperatureHistoryRange::month};

// "1 Hour", "6 Hours", "24 Hours", "7 Days", "30 Days" (the English keys of the labels).
const char* rawValue(TemperatureHistoryRange range);
// 3,600 s to 2,592,000 s (thirty days of 24 hours).
double duration(TemperatureHistoryRange range);

// What a stretch of the line shows: no keep-awake session, or a session with the lid open or closed.
enum class TemperatureChartMode { monitoring, sessionLidOpen, sessionLidClosed };
inline constexpr std::array<TemperatureChartMode, 3> allTemperatureChartModes{
    TemperatureChartMode::monitoring, TemperatureChartMode::sessionLidOpen, TemperatureChartMode::sessionLidClosed};
// "Monitoring", "Session · Lid open", "Session · Lid closed".
const char* rawValue(TemperatureChartMode mode);
TemperatureChartMode chartMode(const TemperatureSample& sample);

// The samples of the history recorded at or after `now` − the range's duration that have a battery
// reading (a number), in stored order, as positions in the history.
std::vector<std::size_t> visibleSampleIndices(
    const TemperatureHistory& history, TemperatureHistoryRange range, Date now);

// One plotted point: a sample of the history, the mode of its stretch and the stretch's number.
struct TemperatureChartPoint {
    std::size_t sample = 0; // position in the history
    TemperatureChartMode mode = TemperatureChartMode::monitoring;
    std::int64_t segment = 0;
    bool operator==(const TemperatureChartPoint&) const = default;
};

// The line's points: a new stretch starts at each change of mode, and begins with the previous
// sample again (in the new mode) so that the line stays continuous and only changes colour.
std::vector<TemperatureChartPoint> temperatureChartPoints(
    const TemperatureHistory& history, std::span<const std::size_t> visible);

// The point's identity: the sample's upper-case UUID, "-" and the stretch number.
std::string chartPointId(const TemperatureHistory& history, const TemperatureChartPoint& point);

// "36.3 °C" (one decimal, always a full stop), or "—" without a value (or one that is not a number).
QString celsiusText(std::optional<double> celsius);

// The four summary values of the window.
struct TemperatureHistorySummary {
    QString current; // the latest reading, whatever the range
    QString low;
    QString high;
    QString thermalState; // the latest reading's state, capitalised and localised
};
TemperatureHistorySummary temperatureHistorySummary(const TemperatureHistory& history,
    std::span<const std::size_t> visible, const std::optional<TemperatureSample>& latest);

// A point already placed in drawing coordinates.
struct PlotPoint {
    double x = 0;
    double y = 0;
    bool operator==(const PlotPoint&) const = default;
};

// Thins a line for drawing: of each run of consecutive points that fall in one column `columnWidth`
// wide, only the first, the lowest, the highest and the last are kept, in their order. What is drawn
// looks the same (every extreme stays), at most four points per column whatever the count.
std::vector<PlotPoint> decimateForDrawing(std::span<const PlotPoint> points, double columnWidth = 1.0);

// The smooth curve through `points` (ordered by x) as a polyline: a centripetal Catmull-Rom spline
// (alpha 0.5), which passes through every point without loops or cusps, flattened into pieces about
// `step` long.
std::vector<PlotPoint> catmullRomPolyline(std::span<const PlotPoint> points, double step = 2.0);

// What a line `lineWidth` thick through `points` (ordered by x) covers in each one-pixel column: the
// span it passes through there, widened by half the line width above and below. Drawing the spans
// covers what stroking the line would, extremes included, at a cost that follows the columns.
struct ColumnSpan {
    double column = 0; // its left edge
    double top = 0;
    double bottom = 0;
    bool operator==(const ColumnSpan&) const = default;
};
std::vector<ColumnSpan> lineColumnSpans(std::span<const PlotPoint> points, double lineWidth);

} // namespace quillfen
