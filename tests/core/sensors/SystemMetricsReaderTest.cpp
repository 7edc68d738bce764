/*
 * Checks how SystemMetricsReader turns raw CPU ticks, memory page counts, volume capacity and
 * pressure notifications into one SystemMetrics, and how pressure levels map to names and score
 * bands. The fixture holds fake sources through shared pointers: a test hands them to a reader,
 * then changes the fakes through its own pointers and looks at what read() returns. Two figures
 * depend on earlier events: CPU usage on the previous counters, and the pressure level on the
 * latest notification. Tests that need a raised level therefore build the reader first, send the
 * notification next and read last.
 */
#include "core/sensors/SystemMetricsReader.h"
#include "tests/support/FakeSystemMetricsSources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace quillfen {
namespace {

using testing::FakeCpuTicksSource;
using testing::FakeMemoryPressureSource;
using testing::FakeVmStatsSource;
using testing::FakeVolumeCapacitySource;

// Held in 64 bits because the tests multiply it: 16 * GiB is 2^34, which would wrap to 0 in 32
// bits.
constexpr std::uint64_t GiB = 1ull << 30;
// The events are cast to the set type so that several can be OR-ed into one notification, as the
// pressure test does with warning and critical.
constexpr auto criticalEvent = static_cast<MemoryPressureEventSet>(MemoryPressureEvent::critical);
constexpr auto warningEvent = static_cast<MemoryPressureEventSet>(MemoryPressureEvent::warning);
constexpr auto normalEvent = static_cast<MemoryPressureEventSet>(MemoryPressureEvent::normal);

TEST(SystemMemoryPressureTest, CasesNamesAndLevels)
{
    using P = SystemMemoryPressure;
    EXPECT_EQ(SystemMemoryPressures::allCases, (std::array{P::normal, P::warning, P::critical}));
    EXPECT_EQ(rawValue(P::normal), "normal");
    EXPECT_EQ(rawValue(P::warning), "warning");
    EXPECT_EQ(rawValue(P::critical), "critical");
    EXPECT_EQ(displayName(P::normal), "Normal");
    EXPECT_EQ(displayName(P::warning), "Warning");
    EXPECT_EQ(displayName(P::critical), "Critical");
    EXPECT_EQ(relativeLevel(P::normal), 0.18);
    EXPECT_EQ(relativeLevel(P::warning), 0.62);
    EXPECT_EQ(relativeLevel(P::critical), 1.0);
    for (const P level : SystemMemoryPressures::allCases) {
        EXPECT_EQ(systemMemoryPressureFromRawValue(rawValue(level)), level);
    }
    // Parsing is an exact match: the display name, an empty string and a trailing space give
    // nullopt instead of falling back to a level.
    EXPECT_EQ(systemMemoryPressureFromRawValue("Normal"), std::nullopt);
    EXPECT_EQ(systemMemoryPressureFromRawValue(""), std::nullopt);
    EXPECT_EQ(systemMemoryPressureFromRawValue("critical "), std::nullopt);
}

TEST(SystemMemoryPressureTest, ScoreStaysInsideTheReportedBand)
{
    using P = SystemMemoryPressure;
    const struct {
        P level;
        double fraction;
        double expected;
    } cases[] = {
        {P::normal, 0.8, 0.59},
        {P::warning, 0.3, 0.60},
        {P::warning, 0.9, 0.84},
        {P::critical, 0.5, 0.85},
        {P::critical, 0.95, 0.95},
        {P::normal, -0.2, 0.0},
        {P::normal, 0.42, 0.42},
        {P::warning, 0.7, 0.7},
        {P::critical, 1.7, 1.0},
        {P::normal, std::nan(""), 0.0},
        {P::warning, std::numeric_limits<double>::infinity(), 0.84},
    };
    // Infinity ends at the upper edge like other large fractions. NaN compares false with both
    // edges, so an ordinary clamp would pass it through; the table expects the floor of the band
    // instead.
    for (const auto& c : cases) {
        EXPECT_EQ(score(c.level, c.fraction), c.expected) << rawValue(c.level) << " " << c.fraction;
    }
}

TEST(SystemMetricsTest, InitialiserClampsOnlyTheScore)
{
    // The arguments are positional: CPU usage, level, score, memory usage, used and total memory,
    // disk usage, available and total disk. Only the score is forced into 0 to 1, so 1.7 becomes
    // 1.0, while the usages 2.0 and 1.5 come back unchanged.
    const SystemMetrics high(0.5, SystemMemoryPressure::warning, 1.7, 2.0, 7, 8, 1.5, 9, 10);
    EXPECT_EQ(high.memoryPressureScore, 1.0);
    EXPECT_EQ(high.cpuUsage, 0.5);
    EXPECT_EQ(high.memoryPressure, SystemMemoryPressure::warning);
    EXPECT_EQ(high.memoryUsage, 2.0);
    EXPECT_EQ(high.usedMemoryBytes, 7u);
    EXPECT_EQ(high.totalMemoryBytes, 8u);
    EXPECT_EQ(high.diskUsage, 1.5);
    EXPECT_EQ(high.availableDiskBytes, 9u);
    EXPECT_EQ(high.totalDiskBytes, 10u);
    EXPECT_EQ(
        SystemMetrics(std::nullopt, SystemMemoryPressure::normal, -0.3, 0, 0, 0, 0, 0, 0).memoryPressureScore, 0.0);

    // Built with a score of 1.0, yet equal to the object built with 1.7, because equality sees the
    // stored score and not the argument.
    const SystemMetrics same(0.5, SystemMemoryPressure::warning, 1.0, 2.0, 7, 8, 1.5, 9, 10);
    EXPECT_EQ(high, same);
    EXPECT_NE(high, SystemMetrics(std::nullopt, SystemMemoryPressure::warning, 1.0, 2.0, 7, 8, 1.5, 9, 10));
    EXPECT_NE(high, SystemMetrics(0.5, SystemMemoryPressure::warning, 1.0, 2.0, 7, 8, 1.5, 9, 11));
}

// GoogleTest builds a new fixture for each test, so fakes altered by one test do not leak into the
// next. Within a test the fakes are shared with the reader, which is how a later change to them
// reaches it.
struct SystemMetricsReaderTest : ::testing::Test {
    std::shared_ptr<FakeCpuTicksSource> cpu = std::make_shared<FakeCpuTicksSource>();
    std::shared_ptr<FakeVmStatsSource> memory = std::make_shared<FakeVmStatsSource>();
    std::shared_ptr<FakeVolumeCapacitySource> volume = std::make_shared<FakeVolumeCapacitySource>();
    std::shared_ptr<FakeMemoryPressureSource> pressure = std::make_shared<FakeMemoryPressureSource>();

