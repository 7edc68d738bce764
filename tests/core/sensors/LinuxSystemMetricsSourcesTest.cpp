/*
 * Runs the Linux sources of processor, memory and disk figures and the memory pressure source,
 * mostly on small procfs trees, so that the counters are known beforehand; page size, physical
 * memory and disk size still come from the machine. The parsers are tried first on good and broken
 * text, then behind the reader that turns two successive tick counts into a usage share. The
 * pressure tests start a source that notifies from its own thread, so they collect events under a
 * lock, poll with a time limit and cancel before they look for leftovers.
 */
#include "core/sensors/LinuxSystemMetricsSources.h"
#include "core/sensors/SystemMetricsReader.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnvironment;
using testing::TemporaryDirectory;
using testing::waitUntil;
using testing::writeFile;

const std::string fixtures = QUILLFEN_FIXTURES_DIR;

// Turns the kilobytes of meminfo into whole pages of this machine, rounding down. With 4096-byte
// pages 65536 kB is 16384 pages, with 16384-byte pages only 4096, which is why the tests compute
// page counts instead of writing them out.
std::uint64_t pagesOfKilobytes(std::uint64_t kilobytes)
{
    return kilobytes * 1024 / static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

TEST(LinuxSystemMetricsSourcesTest, ReadsTheCountersOfAProcfsTree)
{
    ProcStatCpuTicksSource cpu(fixtures + "/procfs-metrics-typical");
    const std::optional<CpuLoadTicks> ticks = cpu.cpuLoadTicks();
    ASSERT_TRUE(ticks);
    EXPECT_EQ(ticks->user, 152043u);
    EXPECT_EQ(ticks->nice, 1204u);
    // The parts add up to 43543 ticks. Interrupt and stolen time count as busy, while waiting for
    // input or output counts as idle below.
    EXPECT_EQ(ticks->system, 40311u + 0u + 3187u + 45u); // system + irq + softirq + steal
    EXPECT_EQ(ticks->idle, 8811234u + 2210u); // idle + iowait

    ProcMeminfoVmStatsSource memory(fixtures + "/procfs-metrics-typical");
    const std::optional<VmPageCounts> pages = memory.pageCounts();
    ASSERT_TRUE(pages);
    // Four meminfo figures make up the wired count, 331776 kB together. They are added before the
    // division, so rounding down happens once.
    EXPECT_EQ(pages->wireCount, pagesOfKilobytes(65536 + 204800 + 20480 + 40960));
    EXPECT_EQ(pages->activeCount, pagesOfKilobytes(5120000));
    EXPECT_EQ(pages->inactiveCount, pagesOfKilobytes(3072000));
    EXPECT_EQ(pages->compressorPageCount, pagesOfKilobytes(131072));
    EXPECT_EQ(memory.pageSize(), static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)));
    // Physical memory is expected from the system, not from the tree, so it stays the same
    // whichever procfs folder the source is given.
    EXPECT_EQ(memory.physicalMemoryBytes(),
        static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)));
}

TEST(LinuxSystemMetricsSourcesTest, OlderKernelsPrintFewerFields)
{
    const std::optional<CpuLoadTicks> ticks
        = ProcStatCpuTicksSource(fixtures + "/procfs-metrics-older-kernel").cpuLoadTicks();
    ASSERT_TRUE(ticks);
    EXPECT_EQ(ticks->user, 5000u);
    EXPECT_EQ(ticks->nice, 300u);
    EXPECT_EQ(ticks->system, 1200u);
    EXPECT_EQ(ticks->idle, 90000u);

    const std::optional<VmPageCounts> pages
        = ProcMeminfoVmStatsSource(fixtures + "/procfs-metrics-older-kernel").pageCounts();
    ASSERT_TRUE(pages);
    // Absent optional figures count as 0 and do not spoil the reading; the active and inactive
    // counts are still delivered.
    EXPECT_EQ(pages->wireCount, 0u);
    EXPECT_EQ(pages->compressorPageCount, 0u);
    EXPECT_EQ(pages->activeCount, pagesOfKilobytes(819200));
    EXPECT_EQ(pages->inactiveCount, pagesOfKilobytes(409600));
}

