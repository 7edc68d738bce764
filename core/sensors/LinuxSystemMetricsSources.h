#pragma once

#include "core/sensors/SystemMetrics.h"
#include "core/sensors/SystemMetricsSources.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace quillfen {

namespace LinuxMetrics {
// Moves the procfs root the metrics sources read below, for tests and simulated machines.
inline constexpr const char* procfsRootVariable = "HALVANE_PROCFS_ROOT";
// HALVANE_PROCFS_ROOT when set and not empty, otherwise "/proc".
std::string procfsRoot();
} // namespace LinuxMetrics

// CPU load counters from the first ("cpu") line of `<root>/stat`, in clock ticks summed over all
// processors. The kernel's ten columns are folded into the four counters as follows:
//   user   = user (guest time is already included in it by the kernel)
//   nice   = nice (guest_nice likewise)
//   system = system + irq + softirq + steal (time the processors were taken from us counts as busy)
//   idle   = idle + iowait (waiting for disks is idle processor time)
// Kernels that print fewer columns (at least user, nice, system and idle) give 0 for the rest.
class ProcStatCpuTicksSource final : public CpuTicksSource {
public:
    explicit ProcStatCpuTicksSource(std::string procfsRoot);
    std::optional<CpuLoadTicks> cpuLoadTicks() override;

private:
    std::string m_path;
};

// Page counts from `<root>/meminfo`; page size and physical memory from the system (sysconf).
// The kernel's memory classes stand for the counts as follows (each field is in kB and converted to
// pages of the system's page size):
//   wired      = Unevictable + SUnreclaim + KernelStack + PageTables: memory that is never paged
//                out or reclaimed (locked and unevictable pages, unreclaimable slab, kernel stacks and
//                page tables); none of it is on the active or inactive lists
//   active     = Active
//   inactive   = Inactive
//   compressed = Zswap: memory held by the compressed swap cache
// Active and Inactive must be present; the other fields count 0 where a kernel does not print them.
// A present field that is not a number in kB makes the whole reading absent.
class ProcMeminfoVmStatsSource final : public VmStatsSource {
public:
    explicit ProcMeminfoVmStatsSource(std::string procfsRoot);
    std::uint64_t physicalMemoryBytes() override;
    std::optional<VmPageCounts> pageCounts() override;
    std::optional<std::uint64_t> pageSize() override;

private:
    std::string m_path;
};

// The capacity of the volume holding `path` ("/", the start-up volume, by default) from statvfs:
// total = blocks × fragment size, available for important usage = blocks available to unprivileged
// users × fragment size. A figure that does not fit a signed 64-bit count is absent.
class StatvfsVolumeCapacitySource final : public VolumeCapacitySource {
public:
    explicit StatvfsVolumeCapacitySource(std::string path = "/");
    std::optional<VolumeCapacity> startupVolumeCapacity() override;

private:
    std::string m_path;
};

// How long a raised pressure level lasts after its last trigger, and the level in force now.
// A critical trigger holds critical for `hold`; a warning trigger holds at least warning for `hold`;
// with no trigger within `hold` the level is normal.
class PressureTriggerHistory {
public:
    using Clock = std::chrono::steady_clock;

    explicit PressureTriggerHistory(std::chrono::milliseconds hold);
    void noteTrigger(SystemMemoryPressure level, Clock::time_point at);
    SystemMemoryPressure level(Clock::time_point now) const;
    // How long until `level(now)` can change; nothing while the level is normal.
    std::optional<std::chrono::milliseconds> timeUntilChange(Clock::time_point now) const;

private:
    std::chrono::milliseconds m_hold;
    std::optional<Clock::time_point> m_lastWarning;
    std::optional<Clock::time_point> m_lastCritical;
};

// Memory-pressure notifications from the kernel's pressure stall information: two triggers on
// `<root>/pressure/memory`, waited for with poll on a thread named "io.halvane.memory-pressure"
// (the kernel keeps the first 15 characters of a thread's name).
//   warning:  some task stalled on memory for 200 ms within 2 s ("some 200000 2000000")
//   critical: all tasks stalled on memory for 200 ms within 2 s ("full 200000 2000000")
// A level stays raised until no trigger of it has fired for `hold` (10 s); then the lower level is
// reported. Where pressure stall information is missing (no file, a kernel without it or that refuses
// the triggers, or a root that is not procfs, such as a simulated machine), the same thread reads
// MemAvailable / MemTotal from `<root>/meminfo` every `fallbackInterval` (2 s): below 5 % is
// critical, below 15 % warning, otherwise normal; an unreadable meminfo leaves the level as it is.
// A notification is delivered only when the level changes; the level starts as normal.
class PressureStallMemoryPressureSource final : public MemoryPressureSource {
public:
    enum class Mode { notStarted, pressureStall, availableMemory };

    static constexpr const char* threadName = "io.halvane.memory-pressure";

    explicit PressureStallMemoryPressureSource(std::string procfsRoot,
        std::chrono::milliseconds fallbackInterval = std::chrono::seconds(2),
        std::chrono::milliseconds hold = std::chrono::seconds(10));
    ~PressureStallMemoryPressureSource() override;
    PressureStallMemoryPressureSource(const PressureStallMemoryPressureSource&) = delete;
    PressureStallMemoryPressureSource& operator=(const PressureStallMemoryPressureSource&) = delete;

    void start(Handler handler) override;
    void cancel() override;
    // Which way the source watches, known once `start()` has returned.
    Mode mode() const { return m_mode.load(); }

    // The level MemAvailable / MemTotal stands for (see above); nothing when meminfo is unreadable.
    static std::optional<SystemMemoryPressure> levelFromAvailableMemory(const std::string& meminfoPath);

private:
    void runPressureStall(const Handler& handler);
    void runAvailableMemory(const Handler& handler);

    std::string m_root;
    std::chrono::milliseconds m_fallbackInterval;
    std::chrono::milliseconds m_hold;
    std::atomic<Mode> m_mode{Mode::notStarted};
    int m_wakeFd = -1;
    int m_warningFd = -1;
    int m_criticalFd = -1;
    std::thread m_thread;
};

} // namespace quillfen
