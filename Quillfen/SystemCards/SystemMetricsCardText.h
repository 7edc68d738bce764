#pragma once

#include "core/sensors/SystemMetrics.h"
#include "platform/ResourceUsage/HalvaneResourceUsage.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace quillfen {

// The three tiles of the system metrics card, in the order the card shows them.
enum class SystemMetric { memoryPressure, cpu, disk };
inline constexpr SystemMetric allSystemMetrics[]
    = {SystemMetric::memoryPressure, SystemMetric::cpu, SystemMetric::disk};

// How a byte count is written: memory sizes count in units of 1,024 bytes, file sizes in 1,000.
enum class ByteCountStyle { file, memory };

// A byte count as the desktop writes sizes: "Zero KB", "1 byte", "512 bytes", "1 KB", "1.5 MB",
// "1.07 GB" (kilobytes whole, megabytes with one digit, larger units with two, trailing zeros left
// out), numbers in the locale's digits. Counts above the largest signed 64-bit value are written as it.
QString formatByteCount(std::uint64_t bytes, ByteCountStyle style, const QLocale& locale = QLocale());

// "—" for nothing, else the nearest whole percent, halves away from zero: 0.456 gives "46%".
QString metricPercentText(std::optional<double> fraction);

// What one tile shows.
struct SystemMetricTileText {
    QString title; // localised, upper case
    QString value; // percent or "—"
    double progress = 0; // the bar, 0...1
    QString caption;
    bool isWarning = false;

    bool operator==(const SystemMetricTileText&) const = default;
};

// The tile of `metric` for the latest reading (none before the first one).
SystemMetricTileText systemMetricTileText(SystemMetric metric, const std::optional<SystemMetrics>& metrics);

// The memory pressure tile's accessibility value: "—" without metrics, else "46%, Normal".
QString memoryPressureAccessibilityValue(const std::optional<SystemMetrics>& metrics);

// One row of the program's own use: a label and its value (the byte count and " · " when there is one,
// then the share as "%.2f%%" with a full stop whatever the locale, or "—" without one).
struct ResourceUsageRowText {
    QString title;
    QString value;
};
ResourceUsageRowText resourceUsageRow(
    const char* title, std::optional<std::uint64_t> bytes, std::optional<double> fraction);

// The rows switched on, in order: CPU, memory, storage. Shares of memory and storage are given only
// with a byte count, a reading and a total above zero.
struct ResourceUsageRowSettings {
    bool showsCPU = false;
    bool showsMemory = false;
    bool showsStorage = false;
};
std::vector<ResourceUsageRowText> resourceUsageRows(const ResourceUsageRowSettings& settings,
    const HalvaneResourceUsage& usage, const std::optional<SystemMetrics>& metrics);

// The text of the assistant's "system" scope for the latest reading.
std::string systemScopeText(const std::optional<SystemMetrics>& metrics);

} // namespace quillfen