    // Bundles the pointers as they are at the time of the call. Replacing a member such as
    // pressure afterwards affects only readers built from a later call.
    SystemMetricsSources sources() { return SystemMetricsSources{cpu, memory, volume, pressure}; }
    // Page counts in whole GiB of the fake's 16 KiB pages.
    static std::uint64_t pagesOf(double gib) { return static_cast<std::uint64_t>(gib * GiB / 16384); }
};

// Usage is the growth of the busy counters divided by the growth of all counters; the third tick
// value is the idle one. In the first case the counters grow by 60, 20, 50 and 20, which gives 100
// busy of 150. Absent means that no ratio could be formed, and is kept apart from a measured 0.
TEST_F(SystemMetricsReaderTest, CpuUsageFollowsTheCounterRules)
{
    using T = FakeCpuTicksSource;
    const struct {
        const char* name;
        std::vector<std::optional<CpuLoadTicks>> script;
        std::vector<std::optional<double>> expected;
    } cases[] = {
        {"first reading has no value, the second has one", {T::ticks(100, 50, 800, 50), T::ticks(160, 70, 850, 70)},
            {std::nullopt, 100.0 / 150.0}},
        {"no tick between readings gives absent, not 0", {T::ticks(100, 50, 800), T::ticks(100, 50, 800)},
            {std::nullopt, std::nullopt}},
        {"busy counter backwards with a higher total gives 0", {T::ticks(500, 100, 1000), T::ticks(400, 100, 1300)},
            {std::nullopt, 0.0}},
        {"total backwards gives absent and the new counters become the reference",
            {T::ticks(500, 100, 1000), T::ticks(10, 10, 10), T::ticks(20, 10, 20)}, {std::nullopt, std::nullopt, 0.5}},
        {"a failed call keeps the previous counters", {T::ticks(100, 0, 100), std::nullopt, T::ticks(200, 0, 200)},
            {std::nullopt, std::nullopt, 0.5}},
        {"a failed first call leaves no reference", {std::nullopt, T::ticks(100, 0, 100), T::ticks(130, 0, 170)},
            {std::nullopt, std::nullopt, 0.3}},
        {"all busy", {T::ticks(0, 0, 0), T::ticks(10, 10, 0, 10)}, {std::nullopt, 1.0}},
    };
    // The reference counters live in the reader, so every case needs a new one. Otherwise the
    // first reading would be compared with the last counters of the previous case and would not be
    // absent.
    for (const auto& c : cases) {
        cpu = std::make_shared<FakeCpuTicksSource>();
        cpu->script.assign(c.script.begin(), c.script.end());
        SystemMetricsReader reader(sources());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const std::optional<double> usage = reader.read().cpuUsage;
            // This has to be an ASSERT: the dereference of the expected value below relies on both
            // sides having one.
            ASSERT_EQ(usage.has_value(), c.expected[i].has_value()) << c.name << ", reading " << i;
            if (usage) {
                EXPECT_DOUBLE_EQ(*usage, *c.expected[i]) << c.name << ", reading " << i;
            }
        }
    }
}

