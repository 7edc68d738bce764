// Loading the temperature history: 30 days of one sample a minute (43,200 samples).
#include "core/history/TemperatureHistoryFiles.h"

#include "core/Iso8601.h"
#include "core/power/SimulatedPowerBackend.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using quillfen::Date;
using quillfen::JsonDateCoding;
using quillfen::SystemThermalState;
using quillfen::TemperatureHistoryFiles;
using quillfen::TemperatureSample;
using quillfen::Uuid;

constexpr int samplesPerDay = 1440;
constexpr int days = 30;

// A history folder of its own, with `journalLines` of the samples in the journal and the rest in the
// snapshot, as the store leaves them between two compactions.
class HistoryFolder {
public:
    explicit HistoryFolder(int journalLines)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillfen-bench-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        const Date start = Date::now() - days * 86400.0;
        const int total = samplesPerDay * days;
        nlohmann::json snapshot = nlohmann::json::array();
        std::string journal;
        for (int i = 0; i < total; ++i) {
            const TemperatureSample sample{Uuid::random(), start + i * 60.0, 30.0 + (i % 200) * 0.05,
                i % 97 == 0 ? SystemThermalState::fair : SystemThermalState::nominal, i % 3 == 0, i % 5 == 0};
            const auto json = quillfen::encodeTemperatureSample(sample, JsonDateCoding::iso8601);
            if (i < total - journalLines) {
                snapshot.push_back(json);
            } else {
                nlohmann::json entry;
                entry["sample"] = json;
                entry["cutoff"] = quillfen::formatIso8601(start);
                journal += entry.dump() + "\n";
            }
        }
        quillfen::writeFileAtomically(path(), snapshot.dump());
        quillfen::writeFileAtomically(path() + ".journal", journal);
    }
    ~HistoryFolder() { std::filesystem::remove_all(m_folder); }

    std::string path() const { return m_folder + "/temperature-history.json"; }

private:
    std::string m_folder;
};

void loadHistory(benchmark::State& state)
{
    const HistoryFolder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TemperatureHistoryFiles files(folder.path()); // nothing cached: reads and replays both files
        auto loaded = files.load();
        if (!loaded || loaded.value().size() != samplesPerDay * days) {
            state.SkipWithError("the history did not load");
            break;
        }
        benchmark::DoNotOptimize(loaded);
    }
    state.SetItemsProcessed(state.iterations() * samplesPerDay * days);
}
// Snapshot only (just after a compaction), and a journal one line short of the next compaction.
BENCHMARK(loadHistory)->Arg(0)->Arg(samplesPerDay - 1)->Unit(benchmark::kMillisecond);

void loadCachedHistory(benchmark::State& state)
{
    const HistoryFolder folder(samplesPerDay - 1);
    TemperatureHistoryFiles files(folder.path());
    (void)files.load();
    for (auto _ : state) {
        auto loaded = files.load(); // lock, two stamps before and after, the cache
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(loadCachedHistory)->Unit(benchmark::kMicrosecond);

} // namespace