TEST(LinuxSystemMetricsSourcesTest, GarbageInStatGivesNoCounters)
{
    // The total "cpu" line has to be the first one and hold enough plain unsigned numbers, of
    // which three are too few. Signs, fractions and values beyond 64 bits are refused. So is a sum
    // that does not fit: in the line with 18446744073709551615 system ticks, the single irq tick
    // would wrap the busy total to 0.
    const char* cases[] = {
        "",
        "cpu\n",
        "cpu  1 2 3\n",
        "cpu  1 2 x 4 5 6 7 8 0 0\n",
        "cpu  1 -2 3 4\n",
        "cpu  1 +2 3 4\n",
        "cpu  1 2 3 4.5\n",
        "cpu  99999999999999999999 2 3 4\n",
        "cpu  0 0 18446744073709551615 0 0 1 0 0 0 0\n",
        "cpu0 1 2 3 4\ncpu  1 2 3 4\n",
        "intr 1 2 3 4\n",
        "\ncpu  1 2 3 4\n",
        "\x01\x02\xff\xfe garbage",
    };
    for (const char* contents : cases) {
        TemporaryDirectory root;
        writeFile(root.file("stat"), contents);
        EXPECT_EQ(ProcStatCpuTicksSource(root.path()).cpuLoadTicks().has_value(), false) << contents;
    }
    TemporaryDirectory root;
    writeFile(root.file("stat"), "cpu  1 2 3 4 5 6 7 8 9 10 11 12\n"); // later columns are ignored
    EXPECT_TRUE(ProcStatCpuTicksSource(root.path()).cpuLoadTicks().has_value());
}

TEST(LinuxSystemMetricsSourcesTest, GarbageInMeminfoGivesNoPageCounts)
{
    const std::string base = "MemTotal: 1000 kB\nActive: 400 kB\nInactive: 100 kB\n";
    // Lines with unknown names are passed over, whatever they hold, but a figure that is used has
    // to be a plain number followed by kB and nothing more. This goes for optional figures too: a
    // missing Zswap line is accepted, while one that reads "lots" makes the whole reading absent.
    // Active is required, so the case without it fails.
    const struct {
        std::string contents;
        bool readable;
    } cases[] = {
        {base, true}, {base + "Zswap: 12 kB\nHugePages_Total: 0\nNonsense line\n", true}, {"", false},
        {"MemTotal: 1000 kB\nInactive: 100 kB\n", false}, {"Active: abc kB\nInactive: 100 kB\n", false},
        {"Active: 400 MB\nInactive: 100 kB\n", false}, {"Active: 400\nInactive: 100 kB\n", false},
        {"Active: -400 kB\nInactive: 100 kB\n", false}, {"Active: 400 kB extra\nInactive: 100 kB\n", false},
        {base + "Zswap: lots kB\n", false}, {base + "SUnreclaim: 99999999999999999999 kB\n", false},
        {base + "KernelStack: 18446744073709551615 kB\n", false}, // too many bytes for 64 bits
    };
    for (const auto& c : cases) {
        TemporaryDirectory root;
        writeFile(root.file("meminfo"), c.contents);
        EXPECT_EQ(ProcMeminfoVmStatsSource(root.path()).pageCounts().has_value(), c.readable) << c.contents;
    }
}

TEST(LinuxSystemMetricsSourcesTest, MissingFilesGiveAbsentReadings)
{
    TemporaryDirectory root;
    EXPECT_FALSE(ProcStatCpuTicksSource(root.path()).cpuLoadTicks());
    EXPECT_FALSE(ProcMeminfoVmStatsSource(root.path()).pageCounts());
    EXPECT_FALSE(StatvfsVolumeCapacitySource(root.file("no such folder")).startupVolumeCapacity());

    std::filesystem::create_directory(root.file("stat")); // a folder where a file should be
    EXPECT_FALSE(ProcStatCpuTicksSource(root.path()).cpuLoadTicks());
}