TEST_F(SystemMetricsReaderTest, MemoryFiguresCountInactivePagesAsUsedButNotAsWorkingSet)
{
    // The third count is the inactive one. Used memory takes all four, 1 + 4 + 4 + 1 = 10 GiB,
    // while the working set leaves it out and comes to 6 GiB.
    memory->counts = VmPageCounts{pagesOf(1), pagesOf(4), pagesOf(4), pagesOf(1)};
    SystemMetricsReader warned(sources());
    // Sent after the reader exists, since the reader registers for notifications when it is
    // constructed.
    pressure->send(warningEvent);
    const SystemMetrics metrics = warned.read();
    EXPECT_EQ(metrics.totalMemoryBytes, 16 * GiB);
    EXPECT_EQ(metrics.usedMemoryBytes, 10 * GiB);
    EXPECT_DOUBLE_EQ(metrics.memoryUsage, 10.0 / 16.0);
    // The working set (6 of 16 GiB) lies below the warning band, so the score sits at its floor.
    EXPECT_EQ(metrics.memoryPressure, SystemMemoryPressure::warning);
    EXPECT_DOUBLE_EQ(metrics.memoryPressureScore, 0.60);

    memory->counts = VmPageCounts{pagesOf(2), pagesOf(6), pagesOf(0), pagesOf(1)};
    // A new source keeps the earlier warning away from the second reader, which starts at normal.
    // Its working set is 2 + 6 + 1 = 9 GiB, and 9/16 = 0.5625 lies under the 0.59 ceiling, so the
    // score shows the fraction itself.
    pressure = std::make_shared<FakeMemoryPressureSource>();
    SystemMetricsReader reader(sources());
    EXPECT_DOUBLE_EQ(reader.read().memoryPressureScore, 9.0 / 16.0); // normal: follows the working set
}

