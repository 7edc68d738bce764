/*
 * Builds plain English descriptions of the battery temperature and of the keep-awake session, one
 * "label: value" per line with no line feed after the last. Each scope function first handles the
 * case of having nothing to describe with a fixed sentence, then appends its lines in a fixed
 * order. Measured numbers pass through fixed, so the decimal separator does not follow the locale,
 * and times are written in the caller's zone. The clock is not read here: the temperature range is
 * counted from the latest sample and the remaining time from capturedAt.
 */
#include "Quillfen/SystemCards/SystemCardsScopeTexts.h"

#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/SystemCards/BatteryTemperatureCardState.h"
#include "core/sensors/TemperatureTrend.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace quillfen {

namespace {

// Both windows are in seconds. The texts "Last-hour" and "10-minute" below are literals, so they
// have to change along with these values.
constexpr double rangeWindow = 3600;
constexpr double trendWindow = 600;
constexpr double trendMinimumChange = 0.3;

// printf's "%.<digits>f" in the C locale, whatever the process's locale.
std::string fixed(double value, int digits)
{
    std::array<char, 64> buffer{};
    const auto written
        = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, digits);
    // to_chars writes "nan" and "inf" by itself, so this branch is for text longer than the
    // buffer. For example, 1e70 with one decimal needs 73 characters and is written as "inf".
    if (written.ec != std::errc{}) {
        return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    }
    // to_chars adds no terminating zero, so the end has to come from the returned pointer.
    return std::string(buffer.data(), written.ptr);
}

const char* yesNo(bool value)
{
    return value ? "yes" : "no";
}

} // namespace

std::string formatCelsius(std::optional<double> celsius)
{
    if (!celsius) {
        return "unavailable";
    }
    return fixed(*celsius, 1) + " \u00B0C";
}

std::string temperatureScopeText(const TemperatureScopeInput& input, const QTimeZone& zone)
{
    std::optional<TemperatureSample> latest = input.latestSample;
    // The history is ordered oldest first, so its last element is the newest sample to fall back
    // on.
    if (!latest && !input.samples.empty()) {
        latest = input.samples.back();
    }
    if (!latest) {
        return input.hasBatteryTemperatureSensor ? "No built-in battery-temperature reading is available yet."
                                                 : std::string(noBatteryTemperatureSensorText) + ".";
    }

    std::optional<double> lowest;
    std::optional<double> highest;
    const Date since = latest->recordedAt - rangeWindow;
    // Only samples from the history count towards the range. With an empty history and a separate
    // latest sample, the current value can be a number while the range is "unavailable". A sample
    // exactly 3600 seconds older than the latest still counts.
    for (const TemperatureSample& sample : input.samples) {
        if (sample.recordedAt < since || !sample.batteryCelsius) {
            continue;
        }
        const double celsius = *sample.batteryCelsius;
        // The first reading sets both bounds, so lowest and highest are either both present or
        // both empty. That is why testing lowest alone is enough below.
        lowest = lowest ? std::min(*lowest, celsius) : celsius;
        highest = highest ? std::max(*highest, celsius) : celsius;
    }
    const std::string range = lowest ? formatCelsius(lowest) + " to " + formatCelsius(highest) : "unavailable";
    const TemperatureTrend trend = detectTemperatureTrend(input.samples, trendWindow, trendMinimumChange);

    std::string text = "Sensor: ";
    text += input.hasBatteryTemperatureSensor ? "built-in laptop battery temperature" : noBatteryTemperatureSensorText;
    text += "\nRecorded: ";
    text += aiAppDataTimestamp(latest->recordedAt, zone);
    text += "\nCurrent: " + formatCelsius(latest->batteryCelsius);
    text += "\nSystem thermal state: " + displayName(latest->thermalState);
    text += "\n10-minute trend: " + std::string(rawValue(trend));
    text += "\nLast-hour observed range: " + range;
    text += std::string("\nSession active at sample: ") + yesNo(latest->sessionActive);
    text += std::string("\nLid closed at sample: ") + yesNo(latest->lidClosed);
    text += "\nConfigured safety cutoff: " + fixed(input.highTemperatureThreshold, 1)
        + " \u00B0C; enabled: " + yesNo(input.stopAtHighTemperature);
    return text;
}

std::string sessionScopeText(const std::optional<Session>& session, Date capturedAt, const QTimeZone& zone)
{
    if (!session) {
        return "No keep-awake session is active.";
    }
    std::string text = "Keep-awake session active: yes\nStarted: " + aiAppDataTimestamp(session->startedAt, zone);
    if (session->endsAt) {
        text += "\nEnds: " + aiAppDataTimestamp(*session->endsAt, zone);
        // A session whose end has already passed shows "0 seconds" instead of a negative number.
        // Zero decimals rounds the rest, so 89.6 seconds left reads "90 seconds".
        text += "\nRemaining: " + fixed(std::max(0.0, *session->endsAt - capturedAt), 0) + " seconds";
    } else {
        text += "\nEnds: indefinite\nRemaining: indefinite";
    }
    text += std::string("\nKeep running with lid closed: ") + (session->closedLidEnabled ? "enabled" : "disabled");
    text += std::string("\nDisplay sleep allowed: ") + yesNo(session->allowsDisplaySleep);
    return text;
}

} // namespace quillfen
