// The document archive's save (a record's file and review page, then the three overviews from every
// record) in an archive of 10 and of 200 documents: its cost should not grow with the archive (goal: the
// save at 200 within 1.3x of the save at 10, reported as save_200_over_10). The archive is filled once per
// size in a private temporary folder, with no text extraction; each save changes the record it writes.

#include "Quillfen/Documents/DocumentArchiveStore.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace quillfen;

// An archive of `count` documents, each filed from a small text file.
struct FilledArchive {
    explicit FilledArchive(int count)
        : store(folder.path().string() + "/Documents", nullptr, nullptr)
    {
        const std::string source = folder.path().string() + "/bill.txt";
        std::ofstream(source) << "Invoice 42\nDue 20 January 2027\n";
        for (int i = 0; i < count; ++i) {
            auto imported = store.importDocument(source, {});
            if (imported.ok())
                last = imported.value().record;
        }
        // As in the program, the records were written a while before the save the user makes.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        (void)store.records();
    }

    bench::ScratchFolder folder{"quillfen-archive-bench"};
    DocumentArchiveStore store;
    DocumentRecord last;
};

FilledArchive& archiveOf(int count)
{
    static std::map<int, std::unique_ptr<FilledArchive>> archives;
    auto& archive = archives[count];
    if (!archive)
        archive = std::make_unique<FilledArchive>(count);
    return *archive;
}

double& medianSaveMilliseconds(int count)
{
    static std::map<int, double> medians;
    return medians[count];
}

void BM_DocumentArchiveSave(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    FilledArchive& archive = archiveOf(count);
    DocumentRecord record = archive.last;
    int step = 0;
    std::vector<double> times;
    for (auto _ : state) {
        record.reviewedCompletionNote = "Paid, receipt " + std::to_string(++step);
        const auto start = std::chrono::steady_clock::now();
        const auto saved = archive.store.save(record);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!saved.ok()) {
            state.SkipWithError(saved.error().message.c_str());
            break;
        }
    }
    if (!times.empty())
        medianSaveMilliseconds(count) = bench::median(times);
    state.counters["median_ms"] = medianSaveMilliseconds(count);
    if (count == 200 && medianSaveMilliseconds(10) > 0)
        state.counters["save_200_over_10"] = medianSaveMilliseconds(200) / medianSaveMilliseconds(10);
}

} // namespace

// As many saves at each size, so that both leave the file system with as many files made and removed.
BENCHMARK(BM_DocumentArchiveSave)
    ->ArgName("documents")
    ->Arg(10)
    ->Arg(200)
    ->Iterations(400)
    ->Unit(benchmark::kMillisecond);