TEST_F(SystemMetricsReaderTest, PagesBeyondPhysicalMemoryAreCapped)
{
    // 32 GiB of pages on a 16 GiB machine. The working set of 24 GiB is also beyond the total, and
    // the score stops at the top of the normal band.
    memory->counts = VmPageCounts{pagesOf(8), pagesOf(8), pagesOf(8), pagesOf(8)};
    SystemMetricsReader reader(sources());
    SystemMetrics metrics = reader.read();
    EXPECT_EQ(metrics.memoryUsage, 1.0);
    EXPECT_EQ(metrics.usedMemoryBytes, 16 * GiB);
    EXPECT_EQ(metrics.memoryPressureScore, 0.59);

    // Counts whose byte total does not fit 64 bits are capped the same way, not wrapped round.
    memory->counts = VmPageCounts{UINT64_MAX / 2, UINT64_MAX / 2, 3, 7};
    // These counts add up to 2^64 + 8 pages. A wrapped sum would be 8 pages, or 128 KiB, and a
    // full machine would look almost empty.
    metrics = reader.read();
    EXPECT_EQ(metrics.memoryUsage, 1.0);
    EXPECT_EQ(metrics.usedMemoryBytes, 16 * GiB);
}

TEST_F(SystemMetricsReaderTest, UnreadableMemoryGivesZeroUse)
{
    // The counts themselves are good, so the zeros expected below can come only from the failing
    // part of each case.
    memory->counts = VmPageCounts{pagesOf(1), pagesOf(4), pagesOf(4), pagesOf(1)};
    const struct {
        const char* name;
        bool countsFail;
        bool pageSizeFails;
        std::uint64_t physical;
    } cases[] = {
        {"page counts fail", true, false, 16 * GiB},
        {"page size fails", false, true, 16 * GiB},
        {"physical memory unknown", false, false, 0},
    };
    for (const auto& c : cases) {
        // All three settings are written on every pass because the memory fake is shared by the
        // cases; a failure left over from the previous one would hide what this one tests.
        memory->countsFail = c.countsFail;
        memory->pageSizeFails = c.pageSizeFails;
        memory->physicalMemory = c.physical;
        pressure = std::make_shared<FakeMemoryPressureSource>();
        SystemMetricsReader reader(sources());
        pressure->send(criticalEvent);
        const SystemMetrics metrics = reader.read();
        EXPECT_EQ(metrics.usedMemoryBytes, 0u) << c.name;
        // The total does not depend on the page counts or the page size: it is still reported when
        // those fail, and is 0 only when physical memory is unknown.
        EXPECT_EQ(metrics.totalMemoryBytes, c.physical) << c.name;
        EXPECT_EQ(metrics.memoryUsage, 0.0) << c.name;
        EXPECT_EQ(metrics.memoryPressureScore, 0.85) << c.name; // a working set of 0 at critical
    }
}

TEST_F(SystemMetricsReaderTest, DiskFigures)
{
    // Wraps the answer in an optional so that a request that succeeded with missing fields stays
    // distinct from one that failed, which is plain nullopt.
    const auto capacity = [](std::optional<std::int64_t> total, std::optional<std::int64_t> available) {
        return std::optional(VolumeCapacity{total, available});
    };
    // Usage is 1 - available / total, so 250 free of 1000 gives 0.75, held at 0 when more is
    // available than the total. An absent or negative available figure counts as 0 bytes and makes
    // the disk look full. Without a positive total all three figures are 0, even if an available
    // figure was given. The inputs are signed and the results unsigned, so a negative number must
    // not be passed on as it is.
    const struct {
        const char* name;
        std::optional<VolumeCapacity> answer;
        double usage;
        std::uint64_t available;
        std::uint64_t total;
    } cases[] = {
        {"typical", capacity(1000, 250), 0.75, 250, 1000},
        {"available exceeds total", capacity(1000, 1500), 0.0, 1500, 1000},
        {"available absent", capacity(1000, std::nullopt), 1.0, 0, 1000},
        {"available negative", capacity(1000, -5), 1.0, 0, 1000},
        {"total absent", capacity(std::nullopt, 250), 0.0, 0, 0},
        {"total zero", capacity(0, 0), 0.0, 0, 0},
        {"total negative", capacity(-1000, 5), 0.0, 0, 0},
        {"request fails", std::nullopt, 0.0, 0, 0},
    };
    for (const auto& c : cases) {
        volume->capacity = c.answer;
        const SystemMetrics metrics = SystemMetricsReader(sources()).read();
        EXPECT_DOUBLE_EQ(metrics.diskUsage, c.usage) << c.name;
        EXPECT_EQ(metrics.availableDiskBytes, c.available) << c.name;
        EXPECT_EQ(metrics.totalDiskBytes, c.total) << c.name;
    }
}

