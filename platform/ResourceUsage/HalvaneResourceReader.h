#pragma once

#include "platform/ResourceUsage/HalvaneResourceUsage.h"
#include "platform/ResourceUsage/ResourceUsageReading.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quillfen {

// The Linux reader of the program's own processor share, memory footprint and storage, keeping what
// it needs between samples. Used by one task at a time (the model's metrics refresh); it has no lock.
//
// Processor time and memory come from procfs below HALVANE_PROCFS_ROOT (default /proc): `self/stat`
// (user plus system time) and `self/status` (the footprint: anonymous resident memory plus swapped
// out memory, `RssAnon` + `VmSwap`; `VmRSS` where the kernel has no `RssAnon`). Storage is the total
// size of the regular files below the storage roots, scanned at most every 300 s and for at most
// 5 s; symbolic links count nothing and are not followed.
class HalvaneResourceReader final : public ResourceUsageReading {
public:
    static constexpr double storageScanInterval = 300.0; // seconds
    static constexpr double storageScanDeadline = 5.0; // seconds

    // The own-process figures of one reading.
    struct ProcessUsage {
        std::uint64_t cpuNanoseconds = 0; // user plus system time
        std::uint64_t footprintBytes = 0;
    };

    // Where the reader gets its figures; each member may be replaced by a test.
    struct Sources {
        std::function<double()> uptime; // seconds, CLOCK_MONOTONIC
        std::function<std::optional<ProcessUsage>()> processUsage; // procfs by default
        std::function<long()> activeProcessorCount; // sysconf(_SC_NPROCESSORS_ONLN)
        std::vector<std::string> storageRoots;
    };

    // Reads this machine, with `defaultStorageRoots` of the running program.
    HalvaneResourceReader();
    // Missing functions are the machine's; the storage roots are exactly those given.
    explicit HalvaneResourceReader(Sources sources);

    // One reading of the wanted quantities. `stop` cancels a storage scan in progress (its result is
    // then absent).
    HalvaneResourceUsage sample(bool cpu, bool memory, bool storage, std::stop_token stop = {}) override;

    // The storage total now, or nothing when a root could not be read, the scan ran past its
    // deadline or was cancelled.
    std::optional<std::uint64_t> measureStorage(std::stop_token stop = {});

    // The program's folders: its installed files (`<prefix>/libexec/quillfen` and
    // `<prefix>/share/quillfen` beside the executable's `bin`, and the executable itself), its data
    // folder `$XDG_DATA_HOME/com.quillfen.Halvane` and its cache folder
    // `$XDG_CACHE_HOME/com.quillfen.Halvane`. A root whose parent cannot be found is left out.
    static std::vector<std::string> defaultStorageRoots(const std::string& executablePath);

    // The readings from procfs (HALVANE_PROCFS_ROOT); nothing when a file is missing or malformed.
    static std::optional<ProcessUsage> readProcessUsage();
    // The parsers behind it, for `self/stat` (clock ticks of `ticksPerSecond`) and `self/status`.
    static std::optional<std::uint64_t> parseCpuNanoseconds(const std::string& stat, long ticksPerSecond);
    static std::optional<std::uint64_t> parseFootprintBytes(const std::string& status);

private:
    struct CpuBaseline {
        double time = 0;
        std::uint64_t nanos = 0;
    };

    Sources m_sources;
    std::optional<CpuBaseline> m_previousCPU;
    std::optional<std::uint64_t> m_storage;
    double m_storageDate = -std::numeric_limits<double>::infinity();
};

} // namespace quillfen
