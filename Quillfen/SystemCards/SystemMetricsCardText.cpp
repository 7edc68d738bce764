#include "Quillfen/SystemCards/SystemMetricsCardText.h"

#include "core/CLocaleNumbers.h"

#include <QCoreApplication>
#include <QLocale>

#include <cmath>
#include <cstdio>
#include <limits>

namespace quillfen {

namespace {

// Qt returns the English text itself when no translation is installed for it, so the source string
// doubles as the fallback.
QString localized(const char* english)
{
    return QCoreApplication::translate("SystemMetricsCard", english);
}

const QString emDash = QStringLiteral("—");

QString levelWord(SystemMemoryPressure level)
{
    switch (level) {
    case SystemMemoryPressure::normal:
        return localized("Normal");
    case SystemMemoryPressure::warning:
        return localized("Warning");
    case SystemMemoryPressure::critical:
        return localized("Critical");
    }
    // A level that is not listed above gives an empty word, not a guess at its severity.
    return {};
}

// Whole percent, halves away from zero, as the assistant and the tiles write a fraction.
QString wholePercent(double fraction)
{
    // The fraction has to be finite, because converting NaN or infinity to an integer is
    // undefined. It is not clamped, so 1.2 gives "120%". Going through an integer also turns a
    // small negative such as -0.002 into "0%" and not "-0%".
    return QString::number(static_cast<long long>(std::round(fraction * 100))) + QLatin1Char('%');
}

} // namespace

QString formatByteCount(std::uint64_t bytes, ByteCountStyle style, const QLocale& locale)
{
    const auto maximum = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    bytes = std::min(bytes, maximum);
    // Zero is answered before any scaling and is the same fixed text in both styles and every
    // locale.
    if (bytes == 0) {
        return QStringLiteral("Zero KB");
    }
    const double base = style == ByteCountStyle::memory ? 1024.0 : 1000.0;
    // The style decides where bytes end: 1000 bytes stay in bytes for memory, whose base is 1024,
    // but become "1 KB" for file.
    if (static_cast<double>(bytes) < base) {
        return bytes == 1 ? QStringLiteral("1 byte")
                          : locale.toString(static_cast<qulonglong>(bytes)) + QStringLiteral(" bytes");
    }
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    // Decimals for the unit at the same index, so both arrays need the same length and order.
    static const int digits[] = {0, 1, 2, 2, 2, 2};
    double value = static_cast<double>(bytes) / base;
    std::size_t unit = 0;
    // The loop cannot run past EB, and the cap above keeps values small there: the largest count
    // is "8 EB" in memory style. Example in file style: 999,960,000 bytes is 999.96 in MB, which
    // rounds to 1000.0 at one decimal. It therefore moves on to GB, where 0.99996 prints as "1.00"
    // and is trimmed to "1 GB".
    while (unit + 1 < std::size(units)) {
        const double scale = std::pow(10.0, digits[unit]);
        // A count that rounds up to the next unit is written in it ("1 MB", never "1,000 KB").
        if (std::round(value * scale) / scale < base) {
            break;
        }
        value /= base;
        ++unit;
    }
    QString number = locale.toString(value, 'f', digits[unit]);
    // Zeros are trimmed only when there are decimals, otherwise "500 KB" would become "5 KB". With
    // decimals, "1.50" becomes "1.5", and "2.00" loses its zeros and then the bare decimal point.
    if (digits[unit] > 0) {
        const QString point = locale.decimalPoint();
        while (number.endsWith(locale.zeroDigit())) {
            number.chop(1);
        }
        if (number.endsWith(point)) {
            number.chop(point.size());
        }
    }
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString metricPercentText(std::optional<double> fraction)
{
    return fraction ? wholePercent(*fraction) : emDash;
}

// The bar takes the fractions as they come, without clamping, so the 0 to 1 range depends on the
// readings. Without a reading the bar is 0, the value is a dash and no warning is set.
SystemMetricTileText systemMetricTileText(SystemMetric metric, const std::optional<SystemMetrics>& metrics)
{
    SystemMetricTileText tile;
    switch (metric) {
    case SystemMetric::memoryPressure:
        tile.title = localized("MEMORY PRESSURE");
        tile.value = metricPercentText(metrics ? std::optional(metrics->memoryPressureScore) : std::nullopt);
        tile.progress = metrics ? metrics->memoryPressureScore : 0;
        tile.caption = metrics ? levelWord(metrics->memoryPressure) : localized("reading…");
        // The warning follows the score, not the level word in the caption, and the limit is
        // exclusive: 0.9 does not warn, while 0.904 does although both read "90%".
        tile.isWarning = metrics && metrics->memoryPressureScore > 0.9;
        break;
    case SystemMetric::cpu:
        tile.title = localized("CPU");
        // CPU use is itself optional, so a reading can exist without it. The tile then shows a
        // dash and an empty bar, and the caption stays "usage" either way.
        tile.value = metricPercentText(metrics ? metrics->cpuUsage : std::nullopt);
        tile.progress = metrics ? metrics->cpuUsage.value_or(0) : 0;
        tile.caption = localized("usage");
        tile.isWarning = metrics && metrics->cpuUsage && *metrics->cpuUsage > 0.9;
        break;
    case SystemMetric::disk:
        tile.title = localized("DISK");
        tile.value = metricPercentText(metrics ? std::optional(metrics->diskUsage) : std::nullopt);
        tile.progress = metrics ? metrics->diskUsage : 0;
        tile.caption = metrics
            ? localized("%1 free").arg(formatByteCount(metrics->availableDiskBytes, ByteCountStyle::memory))
            : localized("reading…");
        // The disk warns on free bytes, not on the share used, and a total of zero suppresses the
        // warning. The limit is decimal while the caption counts in 1024s, so the warning begins
        // at a caption of about "9.31 GB free".
        tile.isWarning = metrics && metrics->totalDiskBytes > 0 && metrics->availableDiskBytes < 10'000'000'000ULL;
        break;
    }
    return tile;
}

QString memoryPressureAccessibilityValue(const std::optional<SystemMetrics>& metrics)
{
    if (!metrics) {
        return emDash;
    }
    return localized("%1, %2").arg(metricPercentText(metrics->memoryPressureScore), levelWord(metrics->memoryPressure));
}

// Example: 1,572,864 bytes and a fraction of 0.0123 give "1.5 MB · 1.23%". With the bytes but no
// fraction the value is "1.5 MB · —", and with neither it is just "—".
ResourceUsageRowText resourceUsageRow(
    const char* title, std::optional<std::uint64_t> bytes, std::optional<double> fraction)
{
    QString value;
    if (bytes) {
        value = formatByteCount(*bytes, ByteCountStyle::memory) + QStringLiteral(" · ");
    }
    if (fraction) {
        // Written without a locale: always a full stop before the decimals.
        char buffer[64];
        formatCNumbers(buffer, sizeof buffer, "%.2f%%", *fraction * 100);
        value += QString::fromLatin1(buffer);
    } else {
        value += emDash;
    }
    return {localized(title), value};
}

std::vector<ResourceUsageRowText> resourceUsageRows(const ResourceUsageRowSettings& settings,
    const HalvaneResourceUsage& usage, const std::optional<SystemMetrics>& metrics)
{
    // The member pointer selects which total to divide by, so memory and storage share the same
    // checks. The test for a zero total comes before the division and yields no share instead of
    // infinity or NaN.
    const auto share = [&metrics](std::optional<std::uint64_t> bytes, std::uint64_t SystemMetrics::*total) {
        if (!bytes || !metrics || (*metrics).*total == 0) {
            return std::optional<double>();
        }
        return std::optional(static_cast<double>(*bytes) / static_cast<double>((*metrics).*total));
    };
    std::vector<ResourceUsageRowText> rows;
    if (settings.showsCPU) {
        // CPU use is already a fraction and needs no total, so this row can show a percentage even
        // before the first system reading.
        rows.push_back(resourceUsageRow("Zentrova CPU", std::nullopt, usage.cpu));
    }
    if (settings.showsMemory) {
        rows.push_back(resourceUsageRow(
            "Zentrova memory", usage.memoryBytes, share(usage.memoryBytes, &SystemMetrics::totalMemoryBytes)));
    }
    if (settings.showsStorage) {
        rows.push_back(resourceUsageRow(
            "Zentrova storage", usage.storageBytes, share(usage.storageBytes, &SystemMetrics::totalDiskBytes)));
    }
    return rows;
}

std::string systemScopeText(const std::optional<SystemMetrics>& metrics)
{
    if (!metrics) {
        return "CPU, memory, and disk metrics have not been sampled yet.";
    }
    // Sizes here use the file style, in 1000s, unlike the tiles and rows. The same 10,737,418,240
    // bytes read "10 GB" on the disk tile and "10.74 GB" in this text.
    const auto bytes = [](std::uint64_t count) { return formatByteCount(count, ByteCountStyle::file).toStdString(); };
    const std::string level = displayName(metrics->memoryPressure);
    std::string text = "CPU usage: "
        + (metrics->cpuUsage ? wholePercent(*metrics->cpuUsage).toStdString() : std::string("unavailable"));
    text += "\nMemory pressure: " + wholePercent(metrics->memoryPressureScore).toStdString() + " derived score, "
        + level + "; " + bytes(metrics->usedMemoryBytes) + " used of " + bytes(metrics->totalMemoryBytes);
    text += "\nDisk usage: " + wholePercent(metrics->diskUsage).toStdString() + "; "
        + bytes(metrics->availableDiskBytes) + " available of " + bytes(metrics->totalDiskBytes);
    text += "\nThese are recent local samples and may change immediately.";
    return text;
}

} // namespace quillfen
