#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quillfen {

// The processors' load counters, each summed over all processors, in clock ticks since boot.
struct CpuLoadTicks {
    std::uint64_t user = 0;
    std::uint64_t system = 0;
    std::uint64_t idle = 0;
    std::uint64_t nice = 0;
};

// Where the machine's CPU load counters come from.
class CpuTicksSource {
public:
    virtual ~CpuTicksSource() = default;
    // The current counters; nothing when they cannot be read.
    virtual std::optional<CpuLoadTicks> cpuLoadTicks() = 0;
};

// The virtual-memory page counts the memory figures are computed from.
struct VmPageCounts {
    // Pages that can never be paged out (kernel memory, locked pages).
    std::uint64_t wireCount = 0;
    // Pages in recent use.
    std::uint64_t activeCount = 0;
    // Pages not in recent use that still hold data.
    std::uint64_t inactiveCount = 0;
    // Pages occupied by compressed memory.
    std::uint64_t compressorPageCount = 0;
};

// Where physical memory, the page size and the page counts come from.
class VmStatsSource {
public:
    virtual ~VmStatsSource() = default;
    // Bytes of physical memory; 0 when unknown.
    virtual std::uint64_t physicalMemoryBytes() = 0;
    // The counts; nothing when they cannot be read.
    virtual std::optional<VmPageCounts> pageCounts() = 0;
    // Bytes per page; nothing when it cannot be read.
    virtual std::optional<std::uint64_t> pageSize() = 0;
};

// The capacity of a volume. Either figure may be missing from an answer.
struct VolumeCapacity {
    std::optional<std::int64_t> totalCapacity;
    std::optional<std::int64_t> availableCapacityForImportantUsage;
};

// Where the start-up volume's capacity comes from.
class VolumeCapacitySource {
public:
    virtual ~VolumeCapacitySource() = default;
    // Nothing when the request fails.
    virtual std::optional<VolumeCapacity> startupVolumeCapacity() = 0;
};

// The set of memory-pressure events a notification carries (bit values as the system defines them).
enum class MemoryPressureEvent : std::uint8_t { normal = 0x1, warning = 0x2, critical = 0x4 };
using MemoryPressureEventSet = std::uint8_t;

inline bool contains(MemoryPressureEventSet set, MemoryPressureEvent event)
{
    return (set & static_cast<std::uint8_t>(event)) != 0;
}

// The system's memory-pressure notifications. The handler runs on the source's own thread, one
// notification at a time; after `cancel()` returns it runs no more.
class MemoryPressureSource {
public:
    using Handler = std::function<void(MemoryPressureEventSet)>;

    virtual ~MemoryPressureSource() = default;
    // Starts delivering notifications to `handler`. Called once.
    virtual void start(Handler handler) = 0;
    // Stops delivering notifications; waits for a handler call in progress. Safe to call twice.
    virtual void cancel() = 0;
};

// Every source the metrics reader reads.
struct SystemMetricsSources {
    std::shared_ptr<CpuTicksSource> cpu;
    std::shared_ptr<VmStatsSource> memory;
    std::shared_ptr<VolumeCapacitySource> volume;
    std::shared_ptr<MemoryPressureSource> memoryPressure;
};

// The sources of this machine: procfs below HALVANE_PROCFS_ROOT ("/proc" when unset), the system's
// page size and physical memory, the root file system's capacity and the kernel's pressure stall
// information (with a fallback where it is missing).
SystemMetricsSources systemMetricsSources();

} // namespace quillfen
