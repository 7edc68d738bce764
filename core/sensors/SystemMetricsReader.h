#pragma once

#include "core/sensors/SystemMetrics.h"
#include "core/sensors/SystemMetricsSources.h"

#include <memory>

namespace quillfen {

// Takes readings of the machine's load on demand: the CPU's busy share since the previous reading,
// memory use and a memory-pressure score, and the start-up volume's use. Between readings it listens
// to the system's memory-pressure notifications, so that each reading carries the latest level.
// `read()` may be called from any thread.
class SystemMetricsReader {
public:
    // Reads this machine (see `systemMetricsSources()`).
    SystemMetricsReader();
    // Reads the given sources; starts listening to the pressure source at once.
    explicit SystemMetricsReader(SystemMetricsSources sources);
    // Cancels the pressure notifications.
    ~SystemMetricsReader();
    SystemMetricsReader(const SystemMetricsReader&) = delete;
    SystemMetricsReader& operator=(const SystemMetricsReader&) = delete;

    // Never fails: parts that cannot be read take their fallback values.
    SystemMetrics read();

    struct CPUTicks {
        std::uint64_t busy = 0;
        std::uint64_t total = 0;
    };
    // What the reader keeps between readings, shared with the pressure handler, which holds it weakly.
    struct State;

private:
    std::optional<double> cpuUsage();

    SystemMetricsSources m_sources;
    std::shared_ptr<State> m_state;
};

} // namespace quillfen
