// The temperature history at one sample a minute, for 1, 7, 30 and 365 days: loading both files,
// the per-minute append, and the daily compaction (the append that folds a full journal into the
// snapshot), and the append as the application model sees it (through the store's thread and the
// adapter, into the model's observable history). Besides the time, each benchmark reports the heap it used:
//   peakBytes     the most heap in use at once during one operation, above what was in use before it
//   peakPerSample peakBytes divided by the bytes of the samples the operation gives (sizeof each)
//   heldBytes     the heap the history object keeps after the operation (its share of the program's memory)
// The heap is counted by this program's own operator new and delete.
#include "Quillfen/AppModel/AppModelServices.h"
#include "Quillfen/Foundation/Observable.h"
#include "bench/BenchSupport.h"
#include "core/history/TemperatureHistoryFiles.h"
#include "core/history/TemperatureHistoryStore.h"

#include "core/AtomicFile.h"
#include "core/Iso8601.h"

#include <benchmark/benchmark.h>
#include <clocale>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QCoroTask>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <malloc.h>

// The replaced operators below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<std::int64_t> heapInUse{0};
std::atomic<std::int64_t> heapPeak{0};

void noteAllocation(void* pointer)
{
    const auto now = heapInUse.fetch_add(static_cast<std::int64_t>(::malloc_usable_size(pointer)))
        + static_cast<std::int64_t>(::malloc_usable_size(pointer));
    auto peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) { }
}

} // namespace

void* operator new(std::size_t size)
{
    void* pointer = std::malloc(size == 0 ? 1 : size);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    noteAllocation(pointer);
    return pointer;
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* pointer) noexcept
{
    if (pointer != nullptr) {
        heapInUse.fetch_sub(static_cast<std::int64_t>(::malloc_usable_size(pointer)));
        std::free(pointer);
    }
}

void operator delete[](void* pointer) noexcept
{
    operator delete(pointer);
}

void operator delete(void* pointer, std::size_t) noexcept
{
    operator delete(pointer);
}

void operator delete[](void* pointer, std::size_t) noexcept
{
    operator delete(pointer);
}

namespace {

using quillfen::Date;
using quillfen::JsonDateCoding;
using quillfen::SystemThermalState;
using quillfen::TemperatureHistoryFiles;
using quillfen::TemperatureSample;
using quillfen::Uuid;

constexpr int samplesPerDay = 1440;
const Date start = Date::fromUnix(1.7e9);

TemperatureSample sampleNumber(int i)
{
    return TemperatureSample{Uuid::random(), start + i * 60.0, 30.0 + (i % 200) * 0.05,
        i % 97 == 0 ? SystemThermalState::fair : SystemThermalState::nominal, i % 3 == 0, i % 5 == 0};
}

// A history folder of `days` days, with the last `journalLines` samples in the journal and the rest in
// the snapshot, as the store leaves them between two compactions. Made once per shape.
class HistoryFolder {
public:
    HistoryFolder(int days, int journalLines)
        : m_total(days * samplesPerDay)
    {
        std::string snapshot = "[";
        std::string journal;
        const std::string cutoff = quillfen::formatIso8601(start - 86400.0);
        for (int i = 0; i < m_total; ++i) {
            const auto json = quillfen::encodeTemperatureSample(sampleNumber(i), JsonDateCoding::iso8601);
            if (i < m_total - journalLines) {
                snapshot += (snapshot.size() > 1 ? "," : "") + json.dump();
            } else {
                journal += R"({"cutoff":")" + cutoff + R"(","sample":)" + json.dump() + "}\n";
            }
        }
        snapshot += "]";
        m_snapshot = std::move(snapshot);
        m_journal = std::move(journal);
        restore();
    }

    // Puts the files back as they were made.
    void restore() const
    {
        quillfen::writeFileAtomically(path(), m_snapshot);
        quillfen::writeFileAtomically(path() + ".journal", m_journal);
    }
    std::string path() const { return (m_folder.path() / "temperature-history.json").string(); }
    int total() const { return m_total; }
    // When the next sample after the last one is due.
    Date next(int appended) const { return start + (m_total + appended) * 60.0; }

