/*
 * Exports the temperature history as comma-separated text and saves text to a file.
 * temperatureHistoryCSV puts the header first and adds one line per sample, whose time comes from
 * iso8601UTC. Saving is separate and takes any string, so building the text involves no file
 * access.
 */
#include "Quillfen/SystemCards/TemperatureHistoryCSV.h"

#include <QSaveFile>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace quillfen {

std::string iso8601UTC(Date date)
{
    // Rounding down matters before 1970: -0.5 becomes -1 and gives 23:59:59, where a plain cast
    // would give 0, the following second.
    const auto seconds = static_cast<std::time_t>(std::floor(date.unixTime()));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return buffer;
}

std::string temperatureHistoryCSVLine(const TemperatureSample& sample)
{
    std::string battery;
    // A reading that is not a number is written as none, so that the column stays numbers only.
    if (sample.batteryCelsius && std::isfinite(*sample.batteryCelsius)) {
        char buffer[64];
        const auto written
            = std::to_chars(buffer, buffer + sizeof buffer, *sample.batteryCelsius, std::chars_format::fixed, 2);
        battery.assign(buffer, written.ptr);
    }
    // Fields are not quoted, so a thermal state name must not contain a comma.
    return iso8601UTC(sample.recordedAt) + "," + battery + "," + std::string(rawValue(sample.thermalState)) + ","
        + (sample.sessionActive ? "true" : "false") + "," + (sample.lidClosed ? "true" : "false");
}

std::string temperatureHistoryCSV(const TemperatureHistory& history)
{
    std::string text = temperatureHistoryCSVHeader;
    text.reserve(history.size() * 56 + text.size());
    for (const TemperatureSample& sample : history) {
        text += '\n';
        text += temperatureHistoryCSVLine(sample);
    }
    return text;
}

std::optional<std::string> saveTextFileAtomically(const std::string& path, const std::string& text)
{
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString().toStdString();
    }
    // A short write counts as a failure. The reason is read before cancelling, and the existing
    // file stays as it was because only commit replaces it.
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) {
        return file.errorString().toStdString();
    }
    return std::nullopt;
}

} // namespace quillfen
