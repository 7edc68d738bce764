// Saving a settings domain: the whole text of a small file and of one of 100,000 keys, a one-key
// change in each (the change and the save that follows it), and storing and saving one large data
// value.
//
// The heap is counted (every malloc family call of the process goes through the counters below), so
// the data benchmarks report the peak heap that a save needs beyond what the store already holds,
// in units of the value's size: `extra_copies`.
#include "Quillfen/Foundation/SettingsFileFormat.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "bench/BenchSupport.h"

#include <QCoreApplication>
#include <clocale>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <malloc.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* pointer);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

std::atomic<long long> heapInUse{0};
std::atomic<long long> heapPeak{0};

void counted(long long delta)
{
    const long long now = heapInUse.fetch_add(delta, std::memory_order_relaxed) + delta;
    long long peak = heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) { }
}

long long sizeOf(void* pointer)
{
    return pointer ? static_cast<long long>(::malloc_usable_size(pointer)) : 0;
}

void* countedAllocation(void* pointer)
{
    counted(sizeOf(pointer));
    return pointer;
}

} // namespace

extern "C" {
void* malloc(std::size_t size) noexcept
{
    return countedAllocation(__libc_malloc(size));
}
void free(void* pointer) noexcept
{
    counted(-sizeOf(pointer));
    __libc_free(pointer);
}
void* calloc(std::size_t count, std::size_t size) noexcept
{
    return countedAllocation(__libc_calloc(count, size));
}
void* realloc(void* pointer, std::size_t size) noexcept
{
    const long long before = sizeOf(pointer);
    void* moved = __libc_realloc(pointer, size);
    if (moved || size == 0)
        counted(sizeOf(moved) - before);
    return moved;
}
void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    return countedAllocation(__libc_memalign(alignment, size));
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    return countedAllocation(__libc_memalign(alignment, size));
}
int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept
{
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer)
        return ENOMEM;
    *result = countedAllocation(pointer);
    return 0;
}
void* valloc(std::size_t size) noexcept
{
    return countedAllocation(__libc_memalign(4096, size));
}
}

namespace {

using quillfen::SettingsData;
using quillfen::SettingsDictionary;
using quillfen::SettingsStore;

// A QCoreApplication for the store's timer, and a folder of our own.
class Folder {
public:
    Folder()
    {
        static int argc = 1;
        static char name[] = "SettingsStoreBench";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
        std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
    }
    std::string path() const { return m_folder.path().string(); }

private:
    quillfen::bench::ScratchFolder m_folder{"quillfen-settings-bench"};
};

std::unique_ptr<SettingsStore> openedStore(const Folder& folder)
{
    auto store = std::move(SettingsStore::open(SettingsStore::standardDomain, folder.path())).value();
    store->setSaveDelay(std::chrono::hours(1));
    return store;
}

// The kinds that a real domain holds, in the proportions of one: mostly numbers, flags and short
// strings, some dates, small arrays and dictionaries.
void fill(SettingsStore& store, int keys)
{
    for (int i = 0; i < keys; ++i) {
        const std::string key = "settingNumber" + std::to_string(i);
        switch (i % 8) {
        case 0:
            store.setValue(key, i % 3 == 0);
            break;
        case 1:
            store.setValue(key, i * 7);
            break;
        case 2:
            store.setValue(key, i * 0.25);
            break;
        case 3:
            store.setValue(key, "Tokyo, Japan " + std::to_string(i));
            break;
        case 4:
            store.setValue(key, quillfen::Date::fromReference(i * 60.0));
            break;
        case 5:
            store.setValue(key, std::vector<std::string>{"clock", "temperature", "weather"});
            break;
        case 6:
            store.setValue(key, SettingsDictionary{{"red", 0.5}, {"green", 0.25}, {"blue", 1}});
            break;
        default:
            store.setValue(key, quillfen::settingsData("{\"id\":\"" + std::to_string(i) + "\"}"));
            break;
        }
    }
    store.synchronize();
}

// The whole file's text written anew, as at the first save after the domain is read.
void BM_SettingsFileText(benchmark::State& state)
{
    Folder folder;
    auto store = openedStore(folder);
    fill(*store, static_cast<int>(state.range(0)));
    const SettingsDictionary values = store->storedValues();
    for (auto _ : state)
        benchmark::DoNotOptimize(quillfen::settingsFileText(values));
}
BENCHMARK(BM_SettingsFileText)->ArgName("keys")->Arg(30)->Arg(100000)->Unit(benchmark::kMillisecond);

// One key changed, then the save that the change leads to.
void BM_SettingsOneKeyChange(benchmark::State& state)
{
    Folder folder;
    auto store = openedStore(folder);
    fill(*store, static_cast<int>(state.range(0)));
    std::int64_t counter = 0;
    for (auto _ : state) {
        store->setValue("settingNumber1", ++counter);
        if (!store->synchronize())
            state.SkipWithError("the save failed");
        QCoreApplication::processEvents();
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(store->path()));
}
BENCHMARK(BM_SettingsOneKeyChange)->ArgName("keys")->Arg(30)->Arg(100000)->Unit(benchmark::kMillisecond);

// A large data value stored (moved in) and saved, beside a few small keys.
void BM_SettingsSaveLargeData(benchmark::State& state)
{
    Folder folder;
    auto store = openedStore(folder);
    fill(*store, 30);
    const std::size_t size = static_cast<std::size_t>(state.range(0)) * 1024 * 1024;
    double extraCopies = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SettingsData value(size);
        for (std::size_t i = 0; i < size; i += 4096)
            value[i] = static_cast<std::uint8_t>(i >> 12);
        QCoreApplication::processEvents();
        const long long before = heapInUse.load();
        heapPeak.store(before);
        state.ResumeTiming();

        store->setValue("desktopAnimatedWallpaper", std::move(value));
        if (!store->synchronize())
            state.SkipWithError("the save failed");

        state.PauseTiming();
        extraCopies = std::max(extraCopies, static_cast<double>(heapPeak.load() - before) / static_cast<double>(size));
        state.ResumeTiming();
    }
    state.counters["extra_copies"] = extraCopies;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_SettingsSaveLargeData)->ArgName("MB")->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

} // namespace