    static const HistoryFolder& shared(int days, int journalLines)
    {
        static std::map<std::pair<int, int>, std::unique_ptr<HistoryFolder>> folders;
        auto& folder = folders[{days, journalLines}];
        if (!folder) {
            folder = std::make_unique<HistoryFolder>(days, journalLines);
        }
        return *folder;
    }

private:
    int m_total;
    quillfen::bench::ScratchFolder m_folder{"quillfen-bench"};
    std::string m_snapshot;
    std::string m_journal;
};

// The history lengths measured, in days.
void historyLengths(benchmark::internal::Benchmark* benchmark)
{
    for (const int days : {1, 7, 30, 365}) {
        benchmark->Arg(days);
    }
}

void reportHeap(benchmark::State& state, std::int64_t peak, std::int64_t held, int samples)
{
    const double sampleBytes = static_cast<double>(samples) * sizeof(TemperatureSample);
    state.counters["peakBytes"] = benchmark::Counter(
        static_cast<double>(peak), benchmark::Counter::kDefaults, benchmark::Counter::OneK::kIs1024);
    state.counters["peakPerSample"] = static_cast<double>(peak) / sampleBytes;
    state.counters["heldBytes"] = benchmark::Counter(
        static_cast<double>(held), benchmark::Counter::kDefaults, benchmark::Counter::OneK::kIs1024);
}

// Both files read and replayed by a new holder; the journal one line short of the next compaction.
void loadHistory(benchmark::State& state)
{
    const int days = static_cast<int>(state.range(0));
    const HistoryFolder& folder = HistoryFolder::shared(days, samplesPerDay - 1);
    std::int64_t peak = 0;
    std::int64_t held = 0;
    for (auto _ : state) {
        const auto before = heapInUse.load();
        heapPeak = before;
        auto files = std::make_unique<TemperatureHistoryFiles>(folder.path());
        auto loaded = files->load();
        if (!loaded || static_cast<int>(loaded.value().size()) != folder.total()) {
            state.SkipWithError("the history did not load");
            break;
        }
        peak = heapPeak.load() - before;
        benchmark::DoNotOptimize(loaded);
        state.PauseTiming();
        {
            auto gone = std::move(loaded);
        }
        held = heapInUse.load() - before;
        files.reset();
        state.ResumeTiming();
    }
    reportHeap(state, peak, held, folder.total());
    state.SetItemsProcessed(state.iterations() * folder.total());
}
BENCHMARK(loadHistory)->Apply(historyLengths)->Unit(benchmark::kMillisecond);

// Appends one sample a minute after the folder's history through `append` (which says whether it
// worked) for every iteration, and returns the largest heap growth one append caused.
template <typename Append>
std::int64_t measureAppends(benchmark::State& state, const HistoryFolder& folder, Append append)
{
    int appended = 0;
    std::int64_t peak = 0;
    for (auto _ : state) {
        const Date now = folder.next(appended);
        auto sample = sampleNumber(folder.total() + appended);
        sample.recordedAt = now;
        const auto before = heapInUse.load();
        heapPeak = before;
        if (!append(sample, now)) {
            state.SkipWithError("the append failed");
            break;
        }
        peak = std::max(peak, heapPeak.load() - before);
        ++appended;
    }
    return peak;
}

// The per-minute append to a history just compacted (an empty journal), with the retention of its
// length: each append adds one sample and lets the oldest go. Stops before the journal is full.
void appendSample(benchmark::State& state)
{
    const int days = static_cast<int>(state.range(0));
    const HistoryFolder& folder = HistoryFolder::shared(days, 0);
    folder.restore();
    TemperatureHistoryFiles files(folder.path());
    (void)files.load();
    const std::int64_t peak = measureAppends(state, folder, [&](const TemperatureSample& sample, Date now) {
        auto result = files.append(sample, days, now);
        benchmark::DoNotOptimize(result);
        return result.ok();
    });
    reportHeap(state, peak, 0, folder.total());
}
BENCHMARK(appendSample)
    ->Apply(historyLengths)
    ->Iterations(TemperatureHistoryFiles::compactionThreshold - 40)
    ->Unit(benchmark::kMicrosecond);

// Runs the main loop until the task has finished.
template <typename T> T finished(QCoro::Task<T> task)
{
    std::optional<T> result;
    auto run = [&]() -> QCoro::Task<> { result.emplace(co_await std::move(task)); };
    QCoro::Task<> running = run();
    while (!result) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return std::move(*result);
}

// The per-minute append as the application model takes it: the store appends on its own thread, the
// adapter hands the result to the main thread, and the model's observable history takes it in place of
// the one before. heldBytes is what the model's history keeps beyond the store's.
void appendThroughAdapter(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "TemperatureHistoryBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop

    const int days = static_cast<int>(state.range(0));
    const HistoryFolder& folder = HistoryFolder::shared(days, 0);
    folder.restore();
    quillfen::TemperatureHistoryStoreAdapter adapter(
        std::make_shared<quillfen::TemperatureHistoryStore>(folder.path()));
    quillfen::Observable<quillfen::TemperatureHistoryPersisting::Samples> samples;
    auto loaded = finished(adapter.load());
    if (!loaded) {
        state.SkipWithError("the history did not load");
        return;
    }
    samples.set(std::move(loaded).value());
    const std::int64_t peak = measureAppends(state, folder, [&](const TemperatureSample& sample, Date now) {
        auto result = finished(adapter.append(sample, days, now));
        if (!result) {
            return false;
        }
        samples.set(std::move(result).value());
        return true;
    });
    const auto holding = heapInUse.load();
    samples.initialize({});
    reportHeap(state, peak, holding - heapInUse.load(), folder.total());
}
BENCHMARK(appendThroughAdapter)
    ->Arg(30)
    ->Arg(365)
    ->Iterations(TemperatureHistoryFiles::compactionThreshold - 40)
    ->Unit(benchmark::kMicrosecond);

// The daily compaction: the append that finds 1440 journal lines writes the whole history into the
// snapshot and empties the journal.
void compactHistory(benchmark::State& state)
{
    const int days = static_cast<int>(state.range(0));
    const HistoryFolder& folder = HistoryFolder::shared(days, samplesPerDay);
    std::int64_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        folder.restore();
        auto files = std::make_unique<TemperatureHistoryFiles>(folder.path());
        (void)files->load();
        auto sample = sampleNumber(folder.total());
        sample.recordedAt = folder.next(0);
        const auto before = heapInUse.load();
        heapPeak = before;
        state.ResumeTiming();
        auto result = files->append(sample, days + 1, sample.recordedAt);
        state.PauseTiming();
        peak = std::max(peak, heapPeak.load() - before);
        if (!result || files->journalCount() != 1) {
            state.SkipWithError("the journal was not folded");
            break;
        }
        {
            auto gone = std::move(result);
        }
        files.reset();
        state.ResumeTiming();
    }
    reportHeap(state, peak, 0, folder.total());
}
BENCHMARK(compactHistory)->Apply(historyLengths)->Iterations(8)->Unit(benchmark::kMillisecond);

} // namespace