TEST_F(SystemMetricsReaderTest, PressureNotificationsSetTheLevelOfLaterReadings)
{
    memory->counts = VmPageCounts{pagesOf(4), pagesOf(4), pagesOf(0), pagesOf(0)}; // working set 0.5
    SystemMetricsReader reader(sources());
    EXPECT_EQ(pressure->starts, 1);
    EXPECT_EQ(reader.read().memoryPressure, SystemMemoryPressure::normal);

    // The steps run in order on one reader. Each notification replaces the level, so normal after
    // critical lowers it again. In a combined set the most severe event wins, and an empty set
    // means normal. The scores are the working set of 0.5 moved into the band of the level.
    const struct {
        MemoryPressureEventSet events;
        SystemMemoryPressure level;
        double score;
    } steps[] = {
        {warningEvent, SystemMemoryPressure::warning, 0.60},
        {static_cast<MemoryPressureEventSet>(warningEvent | criticalEvent), SystemMemoryPressure::critical, 0.85},
        {normalEvent, SystemMemoryPressure::normal, 0.5},
        {criticalEvent, SystemMemoryPressure::critical, 0.85},
        {0, SystemMemoryPressure::normal, 0.5},
        {static_cast<MemoryPressureEventSet>(normalEvent | warningEvent), SystemMemoryPressure::warning, 0.60},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(pressure->send(step.events));
        const SystemMetrics metrics = reader.read();
        EXPECT_EQ(metrics.memoryPressure, step.level) << int(step.events);
        EXPECT_DOUBLE_EQ(metrics.memoryPressureScore, step.score) << int(step.events);
    }
}

TEST_F(SystemMetricsReaderTest, DestructionCancelsTheNotifications)
{
    {
        SystemMetricsReader reader(sources());
        // Checked while the reader is alive, so that the cancellation seen after the block can
        // only come from its destructor.
        EXPECT_FALSE(pressure->cancelled);
    }
    EXPECT_TRUE(pressure->cancelled);
    EXPECT_FALSE(pressure->send(criticalEvent));
    pressure->sendLate(criticalEvent); // a late notification finds the reader gone and does nothing
}

TEST_F(SystemMetricsReaderTest, ReadsFromSeveralThreadsAtOnce)
{
    // Every call moves the counters on by one busy and one idle tick.
    struct CountingCpu final : CpuTicksSource {
        std::optional<CpuLoadTicks> cpuLoadTicks() override
        {
            // The count is taken once into a local, so both fields belong to the same tick even
            // when other threads advance the counter in between.
            const std::uint64_t n = ++count;
            return CpuLoadTicks{n, 0, n, 0};
        }
        std::atomic<std::uint64_t> count{0};
    };
    auto counting = std::make_shared<CountingCpu>();
    SystemMetricsReader reader(SystemMetricsSources{counting, memory, volume, pressure});
    std::vector<std::thread> threads;
    std::atomic<int> outOfRange{0};
    // Threads may deliver their ticks to the reader out of order. An older snapshot makes the
    // total go backwards and gives an absent usage, which the check skips; a value outside 0 to 1
    // would mean that reference and new counters were mixed up.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                const std::optional<double> usage = reader.read().cpuUsage;
                if (usage && (*usage < 0.0 || *usage > 1.0)) {
                    ++outOfRange;
                }
                // Notifications arrive while other threads are reading, so the level is written
                // and read concurrently as well.
                pressure->send(i % 2 == 0 ? warningEvent : normalEvent);
            }
        });
    }
    // Joining comes before the final checks because the lambdas hold references to locals, and
    // destroying a joinable std::thread would end the program.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(outOfRange, 0);
    // 4 threads times 500 readings: each read() asks the CPU source exactly once.
    EXPECT_EQ(counting->count, 2000u);
}

} // namespace
} // namespace quillfen