TEST(LinuxSystemMetricsSourcesTest, StartupVolumeCapacity)
{
    const std::optional<VolumeCapacity> capacity = StatvfsVolumeCapacitySource().startupVolumeCapacity();
    ASSERT_TRUE(capacity);
    ASSERT_TRUE(capacity->totalCapacity);
    ASSERT_TRUE(capacity->availableCapacityForImportantUsage);
    EXPECT_GT(*capacity->totalCapacity, 0);
    EXPECT_GE(*capacity->availableCapacityForImportantUsage, 0);
    EXPECT_LE(*capacity->availableCapacityForImportantUsage, *capacity->totalCapacity);
}

TEST(LinuxSystemMetricsSourcesTest, ReaderOnASimulatedMachine)
{
    TemporaryDirectory root;
    // A copy is used because the test later rewrites stat and deletes files, which must not touch
    // the shared fixtures.
    std::filesystem::copy(fixtures + "/procfs-metrics-typical", root.path(), std::filesystem::copy_options::recursive);
    // The reader below is built without a path and finds the tree through this variable, so the
    // variable has to be set first.
    ScopedEnvironment procfs(LinuxMetrics::procfsRootVariable, root.path());
    EXPECT_EQ(LinuxMetrics::procfsRoot(), root.path());

    SystemMetricsReader reader;
    const SystemMetrics first = reader.read();
    // Usage is a share of the ticks between two readings, so the first reading has nothing to
    // compare with.
    EXPECT_FALSE(first.cpuUsage);
    const std::uint64_t pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t physical = static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) * pageSize;
    EXPECT_EQ(first.totalMemoryBytes, physical);
    // Each count is rounded to pages on its own, as the source does it, and only then added. The
    // sum is about 8.25 GiB, so on a machine with less memory the used figure is capped at the
    // physical size.
    const std::uint64_t usedPages
        = pagesOfKilobytes(331776) + pagesOfKilobytes(5120000) + pagesOfKilobytes(3072000) + pagesOfKilobytes(131072);
    EXPECT_EQ(first.usedMemoryBytes, std::min(physical, usedPages * pageSize));
    EXPECT_GT(first.totalDiskBytes, 0u);

    // 300 more busy ticks (100 user, 50 nice, 100 system, 30 irq, 20 steal) and 700 more idle (600 + 100 iowait).
    writeFile(root.file("stat"), "cpu  152143 1254 40411 8811834 2310 30 3187 65 900 12\n");
    // The same reader object has to take both readings, since it measures against the counters it
    // kept from the first.
    const std::optional<double> usage = reader.read().cpuUsage;
    ASSERT_TRUE(usage);
    EXPECT_DOUBLE_EQ(*usage, 300.0 / 1000.0);

    std::filesystem::remove(root.file("stat"));
    std::filesystem::remove(root.file("meminfo"));
    // Without the files processor usage is absent, but used memory falls to 0 instead. The total
    // remains, as it does not come from the tree.
    const SystemMetrics bare = reader.read();
    EXPECT_FALSE(bare.cpuUsage);
    EXPECT_EQ(bare.usedMemoryBytes, 0u);
    EXPECT_EQ(bare.memoryUsage, 0.0);
    EXPECT_EQ(bare.totalMemoryBytes, physical);

    ScopedEnvironment unset(LinuxMetrics::procfsRootVariable, std::string());
    EXPECT_EQ(LinuxMetrics::procfsRoot(), "/proc");
}

