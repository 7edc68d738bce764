/*
 * Pins down the exact strings the system metrics card shows and the summary text of the same
 * reading. Readings built by the support helper go through the tile, byte count, usage row and
 * summary functions, and the results are compared character for character, mostly from tables
 * whose failures print the case's name or byte count. Texts depend on the locale, so the tests fix
 * it through a scoped process locale, an explicit argument or the process-wide default.
 */
#include "Quillfen/SystemCards/SystemMetricsCardText.h"

#include "SystemCardsTestSupport.h"

#include "tests/support/ProcessLocale.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <limits>

using namespace quillfen;

namespace metrics_card_text_test {

using quillfen::testing::metricsReading;

// One tile expectation. An empty metrics value means no reading has arrived, and name is only
// printed when the case fails. The expected texts are UTF-8 because the dash and the ellipsis are
// not ASCII.
struct TileCase {
    const char* name;
    std::optional<SystemMetrics> metrics;
    SystemMetric metric;
    const char* value;
    const char* caption;
    bool warning;
};

TEST(SystemMetricsCardText, TilesFollowTheReading)
{
    const quillfen::testing::ProcessLocale locale("C"); // the free space is written "9.31 GB"
    const auto normal
        = metricsReading(0.456, SystemMemoryPressure::normal, 0.456, 0.5, 20'000'000'000, 500'000'000'000);
    const auto first
        = metricsReading(std::nullopt, SystemMemoryPressure::normal, 0.3, 0.5, 20'000'000'000, 500'000'000'000);
    // Free space sits one byte under 10,000,000,000, the largest value that still sets the disk
    // warning. The tile shows the given disk share of 0.9 as 90% and does not work it out from
    // free and total space.
    const auto critical95
        = metricsReading(0.95, SystemMemoryPressure::critical, 0.95, 0.9, 9'999'999'999, 500'000'000'000);
    // The other side of the limits: exactly 10,000,000,000 bytes free and a processor share of
    // exactly 0.9 do not warn. A score of 0.86 does not warn either, although the level is
    // critical, so the memory warning follows the score and not the level.
    const auto critical86
        = metricsReading(0.9, SystemMemoryPressure::critical, 0.86, 0.9, 10'000'000'000, 500'000'000'000);
    // A total of zero means no volume: zero bytes free must not count as low space.
    const auto emptyVolume = metricsReading(0.1, SystemMemoryPressure::warning, 0.7, 0, 0, 0);
    const TileCase cases[] = {
        {"before the first reading", std::nullopt, SystemMetric::memoryPressure, "—", "reading…", false},
        {"before the first reading", std::nullopt, SystemMetric::cpu, "—", "usage", false},
        {"before the first reading", std::nullopt, SystemMetric::disk, "—", "reading…", false},
        {"first reading", first, SystemMetric::cpu, "—", "usage", false},
        {"first reading", first, SystemMetric::memoryPressure, "30%", "Normal", false},
        {"rounding", normal, SystemMetric::cpu, "46%", "usage", false},
        {"score above 0.9", critical95, SystemMetric::memoryPressure, "95%", "Critical", true},
        {"score 0.86 critical", critical86, SystemMetric::memoryPressure, "86%", "Critical", false},
        {"cpu above 0.9", critical95, SystemMetric::cpu, "95%", "usage", true},
        {"cpu exactly 0.9", critical86, SystemMetric::cpu, "90%", "usage", false},
        {"one byte under 10 GB free", critical95, SystemMetric::disk, "90%", "9.31 GB free", true},
        {"10 GB free", critical86, SystemMetric::disk, "90%", "9.31 GB free", false},
        {"no volume", emptyVolume, SystemMetric::disk, "0%", "Zero KB free", false},
        {"warning level", emptyVolume, SystemMetric::memoryPressure, "70%", "Warning", false},
    };
    for (const auto& c : cases) {
        const auto tile = systemMetricTileText(c.metric, c.metrics);
        EXPECT_EQ(tile.value, QString::fromUtf8(c.value)) << c.name;
        EXPECT_EQ(tile.caption, QString::fromUtf8(c.caption)) << c.name;
        EXPECT_EQ(tile.isWarning, c.warning) << c.name;
    }
    // Without a reading the value text is a dash, but progress is still a number, 0.
    EXPECT_EQ(systemMetricTileText(SystemMetric::cpu, std::nullopt).progress, 0);
    EXPECT_DOUBLE_EQ(systemMetricTileText(SystemMetric::disk, critical95).progress, 0.9);
    EXPECT_EQ(memoryPressureAccessibilityValue(std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(memoryPressureAccessibilityValue(normal), QStringLiteral("46%, Normal"));
    // Halves round up: 12.5 becomes 13, where rounding to even would give 12.
    EXPECT_EQ(metricPercentText(0.005), QStringLiteral("1%"));
    EXPECT_EQ(metricPercentText(0.125), QStringLiteral("13%"));
}

TEST(SystemMetricsCardText, ByteCountsInBothStyles)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // The memory style steps by 1024 and the file style by 1000, so 1,073,741,824 bytes are 1 GB
    // in one and 1.07 GB in the other. Rounding may carry into the next unit: 999,999 bytes are
    // 999.999 KB, shown as 1 MB. Counts above the signed 64-bit maximum read like that maximum, 8
    // EB, where the full unsigned value would be 16 EB.
    const struct {
        std::uint64_t bytes;
        ByteCountStyle style;
        const char* text;
    } cases[] = {
        {0, ByteCountStyle::memory, "Zero KB"},
        {1, ByteCountStyle::file, "1 byte"},
        {999, ByteCountStyle::file, "999 bytes"},
        {1000, ByteCountStyle::file, "1 KB"},
        {1000, ByteCountStyle::memory, "1,000 bytes"},
        {1024, ByteCountStyle::memory, "1 KB"},
        {999'999, ByteCountStyle::file, "1 MB"},
        {1'500'000, ByteCountStyle::file, "1.5 MB"},
        {1'073'741'824, ByteCountStyle::memory, "1 GB"},
        {1'073'741'824, ByteCountStyle::file, "1.07 GB"},
        {17'179'869'184, ByteCountStyle::memory, "16 GB"},
        {max, ByteCountStyle::memory, "8 EB"},
        {static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()), ByteCountStyle::memory, "8 EB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatByteCount(c.bytes, c.style, english), QString::fromUtf8(c.text)) << c.bytes;
    }
}

TEST(SystemMetricsCardText, ResourceUsageRows)
{
    // With neither bytes nor share the row is a single dash; with bytes alone the dash takes the
    // place of the share.
    EXPECT_EQ(resourceUsageRow("Zentrova CPU", std::nullopt, std::nullopt).value, QStringLiteral("—"));
    EXPECT_EQ(resourceUsageRow("Zentrova CPU", std::nullopt, 0.0123).value, QStringLiteral("1.23%"));
    EXPECT_EQ(resourceUsageRow("Zentrova memory", 1'073'741'824, std::nullopt).value, QStringLiteral("1 GB · —"));
    EXPECT_EQ(resourceUsageRow("x", std::nullopt, 0.0).value, QStringLiteral("0.00%"));
    EXPECT_EQ(resourceUsageRow("x", std::nullopt, 1.0).value, QStringLiteral("100.00%"));
    EXPECT_EQ(resourceUsageRow("x", std::nullopt, 0.00004).value, QStringLiteral("0.00%"));
    // Shares above 1 are not clamped.
    EXPECT_EQ(resourceUsageRow("x", std::nullopt, 1.5).value, QStringLiteral("150.00%"));
    EXPECT_EQ(resourceUsageRow("A title without a translation", std::nullopt, 0.5).title,
        QStringLiteral("A title without a translation"));
    {
        // A comma locale leaves the share's full stop alone.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(resourceUsageRow("x", std::nullopt, 0.0123).value, QStringLiteral("1.23%"));
        // The default locale belongs to the whole process, so it is put back before the byte
        // counts below are formatted.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    const auto metrics = metricsReading(0.2, SystemMemoryPressure::normal, 0.3, 0.5, 1, 1'000'000'000'000);
    HalvaneResourceUsage usage{0.0042, 1'073'741'824, 5'000'000'000};
    // The flags select processor, memory and storage in that order. Storage is shared out over the
    // volume's total, not its free space: 5,000,000,000 of 1,000,000,000,000 is 0.50%, while only
    // 1 byte is free here.
    const auto rows = resourceUsageRows({true, true, true}, usage, metrics);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].title, QStringLiteral("Zentrova CPU"));
    EXPECT_EQ(rows[0].value, QStringLiteral("0.42%"));
    EXPECT_EQ(rows[1].title, QStringLiteral("Zentrova memory"));
    EXPECT_EQ(rows[1].value, QStringLiteral("1 GB · 6.25%"));
    EXPECT_EQ(rows[2].title, QStringLiteral("Zentrova storage"));
    EXPECT_EQ(rows[2].value, QStringLiteral("4.66 GB · 0.50%"));

    // No reading yet, a zero total, or no byte count: no share.
    const auto noTotals = metricsReading(0.2, SystemMemoryPressure::normal, 0.3, 0.5, 0, 0, 0);
    // Rows that are switched off leave no gap, so memory moves to index 0 and storage to index 1.
    EXPECT_EQ(resourceUsageRows({false, true, true}, usage, std::nullopt)[0].value, QStringLiteral("1 GB · —"));
    EXPECT_EQ(resourceUsageRows({false, true, true}, usage, noTotals)[1].value, QStringLiteral("4.66 GB · —"));
    EXPECT_EQ(resourceUsageRows({false, true, false}, HalvaneResourceUsage{}, metrics)[0].value, QStringLiteral("—"));
    EXPECT_TRUE(resourceUsageRows({}, usage, metrics).empty());
    const auto storageOnly = resourceUsageRows({false, false, true}, usage, metrics);
    ASSERT_EQ(storageOnly.size(), 1u);
    EXPECT_EQ(storageOnly[0].title, QStringLiteral("Zentrova storage"));
}

TEST(SystemMetricsCardText, SystemScopeText)
{
    // The summary takes no locale argument, and this test must not depend on what an earlier one
    // left as the default.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(systemScopeText(std::nullopt), "CPU, memory, and disk metrics have not been sampled yet.");
    // The shares are printed as given, not recomputed from the byte counts: 0.125 reads 13% even
    // though 250 GB of 1 TB are available. Bytes are counted in thousands here, so 8,000,000,000
    // is 8 GB.
    const SystemMetrics metrics(0.1234, SystemMemoryPressure::warning, 0.675, 0.5, 8'000'000'000, 16'000'000'000, 0.125,
        250'000'000'000, 1'000'000'000'000);
    EXPECT_EQ(systemScopeText(metrics),
        "CPU usage: 12%\n"
        "Memory pressure: 68% derived score, Warning; 8 GB used of 16 GB\n"
        "Disk usage: 13%; 250 GB available of 1 TB\n"
        "These are recent local samples and may change immediately.");
    // A missing processor share keeps its line and says so; the 23 characters compared are that
    // whole line with its line break.
    SystemMetrics first = metrics;
    first.cpuUsage.reset();
    EXPECT_EQ(systemScopeText(first).substr(0, 23), "CPU usage: unavailable\n");
}

} // namespace metrics_card_text_test
