#include "core/sensors/SystemMetricsReader.h"

#include <benchmark/benchmark.h>

namespace {

// One reading of this machine: procfs stat and meminfo, statvfs of "/" and the pressure level.
void systemMetricsReading(benchmark::State& state)
{
    quillfen::SystemMetricsReader reader;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.read());
    }
}
BENCHMARK(systemMetricsReading)->Unit(benchmark::kMicrosecond);

} // namespace