TEST(PressureTriggerHistoryTest, RaisedLevelsLastForTheHoldTime)
{
    using Clock = PressureTriggerHistory::Clock;
    // Times are passed in explicitly, so the hold time of 10 seconds is tested without any
    // waiting.
    const Clock::time_point t0{};
    PressureTriggerHistory history(10s);
    EXPECT_EQ(history.level(t0), SystemMemoryPressure::normal);
    EXPECT_EQ(history.timeUntilChange(t0), std::nullopt);

    history.noteTrigger(SystemMemoryPressure::warning, t0);
    EXPECT_EQ(history.level(t0 + 9s), SystemMemoryPressure::warning);
    EXPECT_EQ(history.timeUntilChange(t0 + 4s), 6000ms);

    history.noteTrigger(SystemMemoryPressure::critical, t0 + 5s);
    history.noteTrigger(SystemMemoryPressure::warning, t0 + 12s);
    // The critical trigger at 5 s holds until 15 s and the warning at 12 s until 22 s. While both
    // hold, as at 14 s, the higher level wins. The end is exclusive: at exactly 15 s critical is
    // over, and at exactly 22 s the level is normal.
    const struct {
        Clock::duration at;
        SystemMemoryPressure level;
    } steps[] = {
        {5s, SystemMemoryPressure::critical},
        {14s, SystemMemoryPressure::critical},
        {15s, SystemMemoryPressure::warning}, // critical ends, the later warning still holds
        {21s, SystemMemoryPressure::warning},
        {22s, SystemMemoryPressure::normal},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(history.level(t0 + step.at), step.level) << step.at.count();
    }
    // The next change is the end of critical at 15 s, although the warning lasts until 22 s.
    EXPECT_EQ(history.timeUntilChange(t0 + 13s), 2000ms);
    EXPECT_EQ(history.timeUntilChange(t0 + 22s), std::nullopt);
}

// Collects the notifications a source delivers, from its thread.
struct Notifications {
    // Guards the list below, which the source's thread appends to while the test thread reads it.
    std::mutex mutex;
    std::vector<MemoryPressureEventSet> received;

    // The returned handler keeps a pointer to this object, so the object must outlive the source.
    // The tests declare it before the source, which means it is destroyed after it.
    MemoryPressureSource::Handler handler()
    {
        return [this](MemoryPressureEventSet events) {
            std::lock_guard guard(mutex);
            received.push_back(events);
        };
    }
    // Hands out a copy, so the caller can compare it without holding the lock while more events
    // arrive.
    std::vector<MemoryPressureEventSet> snapshot()
    {
        std::lock_guard guard(mutex);
        return received;
    }
};

std::vector<std::string> threadNames()
{
    std::vector<std::string> names;
    // Linux lists one folder per thread of the process here; the comm file in it holds the
    // thread's name followed by a line break, which is removed below.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name = testing::readFile(entry.path().string() + "/comm");
        if (!name.empty() && name.back() == '\n') {
            name.pop_back();
        }
        names.push_back(name);
    }
    return names;
}

bool hasPressureThread()
{
    const std::vector<std::string> names = threadNames();
    // The name is compared whole; its 15 characters are the most Linux keeps of a thread name.
    return std::find(names.begin(), names.end(), "io.halvane.memo") != names.end();
}

// Writes a new file beside the old one and renames it into place. The rename replaces meminfo in
// one step, so the polling thread sees either the old or the new text and never a half-written
// one. With a total of 1000000 kB, 140000 available is 14 percent.
void writeAvailable(const TemporaryDirectory& root, std::uint64_t availableKilobytes)
{
    writeFile(root.file("meminfo.new"),
        "MemTotal: 1000000 kB\nMemFree: 1000 kB\nMemAvailable: " + std::to_string(availableKilobytes) + " kB\n");
    std::filesystem::rename(root.file("meminfo.new"), root.file("meminfo"));
}

