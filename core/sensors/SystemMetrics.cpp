/*
 * Turns memory-pressure levels into text and numbers, and builds the value that holds one load
 * reading. Parsing compares against the same function that writes the raw text, so the two
 * directions cannot drift apart. The score takes its band from the level and its place within that
 * band from the working-set fraction, and the constructor clamps whatever score it is handed.
 */
#include "core/sensors/SystemMetrics.h"

#include <algorithm>

namespace quillfen {

std::string rawValue(SystemMemoryPressure level)
{
    switch (level) {
    case SystemMemoryPressure::normal:
        return "normal";
    case SystemMemoryPressure::warning:
        return "warning";
    case SystemMemoryPressure::critical:
        return "critical";
    }
    // Reached only by a value outside the three enumerators, such as one made by a cast, which
    // then counts as normal.
    return "normal";
}

std::optional<SystemMemoryPressure> systemMemoryPressureFromRawValue(std::string_view raw)
{
    for (const SystemMemoryPressure level : SystemMemoryPressures::allCases) {
        if (raw == rawValue(level)) {
            return level;
        }
    }
    return std::nullopt;
}

std::string displayName(SystemMemoryPressure level)
{
    switch (level) {
    case SystemMemoryPressure::normal:
        return "Normal";
    case SystemMemoryPressure::warning:
        return "Warning";
    case SystemMemoryPressure::critical:
        return "Critical";
    }
    return "Normal";
}

double relativeLevel(SystemMemoryPressure level)
{
    switch (level) {
    case SystemMemoryPressure::normal:
        return 0.18;
    case SystemMemoryPressure::warning:
        return 0.62;
    case SystemMemoryPressure::critical:
        return 1.0;
    }
    return 0.18;
}

double score(SystemMemoryPressure level, double workingSetFraction)
{
    // Written so that a fraction that is not a number also lands at 0, like one at or below 0.
    double x = workingSetFraction > 0.0 ? workingSetFraction : 0.0;
    x = std::min(x, 1.0);
    // A fraction of 0.72 gives 0.59 under normal, 0.72 under warning and 0.85 under critical; a
    // fraction of 0.30 gives 0.30, 0.60 and 0.85.
    switch (level) {
    case SystemMemoryPressure::normal:
        return std::min(x, 0.59);
    case SystemMemoryPressure::warning:
        return std::min(std::max(x, 0.60), 0.84);
    case SystemMemoryPressure::critical:
        return std::max(x, 0.85);
    }
    return std::min(x, 0.59);
}

namespace {

double clampedUnit(double value)
{
    // The comparison is false for a value that is not a number, so that becomes 0 as well;
    // std::min alone would hand it on.
    return value > 0.0 ? std::min(value, 1.0) : 0.0;
}

} // namespace

SystemMetrics::SystemMetrics(std::optional<double> cpuUsage_, SystemMemoryPressure memoryPressure_,
    double memoryPressureScore_, double memoryUsage_, std::uint64_t usedMemoryBytes_, std::uint64_t totalMemoryBytes_,
    double diskUsage_, std::uint64_t availableDiskBytes_, std::uint64_t totalDiskBytes_)
    : cpuUsage(cpuUsage_)
    , memoryPressure(memoryPressure_)
    , memoryPressureScore(clampedUnit(memoryPressureScore_))
    , memoryUsage(memoryUsage_)
    , usedMemoryBytes(usedMemoryBytes_)
    , totalMemoryBytes(totalMemoryBytes_)
    , diskUsage(diskUsage_)
    , availableDiskBytes(availableDiskBytes_)
    , totalDiskBytes(totalDiskBytes_)
{
}

} // namespace quillfen
