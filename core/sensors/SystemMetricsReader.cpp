/*
 * Builds one load reading from the CPU, memory, volume and pressure sources, while pressure
 * notifications may arrive on another thread. The notification handler and `read()` meet in one
 * mutex-guarded state: the handler writes the level, `read()` copies it, and the CPU step swaps
 * its counters there. A source that is null or gives no answer leaves fallback values in its own
 * part of the reading, and the other parts are still filled in. CPU use needs two successful
 * readings, because it is computed from the growth of the counters between them.
 */
#include "core/sensors/SystemMetricsReader.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <mutex>

namespace quillfen {

namespace {

// Counters from outside may be anything: a sum that does not fit stays at the largest value rather
// than wrapping round to a small one.
std::uint64_t saturatingSum(std::initializer_list<std::uint64_t> values)
{
    std::uint64_t sum = 0;
    for (const std::uint64_t value : values) {
        if (__builtin_add_overflow(sum, value, &sum)) {
            return UINT64_MAX;
        }
    }
    return sum;
}

} // namespace

struct SystemMetricsReader::State {
    // Guards the two fields below; held only for a few reads and writes, with no other lock taken.
    std::mutex lock;
    // Empty until the CPU counters have been read once, which is how the first reading is
    // recognised.
    std::optional<CPUTicks> previousTicks;
    // Stands until the first notification arrives, so a reading taken before that reports normal.
    SystemMemoryPressure currentMemoryPressure = SystemMemoryPressure::normal;
};

SystemMetricsReader::SystemMetricsReader()
    : SystemMetricsReader(systemMetricsSources())
{
}

SystemMetricsReader::SystemMetricsReader(SystemMetricsSources sources)
    : m_sources(std::move(sources))
    , m_state(std::make_shared<State>())
{
    if (m_sources.memoryPressure) {
        // The handler holds the state weakly and does not capture `this`, so a stored handler
        // neither keeps the state alive nor touches a destroyed reader.
        std::weak_ptr<State> weakState = m_state;
        m_sources.memoryPressure->start([weakState](MemoryPressureEventSet events) {
            const std::shared_ptr<State> state = weakState.lock();
            if (!state) {
                return;
            }
            SystemMemoryPressure level = SystemMemoryPressure::normal;
            // A set may carry several events, so the most severe is tested first: 0x6 (warning and
            // critical) gives critical. A set with neither of the two gives normal, which is how
            // the level comes down again.
            if (contains(events, MemoryPressureEvent::critical)) {
                level = SystemMemoryPressure::critical;
            } else if (contains(events, MemoryPressureEvent::warning)) {
                level = SystemMemoryPressure::warning;
            }
            std::lock_guard guard(state->lock);
            state->currentMemoryPressure = level;
        });
    }
}

SystemMetricsReader::~SystemMetricsReader()
{
    if (m_sources.memoryPressure) {
        m_sources.memoryPressure->cancel();
    }
}

std::optional<double> SystemMetricsReader::cpuUsage()
{
    const std::optional<CpuLoadTicks> ticks = m_sources.cpu ? m_sources.cpu->cpuLoadTicks() : std::nullopt;
    if (!ticks) {
        return std::nullopt; // the previous counters stay as they were
    }
    CPUTicks current;
    current.busy = saturatingSum({ticks->user, ticks->system, ticks->nice});
    // Built on the already capped busy sum, so the total is never smaller than the busy part.
    current.total = saturatingSum({current.busy, ticks->idle});

    std::optional<CPUTicks> previous;
    {
        // Reading the old counters and storing the new ones under one lock keeps two concurrent
        // readings from measuring against the same starting point. The new counters are stored
        // even when no usage can be given below, so the next reading measures from them.
        std::lock_guard guard(m_state->lock);
        previous = m_state->previousTicks;
        m_state->previousTicks = current;
    }
    if (!previous) {
        return std::nullopt;
    }
    // Busy ticks that went backwards count as no busy time, since the unsigned subtraction would
    // otherwise wrap to a huge number.
    const std::uint64_t busyDelta = current.busy >= previous->busy ? current.busy - previous->busy : 0;
    // Without growth in the total there is no interval to divide by; this also keeps the next
    // subtraction from wrapping.
    if (current.total <= previous->total) {
        return std::nullopt;
    }
    const std::uint64_t totalDelta = current.total - previous->total;
    const double usage = static_cast<double>(busyDelta) / static_cast<double>(totalDelta);
    // The share can exceed 1 when the idle counter goes backwards: busy up by 50 and idle down by
    // 20 gives 50 / 30, reported as 1.0.
    return std::clamp(usage, 0.0, 1.0);
}

SystemMetrics SystemMetricsReader::read()
{
    // 1. CPU.
    const std::optional<double> cpu = cpuUsage();

    // 2. Memory.
    const std::uint64_t physical = m_sources.memory ? m_sources.memory->physicalMemoryBytes() : 0;
    const std::optional<VmPageCounts> pages = m_sources.memory ? m_sources.memory->pageCounts() : std::nullopt;
    const std::optional<std::uint64_t> pageSize = m_sources.memory ? m_sources.memory->pageSize() : std::nullopt;
    std::uint64_t usedBytes = 0;
    double memoryUsage = 0.0;
    double workingSetFraction = 0.0;
    // All three figures are needed, and a physical size of 0 would be a zero divisor; otherwise
    // the used bytes and both fractions stay 0.
    if (pages && pageSize && physical != 0) {
        const std::uint64_t workingSetPages
            = saturatingSum({pages->wireCount, pages->activeCount, pages->compressorPageCount});
        // Inactive pages count as used memory but not as working set, so they raise the usage
        // figure without raising the pressure score.
        const std::uint64_t usedPages = saturatingSum({workingSetPages, pages->inactiveCount});
        // A product past 64 bits is more than any physical memory, so it is capped like one that fits.
        const auto bytesCapped = [&](std::uint64_t count) {
            // Dividing first finds an overflow before it can happen: with 8 GiB and 4096-byte
            // pages, any count above 2097152 is capped. The zero test guards the division, and a
            // page size of 0 then yields 0 bytes.
            if (*pageSize != 0 && count > physical / *pageSize) {
                return physical;
            }
            return std::min(physical, count * *pageSize);
        };
        usedBytes = bytesCapped(usedPages);
        const std::uint64_t workingSetBytes = bytesCapped(workingSetPages);
        memoryUsage = static_cast<double>(usedBytes) / static_cast<double>(physical);
        workingSetFraction = static_cast<double>(workingSetBytes) / static_cast<double>(physical);
    }

    // 3. Disk.
    const std::optional<VolumeCapacity> volume
        = m_sources.volume ? m_sources.volume->startupVolumeCapacity() : std::nullopt;
    double diskUsage = 0.0;
    std::uint64_t availableDisk = 0;
    std::uint64_t totalDisk = 0;
    if (volume && volume->totalCapacity && *volume->totalCapacity >= 1) {
        totalDisk = static_cast<std::uint64_t>(*volume->totalCapacity);
        const std::optional<std::int64_t> important = volume->availableCapacityForImportantUsage;
        // A missing or negative figure counts as nothing available, which makes the usage 1.0.
        availableDisk = important && *important > 0 ? static_cast<std::uint64_t>(*important) : 0;
        const std::uint64_t used = availableDisk > totalDisk ? 0 : totalDisk - availableDisk;
        diskUsage = static_cast<double>(used) / static_cast<double>(totalDisk);
    }

    // 4. and 5. Pressure level and score.
    SystemMemoryPressure level;
    {
        // The level is copied only after the sources have been read, so the lock is not held
        // during those calls and a notification that arrives meanwhile still counts.
        std::lock_guard guard(m_state->lock);
        level = m_state->currentMemoryPressure;
    }
    const double pressureScore = std::clamp(score(level, workingSetFraction), 0.0, 1.0);

    return SystemMetrics(
        cpu, level, pressureScore, memoryUsage, usedBytes, physical, diskUsage, availableDisk, totalDisk);
}

} // namespace quillfen