TEST(PressureStallMemoryPressureSourceTest, FallsBackToAvailableMemoryWithoutPressureStallInformation)
{
    TemporaryDirectory root;
    // A pressure file that is not on procfs (as in a simulated machine) is never written to.
    std::filesystem::create_directory(root.file("pressure"));
    const std::string pressureText = "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n";
    writeFile(root.file("pressure/memory"), pressureText);
    // Half of the memory is available at the start, which is the normal level, and no event is
    // expected for it: the first list below begins with the warning.
    writeAvailable(root, 500000);

    Notifications notifications;
    auto source = std::make_unique<PressureStallMemoryPressureSource>(root.path(), 20ms);
    EXPECT_EQ(source->mode(), PressureStallMemoryPressureSource::Mode::notStarted);
    source->start(notifications.handler());
    EXPECT_EQ(source->mode(), PressureStallMemoryPressureSource::Mode::availableMemory);
    EXPECT_TRUE(waitUntil(hasPressureThread, 2s));

    using E = MemoryPressureEvent;
    // Each list is everything received so far, not just the newest event. 140000 kB is 14 percent
    // and raises a warning, 49999 is just under 5 percent and critical, and 150000 is exactly 15
    // percent, which is already normal again.
    const struct {
        std::uint64_t available;
        std::vector<MemoryPressureEventSet> expected;
    } steps[] = {
        {140000, {static_cast<MemoryPressureEventSet>(E::warning)}},
        {49999, {static_cast<MemoryPressureEventSet>(E::warning), static_cast<MemoryPressureEventSet>(E::critical)}},
        {150000,
            {static_cast<MemoryPressureEventSet>(E::warning), static_cast<MemoryPressureEventSet>(E::critical),
                static_cast<MemoryPressureEventSet>(E::normal)}},
    };
    for (const auto& step : steps) {
        writeAvailable(root, step.available);
        // Waiting for each event before the next write matters, because a level overwritten
        // between two polls would never be noticed.
        EXPECT_TRUE(waitUntil([&] { return notifications.snapshot() == step.expected; }, 5s)) << step.available;
    }
    // An unreadable meminfo leaves the level as it is; a level that stays the same is not sent again.
    writeFile(root.file("meminfo"), "MemAvailable: lots kB\n");
    // No event is expected here, so there is nothing to wait for; the pause gives the thread time
    // to send a wrong one.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(notifications.snapshot().size(), 3u);

    source->cancel();
    // Checked at once, without polling, so the thread must already have ended when cancel returns.
    EXPECT_FALSE(hasPressureThread());
    EXPECT_EQ(testing::readFile(root.file("pressure/memory")), pressureText);
    source->cancel(); // harmless twice
}

TEST(PressureStallMemoryPressureSourceTest, LevelFromAvailableMemory)
{
    // The limits are shares of the total: 150 of 1000 is still normal, 149 is a warning and 49 is
    // critical. A total of 0 allows no share and gives no level, just like a missing or unreadable
    // figure.
    const struct {
        std::string contents;
        std::optional<SystemMemoryPressure> level;
    } cases[] = {
        {"MemTotal: 1000 kB\nMemAvailable: 150 kB\n", SystemMemoryPressure::normal},
        {"MemTotal: 1000 kB\nMemAvailable: 149 kB\n", SystemMemoryPressure::warning},
        {"MemTotal: 1000 kB\nMemAvailable: 49 kB\n", SystemMemoryPressure::critical},
        {"MemTotal: 1000 kB\n", std::nullopt},
        {"MemTotal: 0 kB\nMemAvailable: 0 kB\n", std::nullopt},
        {"MemTotal: ten kB\nMemAvailable: 1 kB\n", std::nullopt},
    };
    for (const auto& c : cases) {
        TemporaryDirectory root;
        writeFile(root.file("meminfo"), c.contents);
        EXPECT_EQ(PressureStallMemoryPressureSource::levelFromAvailableMemory(root.file("meminfo")), c.level)
            << c.contents;
    }
    EXPECT_EQ(PressureStallMemoryPressureSource::levelFromAvailableMemory("/nonexistent/meminfo"), std::nullopt);
}

TEST(PressureStallMemoryPressureSourceTest, UsesPressureStallTriggersWhereTheKernelHasThem)
{
    Notifications notifications;
    // This needs the real procfs, because the kernel sets up a trigger only when its own pressure
    // file is written to.
    PressureStallMemoryPressureSource source("/proc");
    source.start(notifications.handler());
    if (source.mode() != PressureStallMemoryPressureSource::Mode::pressureStall) {
        // The source has been started even if it ended up in another mode, so it is cancelled
        // before the test is skipped.
        source.cancel();
        SKIP_MACHINE_LACKS() << "this kernel offers no memory pressure stall triggers to this process";
    }
    EXPECT_TRUE(waitUntil(hasPressureThread, 2s));
    const auto started = std::chrono::steady_clock::now();
    source.cancel();
    // Cancelling has to wake a thread that is waiting for the kernel, not sit until the next
    // trigger, which might never come.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_FALSE(hasPressureThread());
}

} // namespace
} // namespace quillfen
