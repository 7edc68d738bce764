// The document archive's save (a record's file and review page, then the three overviews brought up to
// date) in an archive of 10 and of 200 documents: its cost should not grow with the archive (goal: the
// save at 200 within 1.3x of the save at 10, reported as save_200_over_10). The archive is filled once per
// size in a private temporary folder, with no text extraction; each save changes the record it writes.

#include "Quillfen/Documents/DocumentArchiveStore.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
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

// One save of `record` in `archive`, changed as each step of the run changes it; its time in milliseconds,
// or none when it failed.
std::optional<double> timedSave(FilledArchive& archive, DocumentRecord& record, int step, bool changeStatus)
{
    record.reviewedCompletionNote = "Paid, receipt " + std::to_string(step);
    if (changeStatus)
        record.status = step % 2 == 0 ? DocumentRecord::Status::completed : DocumentRecord::Status::inProgress;
    const auto start = std::chrono::steady_clock::now();
    const auto saved = archive.store.save(record);
    const double time = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!saved.ok())
        return std::nullopt;
    return time;
}

// The saves at 10 and at 200 documents taken in turn, so that both meet the same load of the disk: a
// save changes the record's completion note (its record and review page), with `changes_overviews` also
// its status (and with it the status overview).
void BM_DocumentArchiveSave(benchmark::State& state)
{
    const bool changeStatus = state.range(0) != 0;
    FilledArchive& small = archiveOf(10);
    FilledArchive& large = archiveOf(200);
    DocumentRecord smallRecord = small.last;
    DocumentRecord largeRecord = large.last;
    int step = 0;
    std::vector<double> smallTimes;
    std::vector<double> largeTimes;
    for (auto _ : state) {
        ++step;
        const auto smallTime = timedSave(small, smallRecord, step, changeStatus);
        const auto largeTime = timedSave(large, largeRecord, step, changeStatus);
        if (!smallTime || !largeTime) {
            state.SkipWithError("a save failed");
            break;
        }
        smallTimes.push_back(*smallTime);
        largeTimes.push_back(*largeTime);
    }
    if (smallTimes.empty())
        return;
    const double smallMedian = bench::median(smallTimes);
    const double largeMedian = bench::median(largeTimes);
    state.counters["median_10_ms"] = smallMedian;
    state.counters["median_200_ms"] = largeMedian;
    state.counters["save_200_over_10"] = smallMedian > 0 ? largeMedian / smallMedian : 0;
}

} // namespace

BENCHMARK(BM_DocumentArchiveSave)
    ->ArgName("changes_overviews")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(400)
    ->Unit(benchmark::kMillisecond);
