#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// The memory-pressure level the system reports, as the metrics reader hands it on.
enum class SystemMemoryPressure { normal, warning, critical };

namespace SystemMemoryPressures {
// Every level, in order of rising pressure.
inline constexpr std::array<SystemMemoryPressure, 3> allCases{
    SystemMemoryPressure::normal, SystemMemoryPressure::warning, SystemMemoryPressure::critical};
} // namespace SystemMemoryPressures

// "normal", "warning", "critical".
std::string rawValue(SystemMemoryPressure level);
// The level of a raw value; nothing for any other text (raw values are lower case).
std::optional<SystemMemoryPressure> systemMemoryPressureFromRawValue(std::string_view raw);
// "Normal", "Warning", "Critical".
std::string displayName(SystemMemoryPressure level);
// A fixed value in 0...1 per level, for displays of the level.
double relativeLevel(SystemMemoryPressure level);
// The working-set fraction (clamped to 0...1) placed inside the level's band: normal 0...0.59,
// warning 0.60...0.84, critical 0.85...1. The score follows the working set but never leaves the band
// of the level the system reports.
double score(SystemMemoryPressure level, double workingSetFraction);

// One reading of the machine's load. Equal when every field is equal, so that unchanged readings can
// be skipped.
struct SystemMetrics {
    // Stores the fields as given, except the pressure score, which is clamped to 0...1.
    SystemMetrics(std::optional<double> cpuUsage, SystemMemoryPressure memoryPressure, double memoryPressureScore,
        double memoryUsage, std::uint64_t usedMemoryBytes, std::uint64_t totalMemoryBytes, double diskUsage,
        std::uint64_t availableDiskBytes, std::uint64_t totalDiskBytes);

    // Busy share of all CPU ticks since the previous reading; absent on the first reading and when it
    // cannot be computed.
    std::optional<double> cpuUsage;
    SystemMemoryPressure memoryPressure;
    double memoryPressureScore;
    // Used memory / physical memory.
    double memoryUsage;
    std::uint64_t usedMemoryBytes;
    std::uint64_t totalMemoryBytes;
    // Used / total capacity of the start-up volume.
    double diskUsage;
    std::uint64_t availableDiskBytes;
    std::uint64_t totalDiskBytes;

    bool operator==(const SystemMetrics&) const = default;
};

} // namespace quillfen
