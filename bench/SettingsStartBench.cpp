// A start over a settings file of many values against a start over one of two, on the off-screen
// platform: the settings domain opened from its file, the application model made over it and the
// first 2 s of its life (on a manual clock, advanced in 100 ms steps with the event loop turned between
// them, so that every save those 2 s lead to runs), then the model and the store gone (their last save).
// The file of many values holds 133,584 values of the kinds a domain holds (7.5 MB). Each round starts
// both, each from its own copy of its file, and measures the processor time of each: the counters give
// both medians, their ratio, the write calls of the large start and whether it wrote the file again
// (a start that changes nothing saves nothing).
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/SettingsFileFormat.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "bench/BenchSupport.h"
#include "tests/support/IsolatedModelServices.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using namespace quillfen;
using namespace std::chrono_literals;

constexpr int manyValues = 133'584;
constexpr auto startLength = 2s;
constexpr auto step = 100ms;

double processorSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The write-like system calls of this process so far (/proc/self/io), or 0.
long long writeCalls()
{
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);) {
        if (line.rfind("syscw: ", 0) == 0)
            return std::stoll(line.substr(7));
    }
    return 0;
}

// The text of a domain of `count` values, mostly numbers, flags and short strings, some dates, small
// arrays, dictionaries and data, as a real one holds them.
std::string domainText(int count)
{
    SettingsDictionary values;
    for (int i = 0; i < count; ++i) {
        const std::string key = "settingNumber" + std::to_string(i);
        switch (i % 8) {
        case 0:
            values.emplace(key, i % 3 == 0);
            break;
        case 1:
            values.emplace(key, i * 7);
            break;
        case 2:
            values.emplace(key, i * 0.25);
            break;
        case 3:
            values.emplace(key, "Tokyo, Japan " + std::to_string(i));
            break;
        case 4:
            values.emplace(key, Date::fromReference(i * 60.0));
            break;
        case 5:
            values.emplace(key, std::vector<std::string>{"clock", "temperature", "weather"});
            break;
        case 6:
            values.emplace(key, SettingsDictionary{{"red", 0.5}, {"green", 0.25}, {"blue", 1}});
            break;
        default:
            values.emplace(key, settingsData("{\"id\":\"" + std::to_string(i) + "\"}"));
            break;
        }
    }
    return settingsFileText(values);
}

struct Start {
    double seconds = 0;
    long long writes = 0;
    bool rewritten = false;
};

// One start over `text`, which a first start of the program has completed (its own keys in place).
Start startWith(const std::string& text, const std::filesystem::path& folder)
{
    const std::string path = SettingsStore::filePath(folder.string(), SettingsStore::standardDomain);
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    struct stat before { };
    ::stat(path.c_str(), &before);
    auto clock = std::make_shared<ManualClock>();
    Start start;
    const long long writesBefore = writeCalls();
    const double began = processorSeconds();
    {
        AppModelServices services = testing::isolatedModelServices(clock, folder.string());
        services.defaults = std::move(SettingsStore::open(SettingsStore::standardDomain, folder.string())).value();
        auto model = std::make_unique<AppModel>(std::move(services));
        for (auto passed = 0ms; passed < startLength; passed += step) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            clock->advance(step);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        model.reset();
        TaskHandle::drain(5s);
    }
    start.seconds = processorSeconds() - began;
    start.writes = writeCalls() - writesBefore;
    struct stat after { };
    ::stat(path.c_str(), &after);
    start.rewritten = after.st_ino != before.st_ino;
    return start;
}

// The file as a first start over `count` values leaves it: the values, and the program's own keys.
std::string completedDomain(int count, const std::filesystem::path& folder)
{
    startWith(domainText(count), folder);
    std::ifstream in(SettingsStore::filePath(folder.string(), SettingsStore::standardDomain), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_SettingsStart(benchmark::State& state)
{
    bench::ensureOffscreenApplication<QGuiApplication>("SettingsStartBench");
    bench::ScratchFolder folder("quillfen-settings-start-bench");
    const std::string two = completedDomain(2, folder.path());
    const std::string many = completedDomain(manyValues, folder.path());
    std::vector<double> twoSeconds;
    std::vector<double> manySeconds;
    long long manyWrites = 0;
    bool rewritten = false;
    for (auto _ : state) {
        twoSeconds.push_back(startWith(two, folder.path()).seconds);
        const Start large = startWith(many, folder.path());
        manySeconds.push_back(large.seconds);
        manyWrites = std::max(manyWrites, large.writes);
        rewritten = rewritten || large.rewritten;
        state.SetIterationTime(large.seconds);
    }
    state.counters["file_MB"] = static_cast<double>(many.size()) / 1e6;
    state.counters["two_values_s"] = bench::median(twoSeconds);
    state.counters["many_values_s"] = bench::median(manySeconds);
    state.counters["ratio"] = bench::median(manySeconds) / std::max(1e-9, bench::median(twoSeconds));
    state.counters["write_calls"] = static_cast<double>(manyWrites);
    state.counters["file_rewritten"] = rewritten ? 1 : 0;
}

BENCHMARK(BM_SettingsStart)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
